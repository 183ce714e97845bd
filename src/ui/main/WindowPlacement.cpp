/*
 * Carries the main window's size, place and maximised state from one run to the next. On start,
 * restored reads the kept map and fits it to the current screens, and initialProperties turns the
 * result into values for creating the window. From then on follow tracks the live window through
 * noteState, and save writes the latest placement when the application quits.
 */
#include "WindowPlacement.h"

#include "core/Log.h"
#include "core/UserDefaults.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

#include <algorithm>

namespace quimo::mainui {

QVariantMap Placement::toMap() const
{
    return {{QStringLiteral("x"), normal.x()},
            {QStringLiteral("y"), normal.y()},
            {QStringLiteral("width"), normal.width()},
            {QStringLiteral("height"), normal.height()},
            {QStringLiteral("maximized"), maximized}};
}

// All four numbers must be present and convert to int, or the whole placement is dropped; a
// missing maximized merely reads as false.
std::optional<Placement> Placement::fromMap(const QVariantMap &map)
{
    int values[4] = {};
    int i = 0;
    for (const char *key : {"x", "y", "width", "height"}) {
        bool ok = false;
        values[i++] = map.value(QLatin1String(key)).toInt(&ok);
        if (!ok)
            return std::nullopt;
    }
    Placement p;
    p.normal = QRect(values[0], values[1], values[2], values[3]);
    p.maximized = map.value(QStringLiteral("maximized")).toBool();
    return p;
}

std::optional<Placement> fitToScreens(const Placement &kept, const QList<QRect> &availableScreens)
{
    if (kept.normal.isEmpty() || availableScreens.isEmpty())
        return std::nullopt;
    Placement fitted = kept;
    QSize largest;
    for (const QRect &screen : availableScreens)
        largest = largest.expandedTo(screen.size());
    // Shrunk before the test below, which must judge the frame that will open: 3000 wide at x
    // -1900 would reach 1100, but cut to a 1920 screen it ends at 20.
    fitted.normal.setSize(kept.normal.size().boundedTo(largest));
    // A place on a screen that is gone is left to the window manager: the
    // window keeps its size only.
    const bool onScreen = std::any_of(availableScreens.begin(), availableScreens.end(), [&](const QRect &screen) {
        // One screen alone must show at least 100 by 50 pixels of the window. At x 1850 on a
        // single screen 1920 wide only 70 remain, so the place is given up.
        return screen.intersected(fitted.normal).width() >= 100 && screen.intersected(fitted.normal).height() >= 50;
    });
    if (!onScreen)
        fitted.normal.moveTopLeft(QPoint(kUnplaced, kUnplaced));
    return fitted;
}

WindowPlacement::WindowPlacement(QObject *parent) : QObject(parent) {}

std::optional<Placement> WindowPlacement::restored()
{
    const auto kept = Placement::fromMap(UserDefaults::standard().dictionaryValue(QLatin1String(kKey)));
    if (!kept)
        return std::nullopt;
    QList<QRect> screens;
    for (QScreen *screen : QGuiApplication::screens())
        screens.append(screen->availableGeometry());
    return fitToScreens(*kept, screens);
}

QVariantMap WindowPlacement::initialProperties(const std::optional<Placement> &placement)
{
    if (!placement)
        return {};
    QVariantMap properties{{QStringLiteral("width"), placement->normal.width()},
                           {QStringLiteral("height"), placement->normal.height()}};
    // fitToScreens sets x and y to kUnplaced together, so testing x covers both; neither is then
    // passed on as a real position.
    if (placement->normal.x() != kUnplaced) {
        properties.insert(QStringLiteral("x"), placement->normal.x());
        properties.insert(QStringLiteral("y"), placement->normal.y());
    }
    // The window is made only once its visibility is known, so a maximised
    // one opens maximised rather than growing after its first frame.
    if (placement->maximized)
        properties.insert(QStringLiteral("visibility"), int(QWindow::Maximized));
    return properties;
}

void WindowPlacement::follow(QWindow *window)
{
    m_window = window;
    if (!window)
        return;
    // Starting values, so that a window never moved or resized still has a frame to save.
    m_placement.normal = window->geometry();
    m_placement.maximized = window->windowStates().testFlag(Qt::WindowMaximized);
    for (auto signal : {&QWindow::xChanged, &QWindow::yChanged, &QWindow::widthChanged, &QWindow::heightChanged})
        connect(window, signal, this, &WindowPlacement::noteState);
    connect(window, &QWindow::windowStateChanged, this, &WindowPlacement::noteState);
    connect(qApp, &QCoreApplication::aboutToQuit, this, &WindowPlacement::save);
}

void WindowPlacement::noteState()
{
    // The QPointer turns null once the window has been destroyed.
    if (!m_window)
        return;
    const Qt::WindowStates states = m_window->windowStates();
    if (states.testFlag(Qt::WindowMinimized))
        return; // minimised keeps what it was before
    const bool maximized = states.testFlag(Qt::WindowMaximized);
    if (maximized != m_placement.maximized)
        Log::info(QStringLiteral("MainWindow"), maximized ? QStringLiteral("maximised") : QStringLiteral("no longer maximised"));
    m_placement.maximized = maximized;
    // Only the normal window's frame is kept: a maximised or full-screen one
    // is the screen's, and comes back by the flag.
    if (!(states & (Qt::WindowMaximized | Qt::WindowFullScreen)))
        m_placement.normal = m_window->geometry();
}

void WindowPlacement::save() const
{
    // A default QRect is invalid, so if no window was ever followed the stored placement is left
    // as it was.
    if (!m_placement.normal.isValid())
        return;
    UserDefaults::standard().setValue(QLatin1String(kKey), m_placement.toMap());
}

void raiseAsItWas(QWindow *window)
{
    if (!window)
        return;
    // Only the minimised bit is cleared below, so a window that was also maximised returns
    // maximised.
    Qt::WindowStates states = window->windowStates();
    if (states.testFlag(Qt::WindowMinimized))
        window->setWindowStates(states & ~Qt::WindowMinimized);
    if (!window->isVisible())
        window->setVisible(true);
    window->raise();
    window->requestActivate();
}

} // namespace quimo::mainui
