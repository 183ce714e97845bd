/*
 * Converts colours to and from hex text and holds two fixed tables, the project palette and the
 * glass styles, which DesignTokens reads for the screens. The palette's texts are in upper case
 * like those toHex writes, so "#34d399" taken through fromHex and toHex comes out as "#34D399" and
 * matches emerald.
 */
#include "DesignColor.h"

#include <cmath>

namespace quimo {

QColor DesignColor::fromHex(const QString &text)
{
    qsizetype begin = 0, end = text.size();
    while (begin < end && text.at(begin) == QLatin1Char('#'))
        ++begin;
    while (end > begin && text.at(end - 1) == QLatin1Char('#'))
        --end;
    QStringView rest = QStringView(text).mid(begin, end - begin);

    qsizetype i = 0;
    while (i < rest.size() && rest.at(i).isSpace())
        ++i;
    // The prefix needs two characters, so a lone "0" is still read as a digit.
    if (i + 1 < rest.size() && rest.at(i) == QLatin1Char('0') && (rest.at(i + 1) == QLatin1Char('x') || rest.at(i + 1) == QLatin1Char('X')))
        i += 2;
    auto hexDigit = [](QChar c) {
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            return c.unicode() - '0';
        const QChar lower = c.toLower();
        if (lower >= QLatin1Char('a') && lower <= QLatin1Char('f'))
            return lower.unicode() - 'a' + 10;
        return -1;
    };
    // "#FFF" ends as 0x000FFF: red 0, green 15, blue 255. The value is unsigned, so in very long
    // text the oldest digits are simply shifted out.
    quint64 value = 0;
    for (; i < rest.size() && hexDigit(rest.at(i)) >= 0; ++i)
        value = (value << 4) | quint64(hexDigit(rest.at(i))); // only the low 24 bits are used
    return QColor::fromRgb(int((value >> 16) & 0xFF), int((value >> 8) & 0xFF), int(value & 0xFF));
}

QString DesignColor::toHex(const QColor &color)
{
    const QColor rgb = color.toRgb();
    if (!rgb.isValid())
        return QStringLiteral("#000000");
    // Rounded, not cut off, so that a component stored as a fraction just below 36/255 still gives
    // 36, written "24".
    auto component = [](double v) { return int(std::round(v * 255.0)); };
    return QStringLiteral("#%1%2%3")
        .arg(component(rgb.redF()), 2, 16, QLatin1Char('0'))
        .arg(component(rgb.greenF()), 2, 16, QLatin1Char('0'))
        .arg(component(rgb.blueF()), 2, 16, QLatin1Char('0'))
        .toUpper();
}

QString projectColorRawValue(ProjectColor color)
{
    switch (color) {
    case ProjectColor::emerald: return QStringLiteral("#34D399");
    case ProjectColor::blue: return QStringLiteral("#60A5FA");
    case ProjectColor::purple: return QStringLiteral("#C084FC");
    case ProjectColor::pink: return QStringLiteral("#F472B6");
    case ProjectColor::amber: return QStringLiteral("#FBBF24");
    case ProjectColor::red: return QStringLiteral("#F87171");
    case ProjectColor::cyan: return QStringLiteral("#22D3EE");
    }
    // Reached only by a value outside the enumerators; the switch has no default, so a compiler
    // can warn about a colour left out.
    return {};
}

const QList<ProjectColor> &allProjectColors()
{
    // A new colour must be added here as well as to the switch above: projectColorFromRawValue and
    // DesignTokens::projectColors see only this list.
    static const QList<ProjectColor> all{ProjectColor::emerald, ProjectColor::blue, ProjectColor::purple, ProjectColor::pink,
                                         ProjectColor::amber,   ProjectColor::red,  ProjectColor::cyan};
    return all;
}

std::optional<ProjectColor> projectColorFromRawValue(const QString &raw)
{
    for (ProjectColor c : allProjectColors())
        if (projectColorRawValue(c) == raw)
            return c;
    return std::nullopt;
}

GlassDepthStyle glassDepthStyle(GlassDepth depth, bool increasedContrast)
{
    const double extra = increasedContrast ? 0.10 : 0.0;
    switch (depth) {
    case GlassDepth::appChrome: return {0.03 + extra, 16};
    case GlassDepth::card: return {0.04 + extra, 16};
    case GlassDepth::control: return {0.06 + extra, 10};
    case GlassDepth::overlay: return {0.08 + extra, 16};
    }
    return {0.04, 16};
}

} // namespace quimo
