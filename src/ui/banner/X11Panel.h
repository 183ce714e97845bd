#pragma once

class QWindow;

namespace quimo::X11Panel {

// Marks the window as a notification before it is first shown, so that the
// window manager neither decorates nor focuses it.
void prepare(QWindow &window);
// Puts the shown window on every desktop.
void showOnAllDesktops(QWindow &window);
// Whether a compositor draws translucent windows; false off X11 only when
// the platform cannot say (then the card is drawn opaque to be safe).
bool hasCompositor();

} // namespace quimo::X11Panel
