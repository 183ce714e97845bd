#pragma once

#include <QColor>

namespace quimo::mainui {

// The main window's own fill. Where a compositor draws what lies behind the
// window it is translucent, so the desktop shows faintly through (no window
// can blur what is behind it); where none runs a translucent window would be
// drawn over black, so it is the same colour, opaque. The glass surface on
// it reads this colour as its backdrop.
inline QColor windowBackground(bool composited)
{
    QColor fill(0x16, 0x16, 0x18);
    if (composited)
        fill.setAlphaF(0.86f);
    return fill;
}

} // namespace quimo::mainui
