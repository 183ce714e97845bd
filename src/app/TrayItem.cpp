#include "TrayItem.h"

#include "Appearance.h"
#include "TrayMenuModel.h"

#include <QAction>
#include <QCursor>
#include <QKeyEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickView>
#include <QScreen>
#include <QSvgRenderer>
#include <QSystemTrayIcon>

namespace quimo {
namespace {

constexpr qreal kIconSize = 18;
constexpr qreal kScale = 2; // drawn at twice the size for sharp icons on dense screens

QPixmap glyph(qreal opacity)
{
    QPixmap pixmap(QSize(int(kIconSize * kScale), int(kIconSize * kScale)));
    pixmap.fill(Qt::transparent);
    QSvgRenderer renderer(QStringLiteral(":/Quimo/Design/icons/quimo-glyph.svg"));
    if (renderer.isValid()) {
        QPainter p(&pixmap);
        p.setOpacity(opacity);
        renderer.render(&p, QRectF(0, 0, pixmap.width(), pixmap.height()));
    }
    return pixmap;
}

} // namespace

QIcon TrayItem::activeIcon()
{
    static const QIcon icon(glyph(1.0));
    return icon;
}

QIcon TrayItem::pausedIcon()
{
    static const QIcon icon = [] {
        QPixmap pixmap = glyph(0.5);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(kScale, kScale);
        // An orange disc in the lower right quarter with two white pause bars.
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgbF(1.0f, 0.55f, 0.0f, 1.0f));
        p.drawEllipse(QRectF(9, 9, 9, 9));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(11.3, kIconSize - 2.25 - 4.5, 1.3, 4.5));
        p.drawRect(QRectF(14.4, kIconSize - 2.25 - 4.5, 1.3, 4.5));
        p.end();
        return QIcon(pixmap);
    }();
    return icon;
}

TrayItem::TrayItem(TrayMenuModel &model, QObject *parent) : QObject(parent), m_model(model)
{
    m_icon = std::make_unique<QSystemTrayIcon>();
    m_icon->setToolTip(QStringLiteral("Quimo"));

    m_menu = std::make_unique<QMenu>();
    m_menu->addAction(QStringLiteral("Speak Now"), &m_model, &TrayMenuModel::speakNow);
    // Checked while Quimo watches, as the panel's switch and the main
    // window's are.
    m_pauseAction = m_menu->addAction(QStringLiteral("Watching"));
    m_pauseAction->setCheckable(true);
    connect(m_pauseAction, &QAction::toggled, &m_model, [this](bool on) { m_model.setPaused(!on); });
    m_menu->addSeparator();
    m_menu->addAction(QStringLiteral("Open Quimo"), &m_model, &TrayMenuModel::openQuimo);
    m_stashAction = m_menu->addAction(QStringLiteral("View Stash"), &m_model, &TrayMenuModel::viewStash);
    m_menu->addAction(QStringLiteral("Settings…"), &m_model, &TrayMenuModel::openSettings);
    m_menu->addSeparator();
    m_footerAction = m_menu->addAction(QString());
    m_footerAction->setEnabled(false);
    QAction *quit = m_menu->addAction(QStringLiteral("Quit Quimo"), &m_model, &TrayMenuModel::quit);
    quit->setShortcut(QKeySequence::Quit);
    m_icon->setContextMenu(m_menu.get());
    // The footer counts today: the day may have changed since it was last read.
    connect(m_menu.get(), &QMenu::aboutToShow, &m_model, &TrayMenuModel::refreshDay);

    connect(m_icon.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger)
            showPanel();
    });
    connect(&m_model, &TrayMenuModel::settingsChanged, this, &TrayItem::updateState);
    connect(&m_model, &TrayMenuModel::countsChanged, this, &TrayItem::updateState);
    connect(&m_model, &TrayMenuModel::watchChanged, this, &TrayItem::updateState);
    updateState();
}

TrayItem::~TrayItem() = default;

void TrayItem::show()
{
    m_icon->show();
}

void TrayItem::showMessage(const QString &title, const QString &text)
{
    m_icon->showMessage(title, text, QSystemTrayIcon::Information, 15000);
}

bool TrayItem::isAvailable() const
{
    return QSystemTrayIcon::isSystemTrayAvailable();
}

void TrayItem::updateState()
{
    const bool paused = m_model.paused();
    m_icon->setIcon(paused ? pausedIcon() : activeIcon());
    const QSignalBlocker blocker(m_pauseAction);
    m_pauseAction->setChecked(!paused);
    // Which inbox is not watched, and why, in place of "Watching".
    m_pauseAction->setText(m_model.watchLine());
    m_stashAction->setText(m_model.stashCount() > 0 ? QStringLiteral("View Stash (%1)").arg(m_model.stashCount())
                                                    : QStringLiteral("View Stash"));
    m_footerAction->setText(m_model.footerText());
}

void TrayItem::showPanel()
{
    if (!m_panel) {
        m_panel = std::make_unique<QQuickView>();
        addQuimoImportPaths(*m_panel->engine());
        m_panel->setFlags(Qt::Popup | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint);
        m_panel->setColor(Qt::transparent);
        m_panel->setResizeMode(QQuickView::SizeViewToRootObject);
        m_panel->setInitialProperties({{QStringLiteral("model"), QVariant::fromValue(&m_model)}});
        m_panel->setSource(QUrl(QStringLiteral("qrc:/qml/TrayPanel.qml")));
        connect(m_panel->engine(), &QQmlEngine::quit, QGuiApplication::instance(), &QGuiApplication::quit);
        // A popup window is not closed by an outside click here, so the panel
        // closes itself: on Escape, when the keyboard goes to another window
        // (a click elsewhere, the main window brought up) and after each of
        // its actions.
        m_panel->installEventFilter(this);
        connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow *now) {
            if (now == m_panel.get())
                m_panelWasActive = true;
            else if (m_panelWasActive)
                hidePanel();
        });
        connect(&m_model, &TrayMenuModel::actionTaken, this, &TrayItem::hidePanel);
    }
    // Kept by a panel hidden before: no change of window will say so.
    m_panelWasActive = QGuiApplication::focusWindow() == m_panel.get();
    m_model.refreshDay();
    // Under the icon where the tray says where it is, else at the pointer.
    const QRect iconRect = m_icon->geometry();
    QPoint anchor = iconRect.isValid() ? iconRect.bottomLeft() : QCursor::pos();
    if (const QScreen *screen = QGuiApplication::screenAt(anchor)) {
        const QRect area = screen->availableGeometry();
        anchor.setX(qBound(area.left(), anchor.x(), area.right() - m_panel->width()));
        anchor.setY(qBound(area.top(), anchor.y(), area.bottom() - m_panel->height()));
    }
    m_panel->setPosition(anchor);
    m_panel->show();
    m_panel->requestActivate();
}

void TrayItem::hidePanel()
{
    m_panelWasActive = false;
    if (m_panel && m_panel->isVisible())
        m_panel->hide();
}

bool TrayItem::eventFilter(QObject *watched, QEvent *event)
{
    if (m_panel && watched == m_panel.get() && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
        hidePanel();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace quimo
