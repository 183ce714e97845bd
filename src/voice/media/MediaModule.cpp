#include "MediaEntry.h"

#include <QAudioDevice>
#include <QAudioSource>
#include <QIODevice>
#include <QMediaDevices>
#include <QSoundEffect>
#include <QUrl>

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
        if (format.channelCount() <= 0)
            return std::unexpected(QStringLiteral("no input channels"));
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
        QObject::connect(m_io, &QIODevice::readyRead, m_io, [this] { read(); });
        return {};
    }

    void stop() override
    {
        if (m_source) {
            m_source->stop();
            m_source.reset();
        }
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
            const auto frames = bytes.size() / qsizetype(sizeof(float) * channels);
            if (frames > 0 && m_sink)
                m_sink(reinterpret_cast<const float *>(bytes.constData()), frames);
            return;
        }
        const auto samples = bytes.size() / 2;
        m_floats.resize(size_t(samples));
        const auto *in = reinterpret_cast<const qint16 *>(bytes.constData());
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

class SoundEffectPlayer final : public SoundPlayer
{
public:
    explicit SoundEffectPlayer(const QString &path) { m_effect.setSource(QUrl(QStringLiteral("qrc") + path)); }
    void setVolume(double volume) override { m_effect.setVolume(float(volume)); }
    void play() override { m_effect.play(); }
    bool isPlaying() const override { return m_effect.isPlaying() || m_effect.status() == QSoundEffect::Loading; }

private:
    QSoundEffect m_effect;
};

bool hasDefaultInput() { return !QMediaDevices::defaultAudioInput().isNull(); }
AudioInput *makeDeviceInput() { return new DeviceAudioInput; }
SoundPlayer *makeSoundPlayer(const QString *path) { return new SoundEffectPlayer(*path); }

const QuimoMediaApi kApi{kQuimoMediaApiVersion, hasDefaultInput, makeDeviceInput, makeSoundPlayer};

} // namespace

extern "C" __attribute__((visibility("default"))) const QuimoMediaApi *quimo_media_api()
{
    return &kApi;
}
