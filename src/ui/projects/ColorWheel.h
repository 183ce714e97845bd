#pragma once

#include <QColor>
#include <QObject>
#include <QPointF>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace quimo::projectsui {

// The maths of the colour wheel: hue by angle (0 at the top, growing
// clockwise), saturation by the distance from the centre, brightness on a
// slider under it. Positions are in the wheel's own frame, y growing down.
namespace ColorWheel {

struct Hsb {
    double hue = 0.5;
    double saturation = 1.0;
    double brightness = 1.0;
    bool operator==(const Hsb &) const = default;
};

// Extracted colours are never darker than this: a wheel showing black would
// hide its hues.
inline constexpr double kBrightnessFloor = 0.3;

// The marker's centre for a hue and saturation on a wheel of that radius.
QPointF markerPosition(double hue, double saturation, double radius);

// A press at the point: saturation from the distance (clamped to 1); the hue
// from the angle, except within one point of the centre, where it is kept.
struct Pick {
    double saturation = 0;
    std::optional<double> hue;
};
Pick pickAt(QPointF point, double radius);

// The brightness of a press at x on a slider of that width (0 to 1).
double brightnessAt(double x, double width);
// The thumb's centre: never closer to an end than half the slider's height.
double thumbCentre(double brightness, double width, double height);

// Typed or pasted text as six upper-case hex digits: ends trimmed, every "#"
// dropped; nothing when what is left is not exactly six hex digits.
std::optional<QString> cleanedHex(const QString &text);

// The opaque colour of the components.
QColor colorOf(const Hsb &hsb);
// Hue, saturation and brightness of a colour, brightness lifted to the floor;
// a grey keeps the hue it is given.
Hsb extract(const QColor &color, double keptHue);

} // namespace ColorWheel

// The state of one colour wheel picker: what the user drags, types and
// pastes, and the colour it writes back (`picked`) on every change.
class ColorWheelModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double hue READ hue NOTIFY changed)
    Q_PROPERTY(double saturation READ saturation NOTIFY changed)
    Q_PROPERTY(double brightness READ brightness NOTIFY changed)
    Q_PROPERTY(QString hex READ hex NOTIFY changed)
    Q_PROPERTY(QColor hueColor READ hueColor NOTIFY changed)
    Q_PROPERTY(QString hexInput READ hexInput WRITE setHexInput NOTIFY changed)
    Q_PROPERTY(bool fieldFocused READ fieldFocused WRITE setFieldFocused NOTIFY changed)
    Q_PROPERTY(bool pasteFlash READ pasteFlash NOTIFY changed)

public:
    explicit ColorWheelModel(QObject *parent = nullptr);

    double hue() const { return m_hsb.hue; }
    double saturation() const { return m_hsb.saturation; }
    double brightness() const { return m_hsb.brightness; }
    QString hex() const;
    QColor hueColor() const;
    QString hexInput() const { return m_hexInput; }
    bool fieldFocused() const { return m_fieldFocused; }
    bool pasteFlash() const { return m_pasteFlash; }

    // The bound colour when the picker is shown.
    Q_INVOKABLE void start(const QString &hex);
    Q_INVOKABLE void pressWheel(double x, double y, double radius);
    Q_INVOKABLE void pressSlider(double x, double width);
    void setHexInput(const QString &text);
    void setFieldFocused(bool focused);
    // Return in the field: the text becomes the current colour's code.
    Q_INVOKABLE void commitHexInput();
    // A code from the clipboard; false when there is none to take.
    Q_INVOKABLE bool paste();
    bool pasteText(const QString &text);
    Q_INVOKABLE QPointF marker(double radius) const { return ColorWheel::markerPosition(m_hsb.hue, m_hsb.saturation, radius); }
    Q_INVOKABLE double thumbCentre(double width, double height) const
    {
        return ColorWheel::thumbCentre(m_hsb.brightness, width, height);
    }

signals:
    void changed();
    // The colour the user picked, to be written to what the picker edits.
    void picked(const QString &hex);

private:
    void apply(const ColorWheel::Hsb &hsb);

    ColorWheel::Hsb m_hsb;
    QString m_hexInput;
    bool m_fieldFocused = false;
    bool m_pasteFlash = false;
};

} // namespace quimo::projectsui
