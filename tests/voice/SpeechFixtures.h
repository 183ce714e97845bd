/*
 * Makes spoken recordings for the voice tests and plays them into the capture as if from a
 * microphone. Text goes through espeak-ng into a WAVE file, readWav turns that into a Recording,
 * and near-silence is put around it. providerOf then wraps the recording in a FileAudioInput,
 * whose timer hands buffers to the capture's sink. Steps that can fail return an empty optional,
 * so a test can skip itself when speech can't be made.
 */
#pragma once

#include "voice/AudioInput.h"

#include "core/AppPaths.h"

#include <QDir>

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QtEndian>

#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

namespace quimo::test {

// Mono float audio at one rate.
struct Recording {
    int sampleRate = 22050;
    std::vector<float> samples;

    double seconds() const { return double(samples.size()) / sampleRate; }
    // Adds int(s * sampleRate) samples, so 0.5 s at 22050 adds 11025. Set sampleRate before
    // calling this. The fixed seed makes the noise the same on each run, and zero noise gives
    // exact zeros.
    Recording &silence(double s, float noise = 0.0f, unsigned seed = 1)
    {
        std::mt19937 rng(seed);
        std::uniform_real_distribution<float> d(-noise, noise);
        for (int i = 0; i < int(s * sampleRate); ++i)
            samples.push_back(noise > 0 ? d(rng) : 0.0f);
        return *this;
    }
    // Samples are copied without resampling, so both recordings must have the same rate.
    Recording &append(const Recording &other)
    {
        samples.insert(samples.end(), other.samples.begin(), other.samples.end());
        return *this;
    }
};

// The samples of a 16-bit PCM WAVE file (first channel), nothing when it is not one.
inline std::optional<Recording> readWav(const QByteArray &bytes)
{
    if (bytes.size() < 12 || !bytes.startsWith("RIFF") || bytes.mid(8, 4) != "WAVE")
        return std::nullopt;
    Recording out;
    // These values stand if no "fmt " chunk comes before the data.
    int channels = 1, bits = 16;
    qsizetype at = 12;
    while (at + 8 <= bytes.size()) {
        const QByteArray id = bytes.mid(at, 4);
        const auto size = qsizetype(qFromLittleEndian<quint32>(bytes.constData() + at + 4));
        const char *body = bytes.constData() + at + 8;
        if (id == "fmt ") {
            channels = qFromLittleEndian<quint16>(body + 2);
            out.sampleRate = int(qFromLittleEndian<quint32>(body + 4));
            bits = qFromLittleEndian<quint16>(body + 14);
        } else if (id == "data") {
            if (bits != 16 || channels < 1)
                return std::nullopt;
            // The declared size can be larger than what the bytes hold, so the smaller of the two
            // limits the reading.
            const qsizetype avail = std::min(size, bytes.size() - at - 8);
            // One step is a whole frame: 4 bytes for stereo, of which the first 2 are read. An
            // incomplete last frame is dropped. Dividing by 32768 maps -32768 to -1.0 and 16384 to
            // 0.5.
            for (qsizetype i = 0; i + 2 * channels <= avail; i += 2 * channels)
                out.samples.push_back(float(qFromLittleEndian<qint16>(body + i)) / 32768.0f);
            return out;
        }
        // Chunks are padded to an even length. A chunk of 5 bytes moves on by 8 + 5 + 1 = 14.
        at += 8 + size + (size & 1);
    }
    return std::nullopt;
}

// Speech made with espeak-ng, or nothing when the program is missing.
inline std::optional<Recording> speak(const QString &text)
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("espeak-ng"));
    if (program.isEmpty())
        return std::nullopt;
    // The folder is deleted on return, so the file has to be read completely before that.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("speech.wav"));
    QProcess process;
    process.start(program, {QStringLiteral("-w"), path, QStringLiteral("-s"), QStringLiteral("160"), text});
    // This also fails when the program could not be started or needs more than 15 seconds.
    if (!process.waitForFinished(15000) || process.exitCode() != 0)
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return readWav(file.readAll());
}

// Spoken text between stretches of near-silence.
inline std::optional<Recording> spokenRecording(const QString &text, double lead, double tail)
{
    const auto speech = speak(text);
    if (!speech)
        return std::nullopt;
    Recording r;
    // The rate comes first because silence() works out its sample count from it.
    r.sampleRate = speech->sampleRate;
    r.silence(lead, 0.002f).append(*speech).silence(tail, 0.002f);
    return r;
}

// One transcript event of the speech socket.
inline QString partialEvent(const QString &text, bool final = false)
{
    // The text goes into the JSON as it is, so pass none that needs escaping, such as quotes or
    // backslashes.
    return QStringLiteral("{\"type\":\"transcript.partial\",\"text\":\"%1\",\"speech_final\":%2}")
        .arg(text, final ? QStringLiteral("true") : QStringLiteral("false"));
}

// Test-only audio input: plays a recording into the capture at real-time
// pace (or faster), in device-sized buffers, then silence, like a microphone
// that stays open.
class FileAudioInput final : public AudioInput
{
public:
    FileAudioInput(Recording recording, int channels = 1, double speed = 1.0, int bufferFrames = 480)
        : m_recording(std::move(recording)), m_channels(channels), m_speed(speed), m_bufferFrames(bufferFrames)
    {
    }

    std::expected<AudioInputFormat, QString> open() override
    {
        return AudioInputFormat{m_recording.sampleRate, m_channels};
    }
    std::expected<void, QString> start(Sink sink) override
    {
        m_sink = std::move(sink);
        m_timer = std::make_unique<QTimer>();
        // The time one buffer lasts, cut to whole milliseconds: 480 frames at 22050 give 21 ms, or
        // 10 ms at double speed. The lower limit of 1 keeps the interval from becoming zero. The
        // timer needs a running event loop in the thread that calls start().
        const int periodMs = std::max(1, int(1000.0 * m_bufferFrames / m_recording.sampleRate / m_speed));
        m_timer->setInterval(periodMs);
        QObject::connect(m_timer.get(), &QTimer::timeout, [this] { deliver(); });
        m_timer->start();
        return {};
    }
    // Destroying the timer ends delivery. The position is kept, so a later start() goes on from
    // there and not from the beginning.
    void stop() override { m_timer.reset(); }

private:
    void deliver()
    {
        // Channels are interleaved, each carrying the same sample. The sink gets the number of
        // frames, not of floats.
        std::vector<float> buffer(size_t(m_bufferFrames * m_channels));
        for (int i = 0; i < m_bufferFrames; ++i) {
            const float v = m_position < m_recording.samples.size() ? m_recording.samples[m_position] : 0.0f;
            ++m_position;
            for (int c = 0; c < m_channels; ++c)
                buffer[size_t(i * m_channels + c)] = v;
        }
        if (m_sink)
            m_sink(buffer.data(), m_bufferFrames);
    }

    Recording m_recording;
    int m_channels;
    double m_speed;
    int m_bufferFrames;
    size_t m_position = 0;
    Sink m_sink;
    std::unique_ptr<QTimer> m_timer;
};

inline AudioInputProvider providerOf(Recording recording, int channels = 1)
{
    // Each input made here has its own copy of the recording and plays it from the start.
    return AudioInputProvider{[] { return true; },
                              [recording, channels] { return std::make_unique<FileAudioInput>(recording, channels); }};
}


// The recordings the fallback capture left in the private runtime folder.
inline QStringList recordingsLeft()
{
    return QDir(*AppPaths::runtimeDir()).entryList({QStringLiteral("quimo-stt-*")}, QDir::Files | QDir::Hidden);
}

// A short spoken instruction between stretches of near-silence.
inline std::optional<Recording> spokenInstruction(double lead = 0.5, double tail = 4.0)
{
    return spokenRecording(QStringLiteral("Move it to taxes."), lead, tail);
}

// The WAVE file inside a recorded upload's multipart body.
inline std::optional<Recording> uploadedRecording(const QByteArray &body)
{
    const qsizetype at = body.indexOf("RIFF");
    if (at < 0)
        return std::nullopt;
    // The rest of the body, closing boundary included, is passed on. The size in the data chunk
    // keeps readWav from taking that boundary for sound.
    return readWav(body.mid(at));
}

} // namespace quimo::test
