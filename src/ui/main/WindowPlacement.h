#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QVariantMap>

#include <climits>
#include <optional>

class QWindow;

namespace quimo::mainui {

// Where the main window was and whether it was maximised, as kept between
// runs: its size and place when it was last neither maximised nor minimised,
// and the maximised state.
struct Placement {
    QRect normal;
    bool maximized = false;

    QVariantMap toMap() const;
    static std::optional<Placement> fromMap(const QVariantMap &map);
};

// The kept placement made to fit the screens there are now: nothing when it
// is empty or there is no screen; a place that no longer lies on any screen
// keeps its size and is left for the window manager to choose (its point is
// then invalid); a size larger than every screen is shrunk to the largest.
// The window's own minimum still applies when it takes the size.
std::optional<Placement> fitToScreens(const Placement &kept, const QList<QRect> &availableScreens);
inline constexpr int kUnplaced = INT_MIN;

// Follows the main window's placement while it runs and keeps it in the user
// defaults when the application quits, so that the next start opens it as it
// was left.
class WindowPlacement : public QObject
{
    Q_OBJECT
public:
    static constexpr const char *kKey = "quimo.window.placement";

    explicit WindowPlacement(QObject *parent = nullptr);

    // The kept placement fitted to this session's screens, if any.
    static std::optional<Placement> restored();
    // What the window's initial properties take from it (x, y, width, height, visibility).
    static QVariantMap initialProperties(const std::optional<Placement> &placement);

    void follow(QWindow *window);
    void save() const;

private:
    void noteState();
    QPointer<QWindow> m_window;
    Placement m_placement;
};

// Brings a window to the front as it was: shown again if it was hidden,
// out of the task bar if it was minimised, and otherwise maximised or not as
// before (a plain show() would make it normal again on X11).
void raiseAsItWas(QWindow *window);

} // namespace quimo::mainui
