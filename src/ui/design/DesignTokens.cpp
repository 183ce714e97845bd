#include "DesignTokens.h"

#include <QFontDatabase>

namespace quimo {

DesignTokens::DesignTokens(QObject *parent) : QObject(parent) {}

QFont DesignTokens::font(int pointSize, QFont::Weight weight, bool monospaced)
{
    QFont f = monospaced ? QFontDatabase::systemFont(QFontDatabase::FixedFont) : QFontDatabase::systemFont(QFontDatabase::GeneralFont);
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
    // A damped spring settles in about one period; an underdamped one rings a little longer.
    const double response = spring.value(QStringLiteral("response"), 0.3).toDouble();
    const double damping = spring.value(QStringLiteral("dampingFraction"), 0.8).toDouble();
    return int(response * 1000.0 * (damping >= 1.0 ? 1.0 : 1.0 + (1.0 - damping)));
}

QVariantMap DesignTokens::spring(double response, double dampingFraction)
{
    return {{QStringLiteral("response"), response}, {QStringLiteral("dampingFraction"), dampingFraction}};
}

} // namespace quimo
