#pragma once

#include <QColor>
#include <QString>

#include <optional>

namespace quimo {

// Colours as "#RRGGBB" text, the form projects keep their colour in.
namespace DesignColor {

// Never fails: text that holds no hexadecimal digits gives opaque black.
// Leading and trailing "#" are dropped, an optional 0x prefix is accepted,
// digits are read up to the first other character, and only the low 24 bits
// count (so "#FFF" is not expanded and eight digits keep their last six).
QColor fromHex(const QString &text);

// "#" and six upper-case hexadecimal digits.
QString toHex(const QColor &color);

} // namespace DesignColor

// The palette offered for projects, in the order shown to the user.
enum class ProjectColor { emerald, blue, purple, pink, amber, red, cyan };

QString projectColorRawValue(ProjectColor color);
// Exact, case-sensitive match of the raw hex text only.
std::optional<ProjectColor> projectColorFromRawValue(const QString &raw);
const QList<ProjectColor> &allProjectColors();

enum class GlassDepth { appChrome, card, control, overlay };

struct GlassDepthStyle {
    double fillOpacity;
    double corner;
};
GlassDepthStyle glassDepthStyle(GlassDepth depth, bool increasedContrast);

} // namespace quimo
