#pragma once

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <optional>

namespace quimo {

class UserDefaults;

// Where the banner panel stands: the default corner, the remembered free
// position and the frame arithmetic of sliding and dragging. Coordinates are
// the desktop's (origin top left, y downwards); every function is pure over
// the screens it is given, so the rules can be checked on any layout.
namespace BannerPlacement {

// The notional banner box a stored position describes, whatever the height
// of the banner that was up when it was saved.
inline constexpr QSizeF kBox{400.0, 180.0};
inline constexpr qreal kCornerInset = 14.0;

// At least half of `rect` lies on one screen's visible area (not summed over screens).
bool isSufficientlyVisible(const QRectF &rect, const QList<QRectF> &visibleAreas);

// The top-left corner of the banner: the stored free position while at least
// half of the box would be visible on some screen, else 14 points in from
// the main screen's visible top-left corner. A default corner over
// `keepClear` (the main window's own menu bar, which on this desktop lies
// inside the screen's visible area) moves to 14 points below it.
QPointF topLeft(const std::optional<QPointF> &storedFree, const QList<QRectF> &visibleAreas, const QRectF &mainVisible,
                const std::optional<QRectF> &keepClear = std::nullopt);

// The first visible area that contains `point`, if any.
std::optional<QRectF> areaContaining(const QPointF &point, const QList<QRectF> &areas);

// The frame kept inside `visible` without changing its size; left and top win
// when the frame is larger.
QRectF clamped(const QRectF &frame, const QRectF &visible);

// The frame moved out of the way of `avoid` (an open menu of the main
// window, drawn inside that window and so under the banner, which stays on
// top): below it where the frame fits in `visible` there, else beside it
// (right, then left), else below it as far as `visible` allows. A frame
// clear of `avoid` stays where it is.
QRectF steppedAside(const QRectF &frame, const QRectF &avoid, const QRectF &visible);

// Where the panel slides to and from: past the nearest edge of its visible
// area (ties: left, right, top, bottom).
QRectF offscreen(const QRectF &frame, const QRectF &visible);

// A drag of `delta` from `startOrigin`, held inside `visible` when there is one.
QPointF dragged(const QPointF &startOrigin, const QPointF &delta, const QSizeF &size, const std::optional<QRectF> &visible);

// Whether a pointer movement counts as a drag (two points or more).
bool isDrag(const QPointF &delta);

// The remembered free position, when one is switched on.
std::optional<QPointF> storedFree(const UserDefaults &defaults);
void saveFree(UserDefaults &defaults, const QPointF &topLeft);

// The card width for a measured row: the row plus the card's insets, at least
// 360 and at most the screen allows (visible width - 80, never above 520).
qreal cardWidth(qreal measuredRow, const std::optional<QRectF> &visible, qreal fallback);
qreal maximumCardWidth(const std::optional<QRectF> &visible);
// The card area's height for a measured chrome: at least 160, at most the
// visible height - 60 (840 without a screen).
qreal panelHeight(qreal measured, const std::optional<QRectF> &visible);

} // namespace BannerPlacement
} // namespace quimo
