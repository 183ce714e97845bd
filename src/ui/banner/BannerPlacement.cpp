/*
 * Works out where the banner panel stands and how large it is, by arithmetic on rectangles. A new
 * banner starts from storedFree, whose point topLeft either accepts or replaces with the default
 * corner. cardWidth and panelHeight then size the panel, and clamped and steppedAside fit its
 * frame to the screen. A drag passes through isDrag, dragged and clamped, and ends in saveFree,
 * which writes the settings that storedFree reads.
 */
#include "BannerPlacement.h"

#include "core/UserDefaults.h"

#include <algorithm>
#include <cmath>

namespace quimo::BannerPlacement {

namespace {
const QString kIsFree = QStringLiteral("quimo.banner.isFree");
const QString kFreeX = QStringLiteral("quimo.banner.freeX");
const QString kFreeY = QStringLiteral("quimo.banner.freeY");
constexpr qreal kMinCardWidth = 360.0;
constexpr qreal kMaxCardWidth = 520.0;
constexpr qreal kActionColumnInsets = 84.0;
constexpr qreal kMinPanelHeight = 160.0;
} // namespace

bool isSufficientlyVisible(const QRectF &rect, const QList<QRectF> &visibleAreas)
{
    const qreal area = rect.width() * rect.height();
    // The negated test also turns away a NaN area, which `area <= 0` would let through to the
    // division.
    if (!(area > 0))
        return false;
    return std::any_of(visibleAreas.begin(), visibleAreas.end(), [&](const QRectF &visible) {
        const QRectF overlap = rect.intersected(visible);
        // The 400 by 180 box passes with exactly 200 of its width on a screen; a disjoint area
        // overlaps by 0.
        return overlap.width() * overlap.height() / area >= 0.5;
    });
}

QPointF topLeft(const std::optional<QPointF> &storedFree, const QList<QRectF> &visibleAreas, const QRectF &mainVisible,
                const std::optional<QRectF> &keepClear)
{
    if (storedFree && isSufficientlyVisible(QRectF(*storedFree, kBox), visibleAreas))
        return *storedFree;
    if (mainVisible.isEmpty())
        return {0, 0};
    QPointF corner = mainVisible.topLeft() + QPointF(kCornerInset, kCornerInset);
    if (keepClear && QRectF(corner, kBox).intersects(*keepClear))
        corner.setY(keepClear->bottom() + kCornerInset);
    return corner;
}

std::optional<QRectF> areaContaining(const QPointF &point, const QList<QRectF> &areas)
{
    for (const QRectF &area : areas) {
        // Right and bottom edges are excluded, so a point on the border shared by two screens
        // belongs to the one that starts there.
        if (point.x() >= area.left() && point.x() < area.right() && point.y() >= area.top() && point.y() < area.bottom())
            return area;
    }
    return std::nullopt;
}

QRectF clamped(const QRectF &frame, const QRectF &visible)
{
    QRectF r = frame;
    if (r.right() > visible.right())
        r.moveLeft(visible.right() - r.width());
    // Must follow the right-edge step: a frame 500 wide in an area from 0 to 400 is first moved to
    // -100, then back to 0.
    if (r.left() < visible.left())
        r.moveLeft(visible.left());
    if (r.bottom() > visible.bottom())
        r.moveTop(visible.bottom() - r.height());
    if (r.top() < visible.top())
        r.moveTop(visible.top());
    return r;
}

QRectF steppedAside(const QRectF &frame, const QRectF &avoid, const QRectF &visible)
{
    if (!frame.intersects(avoid))
        return frame;
    const auto fits = [&](const QRectF &r) { return visible.contains(r); };
    const QRectF below = frame.translated(0, avoid.bottom() + kCornerInset - frame.top());
    if (fits(below))
        return below;
    const QRectF right = frame.translated(avoid.right() + kCornerInset - frame.left(), 0);
    if (fits(right))
        return right;
    const QRectF left = frame.translated(avoid.left() - kCornerInset - frame.right(), 0);
    if (fits(left))
        return left;
    // Staying on screen outranks clearance here, so the result can still overlap `avoid`.
    return clamped(below, visible);
}

QRectF offscreen(const QRectF &frame, const QRectF &visible)
{
    const qreal left = frame.left() - visible.left();
    const qreal right = visible.right() - frame.right();
    const qreal top = frame.top() - visible.top();
    const qreal bottom = visible.bottom() - frame.bottom();
    const qreal nearest = std::min({left, right, top, bottom});
    // Exact comparison works because std::min returns one of these four values unchanged; the
    // order of the tests settles ties.
    if (nearest == left)
        return frame.translated(-(frame.width() + 40), 0);
    if (nearest == right)
        return frame.translated(frame.width() + 40, 0);
    if (nearest == top)
        return frame.translated(0, -(frame.height() + 40));
    return frame.translated(0, frame.height() + 40);
}

QPointF dragged(const QPointF &startOrigin, const QPointF &delta, const QSizeF &size, const std::optional<QRectF> &visible)
{
    QPointF origin = startOrigin + delta;
    if (!visible)
        return origin;
    // The lower bound is applied last, so a panel wider than the area lines up with its left edge.
    origin.setX(std::max(visible->left(), std::min(origin.x(), visible->right() - size.width())));
    origin.setY(std::max(visible->top(), std::min(origin.y(), visible->bottom() - size.height())));
    return origin;
}

// Compares squared lengths: (1, 1) gives 2 and is still a click, (1.5, 1.5) gives 4.5 and is a
// drag.
bool isDrag(const QPointF &delta) { return delta.x() * delta.x() + delta.y() * delta.y() >= 4.0; }

std::optional<QPointF> storedFree(const UserDefaults &defaults)
{
    if (!defaults.boolValue(kIsFree))
        return std::nullopt;
    return QPointF(defaults.doubleValue(kFreeX), defaults.doubleValue(kFreeY));
}

void saveFree(UserDefaults &defaults, const QPointF &topLeft)
{
    defaults.setValue(kFreeX, topLeft.x());
    defaults.setValue(kFreeY, topLeft.y());
    // Set after both coordinates, as storedFree trusts them once this flag is on.
    defaults.setValue(kIsFree, true);
}

qreal maximumCardWidth(const std::optional<QRectF> &visible)
{
    return visible ? std::min(visible->width() - 80.0, kMaxCardWidth) : kMaxCardWidth;
}

qreal cardWidth(qreal measuredRow, const std::optional<QRectF> &visible, qreal fallback)
{
    const qreal maximum = maximumCardWidth(visible);
    // The window passes -1 when it has no row to measure; the fallback is capped but not raised to
    // the minimum.
    if (!std::isfinite(measuredRow) || measuredRow <= 1.0)
        return std::min(fallback, maximum);
    // The maximum wins over the minimum: a row of 250 gives 334, raised to 360, but an area 400
    // wide cuts it to 320.
    return std::min(std::max(measuredRow + kActionColumnInsets, kMinCardWidth), maximum);
}

qreal panelHeight(qreal measured, const std::optional<QRectF> &visible)
{
    const qreal h = std::isfinite(measured) && measured > 0 ? measured : kMinPanelHeight;
    // The cap itself never drops below the minimum, so an area 200 high still yields 160 rather
    // than 140.
    const qreal cap = visible ? std::max(visible->height() - 60.0, kMinPanelHeight) : 840.0;
    return std::min(std::max(h, kMinPanelHeight), cap);
}

} // namespace quimo::BannerPlacement
