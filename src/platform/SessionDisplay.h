#pragma once

#include <QByteArray>

namespace quimo::SessionDisplay {

// The Qt platform to start with, or empty to leave Qt's own choice. The
// banner's corner placement, its stay-on-top and the global key grab are X11
// forms, so a Wayland session that also offers XWayland (both WAYLAND_DISPLAY
// and DISPLAY set) runs the application through XWayland. A platform the user
// chose with QT_QPA_PLATFORM is always kept.
QByteArray platformFor(const QByteArray &chosenPlatform, const QByteArray &waylandDisplay,
                       const QByteArray &x11Display);

// Applies platformFor() to this process's environment; call before the
// application object is made.
void preferX11();

} // namespace quimo::SessionDisplay
