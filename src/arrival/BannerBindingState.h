/*
 * Holds the capture values for the views: setters pass through assign(), which compares, stores
 * and then emits the signal of that value. The properties have no WRITE, so QML reads them and
 * changes come from C++ alone. The fields carry no lock, so setters and readers belong on one
 * thread.
 */
#pragma once

#include <QObject>
#include <QString>

#include <optional>

namespace quimo {

// The banner's fast-changing capture values. The capture loop writes them up
// to thirty times a second, so every setter compares first and only a real
// change notifies the views; the banner itself is not rebuilt for them.
class BannerBindingState : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isTypeMode READ isTypeMode NOTIFY isTypeModeChanged)
    Q_PROPERTY(QString typedText READ typedText NOTIFY typedTextChanged)
    Q_PROPERTY(float audioLevel READ audioLevel NOTIFY audioLevelChanged)
    // Seconds left before the capture finishes by itself; negative: no countdown.
    Q_PROPERTY(double finishCountdown READ finishCountdownOrNegative NOTIFY finishCountdownChanged)
    Q_PROPERTY(bool hasFinishCountdown READ hasFinishCountdown NOTIFY finishCountdownChanged)
    Q_PROPERTY(bool manualCapture READ manualCapture NOTIFY manualCaptureChanged)
    Q_PROPERTY(QString transcript READ transcript NOTIFY transcriptChanged)
public:
    using QObject::QObject;

    bool isTypeMode() const { return m_isTypeMode; }
    QString typedText() const { return m_typedText; }
    float audioLevel() const { return m_audioLevel; }
    std::optional<double> finishCountdown() const { return m_finishCountdown; }
    // A countdown at zero still reads 0.0 here, while an empty one reads -1.0.
    double finishCountdownOrNegative() const { return m_finishCountdown.value_or(-1.0); }
    bool hasFinishCountdown() const { return m_finishCountdown.has_value(); }
    bool manualCapture() const { return m_manualCapture; }
    QString transcript() const { return m_transcript; }

    void setIsTypeMode(bool value) { assign(m_isTypeMode, value, &BannerBindingState::isTypeModeChanged); }
    void setTypedText(const QString &value) { assign(m_typedText, value, &BannerBindingState::typedTextChanged); }
    void setAudioLevel(float value) { assign(m_audioLevel, value, &BannerBindingState::audioLevelChanged); }
    // Passing nullopt ends the countdown. Empty to 3.0 notifies, 3.0 again does not, and back to
    // empty notifies once more.
    void setFinishCountdown(std::optional<double> value)
    {
        assign(m_finishCountdown, value, &BannerBindingState::finishCountdownChanged);
    }
    void setManualCapture(bool value) { assign(m_manualCapture, value, &BannerBindingState::manualCaptureChanged); }
    void setTranscript(const QString &value) { assign(m_transcript, value, &BannerBindingState::transcriptChanged); }

signals:
    void isTypeModeChanged();
    void typedTextChanged();
    void audioLevelChanged();
    // Notifies for two properties, so a step from 3.0 to 2.9 also makes bindings on
    // hasFinishCountdown read it again.
    void finishCountdownChanged();
    void manualCaptureChanged();
    void transcriptChanged();

private:
    // T is deduced from both the slot and the value, so their types must match exactly; a plain
    // double would not compile against the optional countdown.
    template <typename T>
    void assign(T &slot, const T &value, void (BannerBindingState::*notify)())
    {
        // The comparison is exact, with no tolerance for floats: 0.50 to 0.51 notifies.
        if (slot == value)
            return;
        // Stored before the signal goes out, so a directly connected slot already reads the new
        // value.
        slot = value;
        emit(this->*notify)();
    }

    bool m_isTypeMode = false;
    QString m_typedText;
    float m_audioLevel = 0.0f;
    std::optional<double> m_finishCountdown;
    bool m_manualCapture = false;
    QString m_transcript;
};

} // namespace quimo
