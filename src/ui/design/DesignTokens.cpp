#include "DesignTokens.h"

#include "DesignFonts.h"
#include "TextLength.h"

#include <QFontDatabase>

#include <cmath>

namespace quimo {

DesignTokens::DesignTokens(QObject *parent) : QObject(parent) {}

QFont DesignTokens::font(int pointSize, QFont::Weight weight, bool monospaced)
{
    QFont f = monospaced ? QFontDatabase::systemFont(QFontDatabase::FixedFont) : QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    if (const QString family = DesignFonts::interfaceFamily(); !monospaced && !family.isEmpty())
        f.setFamilies({family});
    // The sizes are points of a 72-dpi layout; pixel sizes keep them the same on every screen.
    f.setPixelSize(pointSize);
    f.setWeight(weight);
    return f;
}

QStringList DesignTokens::projectColors() const
{
    QStringList list;
    for (ProjectColor c : allProjectColors())
        list.append(projectColorRawValue(c));
    return list;
}

void DesignTokens::setIncreasedContrast(bool on)
{
    if (on == m_increasedContrast)
        return;
    m_increasedContrast = on;
    emit accessibilityChanged();
}

void DesignTokens::setReduceMotion(bool on)
{
    if (on == m_reduceMotion)
        return;
    m_reduceMotion = on;
    emit accessibilityChanged();
}

double DesignTokens::glassFill(int depth) const
{
    return glassDepthStyle(GlassDepth(qBound(0, depth, 3)), m_increasedContrast).fillOpacity;
}

double DesignTokens::glassCorner(int depth) const
{
    return glassDepthStyle(GlassDepth(qBound(0, depth, 3)), m_increasedContrast).corner;
}

int DesignTokens::springDuration(const QVariantMap &spring) const
{
    if (m_reduceMotion)
        return 0;
    return settleMilliseconds(spring.value(QStringLiteral("response"), 0.3).toDouble(),
                              spring.value(QStringLiteral("dampingFraction"), 0.8).toDouble());
}

double DesignTokens::springOvershoot(const QVariantMap &spring) const
{
    // OutBack's overshoot parameter s rings about s / 17 past the target for
    // small values (the classic 1.70158 gives 10 %).
    return 17.0 * overshootFraction(spring.value(QStringLiteral("dampingFraction"), 0.8).toDouble());
}

int DesignTokens::settleMilliseconds(double response, double dampingFraction)
{
    // A spring of period `response` has the natural frequency w = 2 pi / response.
    // Under damping its envelope exp(-zeta w t) falls below 1 % at ln(100) /
    // (zeta w); critically damped, (1 + w t) exp(-w t) does so at w t = 6.64.
    const double omega = 2.0 * M_PI / std::max(response, 0.001);
    const double seconds = dampingFraction >= 1.0 ? 6.64 / omega : std::log(100.0) / (std::max(dampingFraction, 0.05) * omega);
    return int(std::lround(seconds * 1000.0));
}

double DesignTokens::overshootFraction(double dampingFraction)
{
    if (dampingFraction >= 1.0)
        return 0.0;
    const double zeta = std::max(dampingFraction, 0.0);
    return std::exp(-zeta * M_PI / std::sqrt(1.0 - zeta * zeta));
}

double DesignTokens::glassFillFor(int depth, bool increasedContrast) const
{
    return glassDepthStyle(GlassDepth(qBound(0, depth, 3)), increasedContrast).fillOpacity;
}

double DesignTokens::glassCornerFor(int depth) const
{
    return glassDepthStyle(GlassDepth(qBound(0, depth, 3)), false).corner;
}

QString DesignTokens::fontFamily() const
{
    return DesignFonts::interfaceFamily();
}

int DesignTokens::characterCount(const QString &text) const
{
    return int(TextLength::characterCount(text));
}

QString DesignTokens::firstCharacters(const QString &text, int limit) const
{
    return TextLength::firstCharacters(text, limit);
}

QColor DesignTokens::counterColor(int count, int limit) const
{
    return TextLength::counterColor(count, limit);
}

QVariantMap DesignTokens::spring(double response, double dampingFraction)
{
    return {{QStringLiteral("response"), response}, {QStringLiteral("dampingFraction"), dampingFraction}};
}

} // namespace quimo
