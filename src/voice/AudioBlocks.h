#pragma once

#include <QByteArray>
#include <QString>

#include <expected>
#include <functional>
#include <memory>
#include <span>
#include <vector>

struct SRC_STATE_tag;

namespace quimo {

// What the speech side takes from an input device: float samples at the
// device's own rate, interleaved when there are several channels.
struct AudioInputFormat {
    int sampleRate = 0;
    int channels = 0;
};

namespace AudioLevel {
// The input level of one block: RMS of the first channel times 8, at most
// 1.0 (an RMS of 0.125 or more shows as full level). 0 for an empty block.
float meter(const float *interleaved, qsizetype frames, int channels);
} // namespace AudioLevel

// Output capacity of one converted block, as the capture taps size it:
// frames × target rate ÷ input rate × factor, truncated, at least 1,024.
qsizetype convertedCapacity(qsizetype frames, double inputRate, double targetRate, int factor);

// Signed 16-bit little-endian samples of float samples, clamped to [-1, 1]
// and truncated toward zero after scaling by 32,767.
void appendPcm16(QByteArray &out, std::span<const float> samples);

// Streaming conversion of one channel to 16 kHz with libsamplerate.
class Resampler
{
public:
    static std::expected<std::unique_ptr<Resampler>, QString> make(double inputRate, double outputRate = 16000.0);
    ~Resampler();
    Resampler(const Resampler &) = delete;
    Resampler &operator=(const Resampler &) = delete;

    // Appends the converted samples of `input` to `output`; false on a converter error.
    bool process(std::span<const float> input, std::vector<float> &output, bool endOfInput = false);

private:
    Resampler(SRC_STATE_tag *state, double ratio) : m_state(state), m_ratio(ratio) {}
    SRC_STATE_tag *m_state;
    double m_ratio;
};

// The per-block work of a capture tap: the device's buffers are cut into
// blocks of 1,024 frames at the device rate; each block is metered (the
// level goes to `onLevel`, then to the voice-activity detector through
// `onBlockLevel`), mixed to one channel and resampled to 16 kHz mono for the
// capture's sink. The voice-activity calibration counts these blocks.
class CaptureBlocks
{
public:
    static constexpr qsizetype kBlockFrames = 1024;

    struct Sinks {
        std::function<void(float level)> onLevel;
        std::function<void(float level)> onBlockLevel; // the detector
        std::function<void(std::span<const float> mono16k)> onAudio;
        std::function<void()> onConverterError;
    };

    static std::expected<std::unique_ptr<CaptureBlocks>, QString> make(AudioInputFormat format, Sinks sinks);

    // Takes interleaved float frames; runs the block work for every whole block.
    void push(const float *interleaved, qsizetype frames);
    // Runs the block work for a last partial block, if any.
    void flush();

    const AudioInputFormat &format() const { return m_format; }

private:
    CaptureBlocks(AudioInputFormat format, Sinks sinks, std::unique_ptr<Resampler> resampler);
    void runBlock(const float *interleaved, qsizetype frames);

    AudioInputFormat m_format;
    Sinks m_sinks;
    std::unique_ptr<Resampler> m_resampler;
    std::vector<float> m_pending; // interleaved frames short of a whole block
    std::vector<float> m_mono;
    std::vector<float> m_out;
};

} // namespace quimo
