#pragma once

#include "AudioInput.h"
#include "CaptureControl.h"

#include "core/CancellationToken.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

namespace quimo {

// The time limits of a capture, in seconds. Tests shrink them.
struct CaptureLimits {
    // Streamed capture.
    double readyTimeout = 4.0;
    double senderIdle = 0.030;
    double noTranscript = 10.0;
    double softCap = 57.0;
    double stallAfterGrowth = 2.0;
    double stallVoiceSilence = 0.6;
    double stallHard = 5.0;
    double countdownShown = 1.5;
    double doneAfterAudioDone = 5.0;
    // Recorded capture.
    double poll = 0.1;
    double silenceAfterSpeech = 1.8;
    double longestAutomatic = 25.0;
    // The manual recording runs until Stop, but never past the streamed soft cap.
    double longestManual = 57.0;
    double noSpeechAutomatic = 10.0;
    double noSpeechManual = 120.0;
};

// The microphone turned into one spoken instruction: one capture at a time,
// live values published on the main thread while the user speaks, the
// transcript at the end. A capture tries the streamed transcription over the
// service's speech socket first and falls back to a recording uploaded whole
// when the socket cannot be used before listening starts.
class SpeechManager : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isListening READ isListening NOTIFY isListeningChanged)
    Q_PROPERTY(QString partialTranscript READ partialTranscript NOTIFY partialTranscriptChanged)
    Q_PROPERTY(float audioLevel READ audioLevel NOTIFY audioLevelChanged)
    Q_PROPERTY(double quietSeconds READ quietSeconds NOTIFY quietSecondsChanged)
public:
    // The live values of one capture; callable from any thread.
    struct Callbacks {
        std::function<void(float)> onLevel;
        std::function<void(double)> onQuiet;
        std::function<void(QString)> onPartial;
        std::function<void(std::optional<double>)> onCountdown;
    };

    // The streamed capture's result: a transcript (possibly none), or
    // `unavailable` when the socket could not be used at all.
    struct StreamOutcome {
        bool unavailable = false;
        std::optional<QString> text;
    };

    explicit SpeechManager(QObject *parent = nullptr);
    SpeechManager(AudioInputProvider input, QObject *parent = nullptr);
    ~SpeechManager() override;

    void setAudioInput(AudioInputProvider input) { m_input = std::move(input); }
    void setLimits(const CaptureLimits &limits) { m_limits = limits; }

    // Whether the microphone may be used: an input device exists.
    bool microphoneAvailable() const;
    // The launch-time check: a missing input device is reported, and the
    // input-mode settings stay as they are (no device is no refusal).
    static void reportMicrophoneAtStartup(const AudioInputProvider &input);

    // Runs one capture and yields its transcript; none when the microphone
    // cannot be used, nothing was understood, or the capture was stopped.
    QCoro::Task<std::optional<QString>> startListening(CaptureControl::Mode mode);
    // Ends the current capture at once; its caller gets what it yields but
    // the published values no longer change for it.
    void stopListening();
    // Asks the current capture to finish and deliver what it has (Stop).
    void requestFinish();

    bool isListening() const { return m_isListening; }
    QString partialTranscript() const { return m_partialTranscript; }
    float audioLevel() const { return m_audioLevel; }
    double quietSeconds() const { return m_quietSeconds; }
    std::optional<double> finishCountdown() const { return m_finishCountdown; }
    std::shared_ptr<CaptureControl> activeControl() const { return m_activeControl; }

    // The capture functions (public for tests and benchmarks).
    static QCoro::Task<StreamOutcome> streamingCapture(std::shared_ptr<CaptureControl> control, AudioInputProvider input,
                                                       Callbacks callbacks, CaptureLimits limits,
                                                       CancellationToken token);
    static QCoro::Task<std::optional<QString>> captureAndTranscribe(std::shared_ptr<CaptureControl> control,
                                                                    AudioInputProvider input,
                                                                    std::function<void(float)> onLevel,
                                                                    std::function<void(double)> onQuiet,
                                                                    CaptureLimits limits, CancellationToken token);

signals:
    void isListeningChanged();
    void partialTranscriptChanged();
    void audioLevelChanged();
    void quietSecondsChanged();
    void finishCountdownChanged();

private:
    static QCoro::Task<std::optional<QString>> runCapture(std::shared_ptr<CaptureControl> control, AudioInputProvider input,
                                                          Callbacks callbacks, CaptureLimits limits, CancellationToken token);
    void setListening(bool value);
    void setPartial(const QString &value);
    void setLevel(float value);
    void setQuiet(double value);
    void setCountdown(std::optional<double> value);

    AudioInputProvider m_input;
    CaptureLimits m_limits;
    bool m_isListening = false;
    QString m_partialTranscript;
    float m_audioLevel = 0;
    double m_quietSeconds = 0;
    std::optional<double> m_finishCountdown;
    std::optional<QUuid> m_activeCaptureID;
    std::shared_ptr<CaptureControl> m_activeControl;
    std::optional<CancellationToken> m_activeCaptureTask;
};

} // namespace quimo
