#pragma once

class QRegion;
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
// Pointer events reach the window only inside `region` (window coordinates);
// elsewhere they go to whatever lies below. Answers whether the window
// system took it.
bool setInputRegion(QWindow &window, const QRegion &region);
// The window that has the keyboard now: the window manager's active window
// when it keeps one, else the X server's input focus; 0 when unknown or off
// X11.
unsigned keyboardHolder();
// Hands the keyboard back to `window` (an answer of keyboardHolder) if it is
// still on screen: through the window manager when it keeps an active
// window, else straight through the X server.
void giveKeyboardTo(unsigned window);

} // namespace quimo::X11Panel
