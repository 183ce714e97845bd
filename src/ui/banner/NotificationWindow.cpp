#include "NotificationWindow.h"

#include "BannerModel.h"
#include "BannerPlacement.h"
#include "QueueDrag.h"
#include "QueueTrayModel.h"
#include "X11Panel.h"

#include "core/Log.h"
#include "core/UserDefaults.h"
#include "ui/answer/AnswerFiles.h"
#include "ui/answer/ReferencedFiles.h"
#include "ui/content/PreparationStatusModel.h"
#include "ui/design/SymbolImageProvider.h"
#include "files/DragCopyCache.h"

#include <QCursor>
#include <QPainterPath>
#include <QEasingCurve>
#include <QGuiApplication>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQmlComponent>
#include <QQuickWindow>
#include <QScreen>
#include <QTimer>
#include <QVariantAnimation>

#include <cmath>
#include <string_view>
#include <utility>

namespace quimo {

namespace {

// The panel is wider and taller than the card by the chrome's shadow margin.
constexpr qreal kSideMargin = 40.0;
constexpr qreal kBottomMargin = 20.0;

QEasingCurve bezier(qreal x1, qreal y1, qreal x2, qreal y2)
{
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(x1, y1), QPointF(x2, y2), QPointF(1, 1));
    return curve;
}

// The item's rounded rectangle in window coordinates, as whole pixels.
QRegion roundedRegion(const QQuickItem *item, qreal radius, const QPointF &slide)
{
    const QRectF rect = item->mapRectToScene(QRectF(0, 0, item->width(), item->height())).translated(-slide);
    if (rect.isEmpty())
        return {};
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return QRegion(path.toFillPolygon().toPolygon());
}

// Lays out a subtree now, innermost rows first, so that sizes read right
// after an update are those of the new content. A list that says its height
// does not hang on its rows (a scrolling one of fixed height) is left to
// make its rows at its window's next frame, out of the turn that measures.
void polishTree(QQuickItem *item)
{
    if (item->inherits("QQuickItemView") && item->property("sizedWithoutRows").toBool())
        return;
    for (QQuickItem *child : item->childItems())
        polishTree(child);
    item->ensurePolished();
}

} // namespace

NotificationWindow::NotificationWindow(QQmlEngine *engine, std::shared_ptr<DragCopyCache> dragCache, QObject *parent)
    : QObject(parent), m_engine(engine)
{
    m_binding = new BannerBindingState(this);
    m_model = new BannerModel(this);
    m_model->setLive(m_binding);
    m_tray = new QueueTrayModel(this);
    m_drag = new QueueDragSource(*m_tray, dragCache ? std::move(dragCache) : DragCopyCache::shared(), this);
    m_preparation = new PreparationStatusModel(this);
    // The engine points these at its auto-dismiss suspension: a banner whose
    // preparation details are being read does not go away under the pointer.
    connect(m_preparation, &PreparationStatusModel::detailsReported, this, [this](bool open) {
        if (const auto callback = open ? m_events.onSettingsOpened : m_events.onSettingsClosed)
            callback();
    });
    m_slide = new QVariantAnimation(this);
    connect(m_slide, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) { setSlideOffset(value.toPointF()); });
    connect(m_binding, &BannerBindingState::isTypeModeChanged, this, [this] {
        if (isUp())
            updateFocus(m_binding->isTypeMode());
        updateSpaceGrab();
    });
    connect(m_tray, &QueueTrayModel::changed, this, [this] {
        if (isUp() && chrome()) {
            polishTree(chrome());
            applyHeight(chrome()->implicitHeight());
        }
    });
    const auto hoverMoved = [this] {
        emit hoveredFileChanged();
        updateSpaceGrab();
    };
    connect(m_tray, &QueueTrayModel::hoveredPathChanged, this, hoverMoved);
    connect(m_model->referencedFiles(), &ReferencedFilesModel::hoveredPathChanged, this, hoverMoved);
    connect(m_model->answerPresentation(), &PresentationModel::hoveredPathChanged, this, hoverMoved);
    m_translucent = X11Panel::hasCompositor();
}

NotificationWindow::~NotificationWindow()
{
    if (m_grabbingEscape && escapeGrab)
        escapeGrab(false);
    if (m_grabbingSpace && spaceGrab)
        spaceGrab(false);
    // Its tooltip leaves it first, as it may be showing.
    if (m_view)
        releasePopups(*m_view, *m_engine);
    delete m_view;
}

QQuickItem *NotificationWindow::chrome() const { return m_root; }

bool NotificationWindow::isUp() const { return m_view && m_view->isVisible() && !m_slidingOut; }

void NotificationWindow::ensurePanel()
{
    if (m_view)
        return;
    // An engine of its own is made with the panel, not with this object: the
    // application makes this object before its main window's first frame.
    if (!m_engine) {
        m_ownEngine = std::make_unique<QQmlEngine>();
        m_engine = m_ownEngine.get();
        installDesignSystem(*m_engine);
        installAnswerViews(*m_engine);
    }
    m_view = new QQuickWindow;
    m_view->setTitle(QStringLiteral("Quimo"));
    m_view->setFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus);
    X11Panel::prepare(*m_view);
    // Without a compositor a translucent margin would be drawn black: the card is opaque then.
    m_view->setColor(m_translucent ? QColor(Qt::transparent) : QColor(0x1c, 0x1c, 0x1e));
    QQmlComponent component(m_engine);
    component.setData("import Quimo.Banner\nBannerChrome {}\n", QUrl(QStringLiteral("qrc:/quimo/banner-panel.qml")));
    QObject *made = component.createWithInitialProperties(
        {{QStringLiteral("window"), QVariant::fromValue(static_cast<QObject *>(this))},
         {QStringLiteral("banner"), QVariant::fromValue(m_model)},
         {QStringLiteral("tray"), QVariant::fromValue(m_tray)},
         {QStringLiteral("queueDrag"), QVariant::fromValue(m_drag)},
         {QStringLiteral("preparation"), QVariant::fromValue(m_preparation)}});
    m_root = qobject_cast<QQuickItem *>(made);
    if (!m_root) {
        qWarning("%s", qPrintable(component.errorString()));
        delete made;
    } else {
        m_root->setParentItem(m_view->contentItem());
        m_root->setParent(m_view);
        connect(m_root, &QQuickItem::implicitHeightChanged, this, [this] { applyHeight(m_root->implicitHeight()); });
        auto fit = [this] { m_root->setSize(m_view->size()); };
        connect(m_view, &QWindow::widthChanged, m_root, fit);
        connect(m_view, &QWindow::heightChanged, m_root, fit);
    }
    // The person went elsewhere while the banner had the keyboard by F6: it
    // is theirs there, and the banner takes no more focus by a click.
    connect(m_view, &QWindow::activeChanged, this, [this] {
        if (!m_keyboardLender)
            return;
        if (m_view->isActive())
            m_lentWasActive = true;
        else if (m_lentWasActive)
            returnKeyboard();
    });
    // Each frame's layout is final here, before it is drawn: the region
    // follows the card as it grows, shrinks and slides.
    connect(m_view, &QQuickWindow::afterAnimating, this, &NotificationWindow::updateRegion);
    // The pill is made only once there is something to show, which the
    // monitor finds out: it watches from the first banner on.
    m_preparation->startMonitor();
    // Qt tells the items under a resting pointer about it once in a frame
    // that changed an item, before that frame lays its items out: a row made
    // anew under the pointer (a list drawn again as a file is found or put
    // back) can miss it and look unhovered until the pointer moves. A changed
    // frame is followed by one more, whose hover sees the layout settled (the
    // panel's own hover report is no guide: it is told by the same hover).
    connect(m_view, &QQuickWindow::frameSwapped, this, [this] {
        const bool followUp = std::exchange(m_settlingHover, false);
        if (followUp || !m_root)
            return;
        // Looked up again only when the card it lay in was made anew.
        if (!m_cardBackground)
            m_cardBackground = m_root->findChild<QQuickItem *>(QStringLiteral("cardBackground"));
        if (m_cardBackground) {
            m_settlingHover = true;
            m_cardBackground->update();
        }
    });
    // The log says when each state reaches the screen: what a person sees,
    // and when, can be read back from it.
    connect(
        m_view, &QQuickWindow::frameSwapped, this,
        [this] {
            if (m_stateToLog.isEmpty() || !isUp())
                return;
            Log::info(QStringLiteral("Banner"), QStringLiteral("on screen: %1").arg(m_stateToLog));
            m_stateToLog.clear();
        },
        Qt::QueuedConnection);
    connect(qGuiApp, &QGuiApplication::primaryScreenChanged, this, [this] {
        if (!isUp())
            return;
        m_sessionTopLeft = defaultTopLeft();
        placePanel();
    });
}

QList<QRectF> NotificationWindow::visibleAreas() const
{
    QList<QRectF> areas;
    for (QScreen *screen : QGuiApplication::screens())
        areas << QRectF(screen->availableGeometry());
    return areas;
}

QPointF NotificationWindow::defaultTopLeft() const
{
    QScreen *main = QGuiApplication::primaryScreen();
    const QRectF mainArea = main ? QRectF(main->availableGeometry()) : QRectF();
    return BannerPlacement::topLeft(BannerPlacement::storedFree(UserDefaults::standard()), visibleAreas(), mainArea,
                                    keepClearOf ? keepClearOf() : std::nullopt);
}

std::optional<QRectF> NotificationWindow::bannerArea() const
{
    const QPointF corner = m_sessionTopLeft.value_or(defaultTopLeft());
    if (const auto area = BannerPlacement::areaContaining(corner, visibleAreas()))
        return area;
    if (QScreen *main = QGuiApplication::primaryScreen())
        return QRectF(main->availableGeometry());
    return std::nullopt;
}

qreal NotificationWindow::fallbackWidth() const
{
    using namespace BannerState;
    const NotificationState &state = m_model->update().state;
    const qreal maximum = BannerPlacement::maximumCardWidth(bannerArea());
    if (std::holds_alternative<listening>(state))
        return m_binding->isTypeMode() ? kMinCardWidth : maximum;
    if (std::holds_alternative<awaitingChoice>(state) || std::holds_alternative<groupAwaitingChoice>(state)
        || std::holds_alternative<done>(state) || std::holds_alternative<error>(state)
        || std::holds_alternative<hotkeyResponse>(state) || std::holds_alternative<batchDone>(state))
        return maximum;
    return kMinCardWidth;
}

QRectF NotificationWindow::onscreenFrame() const
{
    const QPointF corner = m_sessionTopLeft.value_or(defaultTopLeft());
    QRectF frame(corner, QSizeF(m_cardWidth + kSideMargin, m_panelHeight + kBottomMargin));
    const auto area = bannerArea();
    if (area)
        frame = BannerPlacement::clamped(frame, *area);
    if (m_openMenu)
        frame = BannerPlacement::steppedAside(frame, *m_openMenu, area.value_or(frame.united(*m_openMenu)));
    return frame;
}

void NotificationWindow::keepClearMoved()
{
    if (!isUp() || m_slidingOut || m_dragStartMouse)
        return;
    // A stored free place is what defaultTopLeft gives back, so a banner the
    // person put somewhere keeps it.
    const QPointF corner = defaultTopLeft();
    if (m_sessionTopLeft == corner)
        return;
    m_sessionTopLeft = corner;
    placePanel();
}

void NotificationWindow::setOpenMenu(const std::optional<QRectF> &frame)
{
    if (frame == m_openMenu)
        return;
    m_openMenu = frame;
    updateEscapeGrab();
    // Where the panel rests is kept: it returns there once the menu closes.
    if (isUp() && !m_dragStartMouse)
        placePanel();
}

QRegion NotificationWindow::visibleRegion() const
{
    // Where the card rests: while it slides in or out the region stays put,
    // so the card is revealed in place rather than redrawn each frame.
    QRegion region;
    if (!m_root || !m_view)
        return region;
    for (const char *name : {"cardBox", "queueTray", "dismissButton"}) {
        for (const QQuickItem *item : m_root->findChildren<QQuickItem *>(QLatin1String(name))) {
            if (item->isVisible())
                region += roundedRegion(item, name == std::string_view("dismissButton") ? item->width() / 2 : 16, m_slideOffset);
        }
    }
    // Popovers and tooltips open over the card in the window's overlay, an
    // item of the window's own: they belong to the engine (a tooltip is one
    // instance for all windows), not to this window, so the items are walked.
    for (const QQuickItem *layer : m_view->contentItem()->childItems()) {
        if (!layer->inherits("QQuickOverlay"))
            continue;
        for (const QQuickItem *item : layer->childItems()) {
            if (item->isVisible() && item->inherits("QQuickPopupItem"))
                region += roundedRegion(item, 0, {});
        }
    }
    return region;
}

void NotificationWindow::updateRegion()
{
    if (!m_view)
        return;
    const QRegion region = visibleRegion();
    if (region.isEmpty() || region == m_inputRegion)
        return;
    m_inputRegion = region;
    X11Panel::setInputRegion(*m_view, region);
    if (!m_translucent)
        m_view->setMask(region);
}

void NotificationWindow::updateBanner(const BannerUpdate &update)
{
    m_binding->setIsTypeMode(update.isTypeMode);
    m_binding->setTypedText(update.typedText);
    m_binding->setAudioLevel(update.audioLevel);
    m_binding->setTranscript(QString());
    m_binding->setFinishCountdown(std::nullopt);
    ++m_layoutGeneration;

    const bool wasUp = isUp();
    if (!wasUp)
        m_sessionTopLeft = defaultTopLeft();
    m_model->setUpdate(update);
    // Made after the model holds the state, so that the first banner builds
    // its own state's views only, not the default state's first.
    ensurePanel();
    m_stateToLog = BannerText::kindName(update.state);

    // The card's width follows the row it shows, measured at full opacity 0
    // so that a hidden measurement still lays its pills out.
    using namespace BannerState;
    const NotificationState &state = update.state;
    const bool fixedNarrow = (std::holds_alternative<listening>(state) && update.isTypeMode)
        || std::holds_alternative<batchListening>(state) || std::holds_alternative<hotkeyListening>(state);
    qreal measured = -1;
    if (QQuickItem *root = chrome()) {
        if (auto *row = root->findChild<QQuickItem *>(QStringLiteral("rowMeasurer"))) {
            polishTree(row);
            measured = row->implicitWidth();
        }
    }
    m_cardWidth = fixedNarrow ? kMinCardWidth : BannerPlacement::cardWidth(measured, bannerArea(), fallbackWidth());
    emit geometryChanged();

    qreal height = kMinPanelHeight;
    if (QQuickItem *root = chrome()) {
        polishTree(root);
        height = root->implicitHeight();
    }

    if (m_slidingOut) {
        // Taken back while sliding out: the pending dismissal does nothing.
        ++m_slideGeneration;
        m_slide->stop();
        m_slidingOut = false;
        m_pendingCompletion = nullptr;
        setSlideOffset({});
        m_hasFinishedSlideIn = true;
        applyHeight(height);
    } else if (!wasUp) {
        m_panelHeight = BannerPlacement::panelHeight(height, bannerArea());
        m_pendingHeight = height;
        slideIn();
    } else {
        applyHeight(height);
    }
    updateFocus(update.isTypeMode);
    updateEscapeGrab();
    updateSpaceGrab();
}

void NotificationWindow::slideIn()
{
    m_hasFinishedSlideIn = false;
    const int generation = ++m_slideGeneration;
    const QRectF frame = onscreenFrame();
    m_view->setGeometry(frame.toAlignedRect());
    const auto area = bannerArea();
    const QRectF away = area ? BannerPlacement::offscreen(frame, *area) : frame;
    const QPointF start = away.topLeft() - frame.topLeft();
    setSlideOffset(start);
    if (m_root)
        polishTree(m_root);
    updateRegion();
    m_view->show();
    X11Panel::showOnAllDesktops(*m_view);
    m_slide->stop();
    disconnect(m_slide, &QVariantAnimation::finished, this, nullptr);
    m_slide->setStartValue(start);
    m_slide->setEndValue(QPointF());
    m_slide->setDuration(kSlideInMs);
    m_slide->setEasingCurve(bezier(0.2, 1.0, 0.3, 1.0));
    connect(m_slide, &QVariantAnimation::finished, this, [this, generation] {
        if (generation != m_slideGeneration)
            return;
        m_hasFinishedSlideIn = true;
        if (m_pendingHeight)
            applyHeight(*m_pendingHeight);
        // From here the card stands still: a frame drawn later is drawn for a
        // change of content or because the window was uncovered.
        Log::info(QStringLiteral("Banner"), QStringLiteral("slid in"));
        emit slideInFinished();
    });
    m_slide->start();
}

void NotificationWindow::dismiss(std::function<void()> completion)
{
    m_hasFinishedSlideIn = false;
    const int generation = ++m_slideGeneration;
    m_pendingHeight.reset();
    m_dragStartMouse.reset();
    m_dragStartOrigin.reset();
    m_didDrag = false;
    auto finish = [this] {
        m_cardWidth = kMinCardWidth;
        m_panelHeight = kMinPanelHeight;
        m_sessionTopLeft.reset();
        m_promotedForTyping = false;
        emit geometryChanged();
    };
    if (!m_view || !m_view->isVisible()) {
        finish();
        if (completion)
            completion();
        return;
    }
    m_slidingOut = true;
    m_pendingCompletion = std::move(completion);
    returnKeyboard();
    updateEscapeGrab();
    updateSpaceGrab();
    const QRectF frame = onscreenFrame();
    const auto area = bannerArea();
    const QRectF away = area ? BannerPlacement::offscreen(frame, *area) : frame;
    m_slide->stop();
    disconnect(m_slide, &QVariantAnimation::finished, this, nullptr);
    m_slide->setStartValue(m_slideOffset);
    m_slide->setEndValue(away.topLeft() - frame.topLeft());
    m_slide->setDuration(kSlideOutMs);
    m_slide->setEasingCurve(bezier(0.4, 0.0, 1.0, 1.0));
    connect(m_slide, &QVariantAnimation::finished, this, [this, generation, finish] {
        if (generation != m_slideGeneration)
            return;
        m_slidingOut = false;
        m_view->hide();
        setSlideOffset({});
        finish();
        emit slidOut();
        if (auto completion = std::exchange(m_pendingCompletion, nullptr))
            completion();
    });
    m_slide->start();
}

void NotificationWindow::applyHeight(qreal height)
{
    if (!std::isfinite(height) || height <= 0)
        return;
    m_pendingHeight = height;
    if (!m_hasFinishedSlideIn) // the frame changes once, when the slide-in ends
        return;
    m_panelHeight = BannerPlacement::panelHeight(height, bannerArea());
    placePanel();
}

void NotificationWindow::placePanel()
{
    if (!m_view || !m_view->isVisible())
        return;
    QRectF target = onscreenFrame();
    if (m_didDrag) {
        target.moveTopLeft(m_view->position());
        if (const auto area = bannerArea())
            target = BannerPlacement::clamped(target, *area);
    }
    const QRect current = m_view->geometry();
    const QRect next = target.toAlignedRect();
    if (std::abs(current.x() - next.x()) < 1 && std::abs(current.y() - next.y()) < 1
        && std::abs(current.width() - next.width()) < 1 && std::abs(current.height() - next.height()) < 1)
        return;
    m_view->setGeometry(next);
}

void NotificationWindow::setSlideOffset(const QPointF &offset)
{
    if (m_slideOffset == offset)
        return;
    m_slideOffset = offset;
    emit slideOffsetChanged();
}

void NotificationWindow::updateFocus(bool typing)
{
    if (!m_view)
        return;
    if (typing && !m_promotedForTyping) {
        // Only typing takes the keyboard; showing the banner never does.
        const unsigned holder = X11Panel::keyboardHolder();
        m_keyboardBeforeTyping = holder == unsigned(m_view->winId()) ? 0 : holder;
        // Handed over by F6: the typing gives it back to that window.
        if (const QPointer<QWindow> lender = std::exchange(m_keyboardLender, nullptr); lender && !m_keyboardBeforeTyping)
            m_keyboardBeforeTyping = unsigned(lender->winId());
        m_view->setFlag(Qt::WindowDoesNotAcceptFocus, false);
        m_view->requestActivate();
        m_promotedForTyping = true;
    } else if (!typing && m_promotedForTyping) {
        m_view->setFlag(Qt::WindowDoesNotAcceptFocus, true);
        m_promotedForTyping = false;
        // Leaving the typing gives the keyboard back to where it was, unless
        // the user has taken it elsewhere meanwhile.
        if (m_view->isActive() || X11Panel::keyboardHolder() == unsigned(m_view->winId()))
            X11Panel::giveKeyboardTo(m_keyboardBeforeTyping);
        m_keyboardBeforeTyping = 0;
    }
}

bool NotificationWindow::takeKeyboard(QWindow *from)
{
    // While the person types the panel holds the keyboard already.
    if (!isUp() || !m_root || m_promotedForTyping)
        return false;
    QQuickItem *first = m_root->nextItemInFocusChain(true);
    if (!first || first == m_root || !m_root->isAncestorOf(first))
        return false;
    m_keyboardLender = from;
    m_lentWasActive = false;
    m_view->setFlag(Qt::WindowDoesNotAcceptFocus, false);
    m_view->requestActivate();
    first->forceActiveFocus(Qt::TabFocusReason);
    return true;
}

void NotificationWindow::returnKeyboard()
{
    const QPointer<QWindow> lender = std::exchange(m_keyboardLender, nullptr);
    if (!lender || !m_view)
        return;
    if (!m_promotedForTyping)
        m_view->setFlag(Qt::WindowDoesNotAcceptFocus, true);
    // Given back only while the banner still has it: a person who went to
    // another program meanwhile keeps it there.
    if (!m_view->isActive() || !lender->isVisible())
        return;
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        X11Panel::giveKeyboardTo(unsigned(lender->winId()));
    else
        lender->requestActivate();
}

void NotificationWindow::updateEscapeGrab()
{
    // Escape closes the banner from wherever the user is while it is up,
    // and passes through to other programs again once it has gone. An open
    // menu of the main window takes it first, to close.
    const bool want = isUp() && !m_openMenu;
    if (want == m_grabbingEscape)
        return;
    m_grabbingEscape = want;
    if (escapeGrab)
        escapeGrab(want);
}

QString NotificationWindow::hoveredFile() const
{
    for (const QString &path : {m_tray->hoveredPath(), m_model->referencedFiles()->hoveredPath(), m_model->answerPresentation()->hoveredPath()})
        if (!path.isEmpty())
            return path;
    return QString();
}

void NotificationWindow::updateSpaceGrab()
{
    // While the user types, Space belongs to the text.
    const bool want = isUp() && !m_promotedForTyping && !hoveredFile().isEmpty();
    if (want == m_grabbingSpace)
        return;
    m_grabbingSpace = want;
    if (spaceGrab)
        spaceGrab(want);
}

void NotificationWindow::updateQueue(const QList<ArrivalQueueRow> &rows, const std::optional<QSet<QUuid>> &picking)
{
    m_pendingQueue = PendingQueue{rows, picking};
    schedulePendingQueue();
}

void NotificationWindow::schedulePendingQueue()
{
    // A burst changes the queue many times in one turn; the tray is drawn
    // once, from the last of them, after the turn that puts the burst on the
    // banner. A timer, not a posted call: posted calls run back to back in
    // one pass of the event loop, so the tray's rows would be made in the
    // same stall as the banner's turn; a timer lets input, other timers and
    // the frames due run between the two.
    if (!m_queueFlush) {
        m_queueFlush = new QTimer(this);
        m_queueFlush->setSingleShot(true);
        m_queueFlush->setInterval(0);
        connect(m_queueFlush, &QTimer::timeout, this, &NotificationWindow::flushPendingQueue);
    }
    if (!m_queueFlush->isActive())
        m_queueFlush->start();
}

void NotificationWindow::flushPendingQueue()
{
    if (auto queue = std::exchange(m_pendingQueue, std::nullopt))
        m_tray->setQueue(queue->rows, queue->picking);
}

void NotificationWindow::setQueueActions(ArrivalQueueActions actions) { m_tray->setActions(std::move(actions)); }

void NotificationWindow::reportHeight(qreal height, int generation)
{
    if (generation == m_layoutGeneration)
        applyHeight(height);
}

void NotificationWindow::hoverChanged(bool inside)
{
    if (m_hovered == inside)
        return;
    m_hovered = inside;
    const auto callback = inside ? m_events.onHoverStart : m_events.onHoverEnd;
    if (callback)
        callback();
    updateEscapeGrab();
}

void NotificationWindow::escapePressed()
{
    if (const auto callback = m_events.onEscape)
        callback();
}

void NotificationWindow::pointerPressed(QPointF global)
{
    m_dragStartMouse = global;
    m_dragStartOrigin = m_view ? std::optional<QPointF>(m_view->position()) : std::nullopt;
    m_didDrag = false;
}

void NotificationWindow::pointerMoved(QPointF global)
{
    if (!m_dragStartMouse || !m_dragStartOrigin || !m_view)
        return;
    const QPointF delta = global - *m_dragStartMouse;
    if (!m_didDrag && !BannerPlacement::isDrag(delta))
        return;
    m_didDrag = true;
    const auto area = BannerPlacement::areaContaining(global, visibleAreas());
    const QPointF origin = BannerPlacement::dragged(*m_dragStartOrigin, delta, m_view->size(), area ? area : bannerArea());
    m_view->setPosition(origin.toPoint());
}

void NotificationWindow::pointerReleased()
{
    const bool dragged = m_didDrag;
    m_dragStartMouse.reset();
    m_dragStartOrigin.reset();
    m_didDrag = false;
    if (!dragged || !m_view)
        return;
    // The dropped place is settled on the screen under the pointer and kept.
    auto area = BannerPlacement::areaContaining(QCursor::pos(), visibleAreas());
    if (!area)
        area = bannerArea();
    QRectF frame(m_view->position(), m_view->size());
    if (area)
        frame = BannerPlacement::clamped(frame, *area);
    m_view->setPosition(frame.topLeft().toPoint());
    m_sessionTopLeft = frame.topLeft();
    BannerPlacement::saveFree(UserDefaults::standard(), frame.topLeft());
}

} // namespace quimo
