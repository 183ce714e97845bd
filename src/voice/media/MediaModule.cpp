/*
 * This side of the door captures from the default microphone and plays short cues, and hands out
 * both through a table of functions. For capture, open() settles the device and format, start()
 * uses them, and each readyRead then passes interleaved float frames to the sink until stop(). For
 * cues, the file is parsed once at construction, and each play() builds a new output over the
 * samples in memory.
 */
#include "MediaEntry.h"

#include <QAudioDevice>
#include <QAudioSink>
#include <QAudioSource>
#include <QBuffer>
#include <QFile>
#include <QIODevice>
#include <QMediaDevices>
#include <QtEndian>

#include <optional>
#include <vector>

namespace {

using namespace quimo;

// The default microphone through QAudioSource, read on the thread that
// opened it. Float samples when the device offers them, otherwise 16-bit
// samples converted here.
class DeviceAudioInput final : public AudioInput
{
public:
    std::expected<AudioInputFormat, QString> open() override
    {
        m_device = QMediaDevices::defaultAudioInput();
        if (m_device.isNull())
            return std::unexpected(QStringLiteral("no input device"));
        QAudioFormat format = m_device.preferredFormat();
        // read() divides by the channel count, so zero has to be refused here.
        if (format.channelCount() <= 0)
            return std::unexpected(QStringLiteral("no input channels"));
        // Only the sample type is changed; the device's preferred rate and channel count are kept
        // and reported to the caller.
        QAudioFormat floats = format;
        floats.setSampleFormat(QAudioFormat::Float);
        if (m_device.isFormatSupported(floats)) {
            format = floats;
        } else {
            QAudioFormat ints = format;
            ints.setSampleFormat(QAudioFormat::Int16);
            if (!m_device.isFormatSupported(ints))
                return std::unexpected(QStringLiteral("no usable sample format"));
            format = ints;
        }
        m_format = format;
        return AudioInputFormat{format.sampleRate(), format.channelCount()};
    }

    std::expected<void, QString> start(Sink sink) override
    {
        m_sink = std::move(sink);
        m_source = std::make_unique<QAudioSource>(m_device, m_format);
        m_io = m_source->start();
        if (!m_io || m_source->error() != QAudio::NoError) {
            m_source.reset();
            return std::unexpected(QStringLiteral("the input device does not start"));
        }
        // With m_io as the context object the connection ends when that device is destroyed.
        QObject::connect(m_io, &QIODevice::readyRead, m_io, [this] { read(); });
        return {};
    }

    void stop() override
    {
        if (m_source) {
            m_source->stop();
            m_source.reset();
        }
        // The device returned by start() belongs to the source, so the pointer must not outlive
        // it; read() tests for null.
        m_io = nullptr;
    }

    ~DeviceAudioInput() override { stop(); }

private:
    void read()
    {
        if (!m_io)
            return;
        const QByteArray bytes = m_io->readAll();
        const int channels = m_format.channelCount();
        if (m_format.sampleFormat() == QAudioFormat::Float) {
            // The sink is given frames, not samples: 4096 bytes of stereo floats are 512 frames.
            // The pointer is good only during the call, since the bytes are local.
            const auto frames = bytes.size() / qsizetype(sizeof(float) * channels);
            if (frames > 0 && m_sink)
                m_sink(reinterpret_cast<const float *>(bytes.constData()), frames);
            return;
        }
        const auto samples = bytes.size() / 2;
        m_floats.resize(size_t(samples));
        const auto *in = reinterpret_cast<const qint16 *>(bytes.constData());
        // Dividing by 32768 maps -32768 to -1.0 and keeps 32767 just below 1.0. The buffer is a
        // member so that its storage is reused between reads.
        for (qsizetype i = 0; i < samples; ++i)
            m_floats[size_t(i)] = float(in[i]) / 32768.0f;
        if (samples / channels > 0 && m_sink)
            m_sink(m_floats.data(), samples / channels);
    }

    QAudioDevice m_device;
    QAudioFormat m_format;
    std::unique_ptr<QAudioSource> m_source;
    QIODevice *m_io = nullptr;
    Sink m_sink;
    std::vector<float> m_floats;
};

// A 16-bit PCM WAVE file's format and samples; nothing when it is not one.
struct Pcm {
    QAudioFormat format;
    QByteArray samples;
};
std::optional<Pcm> readPcm(const QByteArray &bytes)
{
    if (bytes.size() < 12 || !bytes.startsWith("RIFF") || bytes.mid(8, 4) != "WAVE")
        return std::nullopt;
    Pcm pcm;
    for (qsizetype at = 12; at + 8 <= bytes.size();) {
        const QByteArray id = bytes.mid(at, 4);
        const qsizetype size = qFromLittleEndian<quint32>(bytes.constData() + at + 4);
        const qsizetype body = at + 8;
        // A chunk that claims more than the remaining bytes makes the whole file invalid, so the
        // reads below stay inside the buffer.
        if (size > bytes.size() - body)
            return std::nullopt;
        const char *chunk = bytes.constData() + body;
        if (id == "fmt ") {
            // The size is tested first because the bit depth is read at offsets 14 and 15 of the
            // chunk. Format tag 1 is plain PCM.
            if (size < 16 || qFromLittleEndian<quint16>(chunk) != 1 || qFromLittleEndian<quint16>(chunk + 14) != 16)
                return std::nullopt;
            pcm.format.setChannelCount(qFromLittleEndian<quint16>(chunk + 2));
            pcm.format.setSampleRate(int(qFromLittleEndian<quint32>(chunk + 4)));
            pcm.format.setSampleFormat(QAudioFormat::Int16);
        } else if (id == "data") {
            pcm.samples = bytes.mid(body, size);
        }
        // Chunks are padded to an even length: a 5-byte body is followed by one pad byte. Unknown
        // chunks are stepped over in the same way.
        at = body + size + (size & 1);
    }
    // Without a usable "fmt " chunk the format stays invalid, so a file with samples alone is
    // refused too.
    if (!pcm.format.isValid() || pcm.samples.isEmpty())
        return std::nullopt;
    return pcm;
}

// A bundled cue, read once and handed from memory to the default output on
// each play. Not QSoundEffect: it loads every sound through a cache thread of
// its own, and a sound asked for just before the program ends is still
// loading there while the program's statics go, which takes the program down.
class CuePlayer final : public SoundPlayer
{
public:
    explicit CuePlayer(const QString &path)
    {
        QFile file(path);
        // A file that cannot be opened or parsed leaves the format invalid, and play() then does
        // nothing.
        if (auto pcm = file.open(QIODevice::ReadOnly) ? readPcm(file.readAll()) : std::nullopt) {
            m_format = pcm->format;
            m_samples.setData(pcm->samples);
        }
    }
    ~CuePlayer() override
    {
        if (m_sink)
            m_sink->stop();
    }
    void setVolume(double volume) override
    {
        // Remembered as well as applied, because each play() makes a new sink that needs the
        // volume again.
        m_volume = volume;
        if (m_sink)
            m_sink->setVolume(volume);
    }
    void play() override
    {
        const QAudioDevice output = QMediaDevices::defaultAudioOutput();
        if (!m_format.isValid() || output.isNull())
            return;
        // A new sink follows a change of the default output. The assignment destroys the old sink
        // first, which ends a cue still playing before its buffer is closed below.
        m_sink = std::make_unique<QAudioSink>(output, m_format);
        m_sink->setVolume(m_volume);
        // Closing and reopening puts the read position back at the start.
        m_samples.close();
        m_samples.open(QIODevice::ReadOnly);
        m_sink->start(&m_samples);
    }
    bool isPlaying() const override
    {
        // The sink goes idle once the samples run out, which counts as not playing.
        return m_sink && (m_sink->state() == QAudio::ActiveState || m_sink->state() == QAudio::SuspendedState);
    }

private:
    QAudioFormat m_format;
    QBuffer m_samples; // read by the sink: it goes after the sink
    double m_volume = 1.0;
    std::unique_ptr<QAudioSink> m_sink;
};

bool hasDefaultInput() { return !QMediaDevices::defaultAudioInput().isNull(); }
AudioInput *makeDeviceInput() { return new DeviceAudioInput; }
SoundPlayer *makeSoundPlayer(const QString *path) { return new CuePlayer(*path); }

// Filled by position, so the order must follow the fields of QuimoMediaApi.
const QuimoMediaApi kApi{kQuimoMediaApiVersion, hasDefaultInput, makeDeviceInput, makeSoundPlayer};

} // namespace

// C linkage keeps the symbol name plain for lookup at run time, and default visibility exports it
// even where symbols are hidden by default. The table is static: the caller must not free it.
extern "C" __attribute__((visibility("default"))) const QuimoMediaApi *quimo_media_api()
{
    return &kApi;
}
