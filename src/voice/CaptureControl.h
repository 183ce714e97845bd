#pragma once

#include <QByteArray>
#include <QString>

#include <mutex>
#include <optional>

namespace quimo {

// The control object of one speech capture: the finish and cancel requests
// (written on the main thread, polled by the capture), the capture's mode and
// a trace ID that names the capture in timing lines.
class CaptureControl
{
public:
    // `automatic` ends the capture by itself when the speaker falls silent;
    // `manual` runs until finishing is requested or a time limit is reached.
    enum class Mode { automatic, manual };
    static QString rawValue(Mode mode);

    explicit CaptureControl(Mode mode);

    Mode mode() const { return m_mode; }
    const QString &traceID() const { return m_traceID; }

    // Asks the capture to end and deliver what it has. The first request's
    // time is kept; every request writes a "stop_pressed" timing line.
    void requestFinish();
    // Asks the capture to stop and deliver nothing.
    void cancel();

    bool finishRequested() const;
    bool cancelRequested() const;
    // Monotonic seconds at which finishing was first requested.
    std::optional<double> finishAt() const;

    // "[QuimoTiming] capture=<trace> phase=<phase> since_stop_ms=<ms>"; nothing
    // before finishing was requested.
    void logTiming(const QString &phase) const;

    // Monotonic seconds (the boot clock).
    static double uptimeSeconds();

private:
    struct State {
        bool finishRequested = false;
        bool cancelRequested = false;
        std::optional<double> finishAt;
    };
    mutable std::mutex m_lock;
    State m_state;
    const Mode m_mode;
    const QString m_traceID;
};

// The audio bytes between the capture tap and the socket sender: at most
// `maxBytes`, the oldest dropped first.
class PcmByteQueue
{
public:
    explicit PcmByteQueue(qsizetype maxBytes = 98304) : m_maxBytes(maxBytes) {}

    void append(const QByteArray &bytes);
    // Everything queued, or nothing when the queue is empty.
    std::optional<QByteArray> drain();
    qsizetype size() const;

private:
    mutable std::mutex m_lock;
    QByteArray m_bytes;
    const qsizetype m_maxBytes;
};

} // namespace quimo
