/*
 * Converts between points on the wheel and slider, colour components and hex text, and keeps the
 * picker's state in step with them. Drags, typed codes and pastes all end in apply, which stores
 * the components and emits the result. The components are the source of truth and the hex code is
 * derived from them, while the field's text is held separately so that typing is not overwritten.
 */
#include "ColorWheel.h"

#include "ui/design/DesignColor.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QTimer>

#include <cmath>
#include <numbers>

namespace quimo::projectsui {

namespace ColorWheel {

QPointF markerPosition(double hue, double saturation, double radius)
{
    // The quarter turn back puts hue 0 at the top. With radius 100 and full saturation, hue 0
    // lands at (100, 0) and hue 0.25 at (200, 100), the right edge.
    const double t = 2 * std::numbers::pi * hue - std::numbers::pi / 2;
    return {radius + radius * saturation * std::cos(t), radius + radius * saturation * std::sin(t)};
}

Pick pickAt(QPointF point, double radius)
{
    const double dx = point.x() - radius, dy = point.y() - radius;
    const double d = std::hypot(dx, dy);
    Pick pick;
    pick.saturation = radius > 0 ? std::clamp(d / radius, 0.0, 1.0) : 0.0;
    if (d > 1) {
        // Undoes the quarter turn; adding 1 keeps the value positive before the whole turns are
        // dropped. A press at (0, 100) with radius 100 gives 1.75, so hue 0.75.
        const double turn = (std::atan2(dy, dx) + std::numbers::pi / 2) / (2 * std::numbers::pi) + 1;
        double hue = turn - std::floor(turn);
        // Rounding can land exactly on a full turn: that is the top, hue 0.
        pick.hue = hue >= 1 ? 0.0 : hue;
    }
    return pick;
}

double brightnessAt(double x, double width)
{
    return width > 0 ? std::clamp(x / width, 0.0, 1.0) : 0.0;
}

double thumbCentre(double brightness, double width, double height)
{
    const double low = height / 2, high = width - height / 2;
    // A slider narrower than it is tall has no valid range to clamp to, so the thumb sits in the
    // middle. At 200 by 20 the centre stays between 10 and 190.
    return high < low ? width / 2 : std::clamp(width * brightness, low, high);
}

std::optional<QString> cleanedHex(const QString &text)
{
    QString digits = text.trimmed();
    digits.remove(u'#');
    digits = digits.toUpper();
    // Short forms are refused: "#fff" leaves three digits, while " #ff8800" becomes "FF8800".
    if (digits.size() != 6)
        return std::nullopt;
    for (const QChar c : digits)
        if (!((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F')))
            return std::nullopt;
    return digits;
}

QColor colorOf(const Hsb &hsb)
{
    return QColor::fromHsvF(float(std::clamp(hsb.hue, 0.0, 1.0)), float(std::clamp(hsb.saturation, 0.0, 1.0)),
                            float(std::clamp(hsb.brightness, 0.0, 1.0)));
}

Hsb extract(const QColor &color, double keptHue)
{
    const QColor rgb = color.toRgb();
    float h = 0, s = 0, v = 0;
    rgb.getHsvF(&h, &s, &v);
    Hsb out;
    // Qt reports a negative hue for greys, which have none.
    out.hue = h < 0 ? keptHue : double(h);
    out.saturation = double(s);
    out.brightness = std::max(double(v), kBrightnessFloor);
    return out;
}

} // namespace ColorWheel

ColorWheelModel::ColorWheelModel(QObject *parent) : QObject(parent)
{
    m_hexInput = hex();
}

QString ColorWheelModel::hex() const
{
    return DesignColor::toHex(ColorWheel::colorOf(m_hsb));
}

QColor ColorWheelModel::hueColor() const
{
    return ColorWheel::colorOf({m_hsb.hue, m_hsb.saturation, 1.0});
}

void ColorWheelModel::apply(const ColorWheel::Hsb &hsb)
{
    // Repeated drag events at one spot emit nothing.
    if (hsb == m_hsb)
        return;
    m_hsb = hsb;
    // While the user types, the field keeps their text.
    if (!m_fieldFocused)
        m_hexInput = hex();
    emit changed();
    emit picked(hex());
}

void ColorWheelModel::start(const QString &hexText)
{
    apply(ColorWheel::extract(DesignColor::fromHex(hexText), m_hsb.hue));
    // Set again because apply returns early for an equal colour and leaves the text alone while
    // the field has focus.
    m_hexInput = hex();
    emit changed();
}

void ColorWheelModel::pressWheel(double x, double y, double radius)
{
    const auto pick = ColorWheel::pickAt({x, y}, radius);
    ColorWheel::Hsb next = m_hsb;
    next.saturation = pick.saturation;
    // Near the centre the angle is meaningless, so the old hue stays.
    if (pick.hue)
        next.hue = *pick.hue;
    apply(next);
}

void ColorWheelModel::pressSlider(double x, double width)
{
    ColorWheel::Hsb next = m_hsb;
    // The slider can go down to 0; the brightness floor applies to extracted colours only.
    next.brightness = ColorWheel::brightnessAt(x, width);
    apply(next);
}

void ColorWheelModel::setHexInput(const QString &text)
{
    if (text == m_hexInput)
        return;
    // Unfinished text such as "#12" is kept and announced, but the colour waits for six digits.
    m_hexInput = text;
    emit changed();
    const auto digits = ColorWheel::cleanedHex(text);
    if (!digits)
        return;
    const QColor typed = DesignColor::fromHex(*digits);
    // A code that restates the current colour moves nothing: a round trip
    // through hue and saturation would shift the marker.
    if (DesignColor::toHex(typed) == hex())
        return;
    apply(ColorWheel::extract(typed, m_hsb.hue));
}

void ColorWheelModel::setFieldFocused(bool focused)
{
    if (focused == m_fieldFocused)
        return;
    m_fieldFocused = focused;
    // Leaving the field replaces unfinished text with the current code.
    if (!focused)
        m_hexInput = hex();
    emit changed();
}

void ColorWheelModel::commitHexInput()
{
    m_hexInput = hex();
    emit changed();
}

bool ColorWheelModel::paste()
{
    const QClipboard *clipboard = QGuiApplication::clipboard();
    return clipboard && pasteText(clipboard->text());
}

bool ColorWheelModel::pasteText(const QString &text)
{
    const auto digits = ColorWheel::cleanedHex(text);
    if (!digits)
        return false;
    apply(ColorWheel::extract(DesignColor::fromHex(*digits), m_hsb.hue));
    // A focused field shows the code as pasted, even where the brightness floor changed the
    // colour; otherwise it shows the resulting colour.
    m_hexInput = u'#' + *digits;
    if (!m_fieldFocused)
        m_hexInput = hex();
    m_pasteFlash = true;
    emit changed();
    // Passing this as context drops the callback if the model is destroyed within the 300 ms.
    QTimer::singleShot(300, this, [this] {
        m_pasteFlash = false;
        emit changed();
    });
    return true;
}

} // namespace quimo::projectsui
