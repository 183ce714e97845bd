/*
 * Meters captured float audio, converts it to 16-bit bytes, and cuts device buffers into blocks
 * that are mixed to mono and resampled. CaptureBlocks::push() gathers frames until a block is
 * whole and hands it to runBlock(), which reports the level, mixes the channels, runs the
 * Resampler and passes the result to the sinks. The resampler keeps its filter state from one
 * block to the next, so blocks must arrive in stream order. flush() sends on what is left after
 * the last push().
 */
#include "AudioBlocks.h"

#include <samplerate.h>

#include <algorithm>
#include <cmath>

namespace quimo {

float AudioLevel::meter(const float *interleaved, qsizetype frames, int channels)
{
    if (!interleaved || frames <= 0 || channels <= 0)
        return 0.0f;
    double sum = 0.0;
    // Samples of one channel lie side by side; otherwise the step is the channel count, which
    // reads the first channel only. An RMS of 0.05 gives 0.4.
    if (channels == 1) {
        for (qsizetype i = 0; i < frames; ++i)
            sum += double(interleaved[i]) * double(interleaved[i]);
    } else {
        for (qsizetype i = 0; i < frames; ++i) {
            const double v = interleaved[i * channels];
            sum += v * v;
        }
    }
    const double rms = std::sqrt(sum / double(frames));
    return float(std::min(rms * 8.0, 1.0));
}

qsizetype convertedCapacity(qsizetype frames, double inputRate, double targetRate, int factor)
{
    if (inputRate <= 0)
        return 1024;
    // 4,800 frames from 48,000 to 16,000 with factor 2 give 3,200; 1,024 frames give 682, which is
    // raised to 1,024.
    const auto capacity = qsizetype(double(frames) * targetRate / inputRate * double(factor));
    return std::max<qsizetype>(capacity, 1024);
}

void appendPcm16(QByteArray &out, std::span<const float> samples)
{
    const qsizetype start = out.size();
    out.resize(start + qsizetype(samples.size()) * 2);
    char *p = out.data() + start;
    for (float s : samples) {
        const float clamped = std::clamp(s, -1.0f, 1.0f);
        // 0.5 becomes 16,383, written as the bytes FF 3F. Full scale is symmetric: -1.0 gives
        // -32,767, so -32,768 does not occur.
        const auto v = std::int16_t(clamped * 32767.0f); // truncates toward zero
        const auto u = std::uint16_t(v);
        *p++ = char(u & 0xff);
        *p++ = char(u >> 8);
    }
}

std::expected<std::unique_ptr<Resampler>, QString> Resampler::make(double inputRate, double outputRate)
{
    if (inputRate <= 0 || outputRate <= 0)
        return std::unexpected(QStringLiteral("no sample rate"));
    const double ratio = outputRate / inputRate;
    if (src_is_valid_ratio(ratio) == 0)
        return std::unexpected(QStringLiteral("unsupported sample rate %1").arg(inputRate));
    int error = 0;
    SRC_STATE *state = src_new(SRC_SINC_FASTEST, 1, &error);
    if (!state)
        return std::unexpected(QString::fromUtf8(src_strerror(error)));
    // The object owns the state from here on and its destructor frees it; copying is deleted so
    // that this happens once.
    return std::unique_ptr<Resampler>(new Resampler(state, ratio));
}

Resampler::~Resampler()
{
    src_delete(m_state);
}

bool Resampler::process(std::span<const float> input, std::vector<float> &output, bool endOfInput)
{
    const size_t before = output.size();
    size_t produced = 0;
    const float *in = input.data();
    long remaining = long(input.size());
    // A few rounds at most: each gives room for everything still unread.
    for (int round = 0; round < 8; ++round) {
        // 1,024 frames at a ratio of 1/3 get 342 + 256 places. The fixed part leaves room for
        // samples the filter still holds when no input remains.
        const size_t room = size_t(std::ceil(double(remaining) * m_ratio)) + 256;
        output.resize(before + produced + room);
        SRC_DATA data{};
        data.data_in = in;
        data.input_frames = remaining;
        // Worked out anew each round, as the resize above may have moved the buffer.
        data.data_out = output.data() + before + produced;
        data.output_frames = long(room);
        data.src_ratio = m_ratio;
        data.end_of_input = endOfInput ? 1 : 0;
        // On an error the unused room is cut off, but samples from earlier rounds stay in
        // `output`.
        if (src_process(m_state, &data) != 0) {
            output.resize(before + produced);
            return false;
        }
        produced += size_t(data.output_frames_gen);
        in += data.input_frames_used;
        remaining -= data.input_frames_used;
        // Without endOfInput, used-up input ends the work; with it, rounds go on until the
        // converter gives nothing more.
        if (remaining <= 0 && (!endOfInput || data.output_frames_gen == 0))
            break;
        if (data.input_frames_used == 0 && data.output_frames_gen == 0)
            break;
    }
    output.resize(before + produced);
    return true;
}

std::expected<std::unique_ptr<CaptureBlocks>, QString> CaptureBlocks::make(AudioInputFormat format, Sinks sinks)
{
    // push() and flush() divide by the channel count, so zero must not get past here.
    if (format.channels <= 0)
        return std::unexpected(QStringLiteral("no input channels"));
    auto resampler = Resampler::make(format.sampleRate);
    if (!resampler)
        return std::unexpected(resampler.error());
    return std::unique_ptr<CaptureBlocks>(new CaptureBlocks(format, std::move(sinks), std::move(*resampler)));
}

CaptureBlocks::CaptureBlocks(AudioInputFormat format, Sinks sinks, std::unique_ptr<Resampler> resampler)
    : m_format(format), m_sinks(std::move(sinks)), m_resampler(std::move(resampler))
{
    // m_pending holds at most one block, so push() can fill it without a new allocation.
    m_pending.reserve(size_t(kBlockFrames * format.channels));
    m_mono.reserve(size_t(kBlockFrames));
    m_out.reserve(size_t(kBlockFrames));
}

void CaptureBlocks::push(const float *interleaved, qsizetype frames)
{
    const int ch = m_format.channels;
    qsizetype offset = 0;
    if (!m_pending.empty()) {
        // With 300 frames waiting, a push of 2,000 gives 724 to complete that block, runs 1,024
        // straight from the caller's buffer and stores the last 252.
        const qsizetype have = qsizetype(m_pending.size()) / ch;
        const qsizetype take = std::min(kBlockFrames - have, frames);
        m_pending.insert(m_pending.end(), interleaved, interleaved + take * ch);
        offset = take;
        if (qsizetype(m_pending.size()) / ch < kBlockFrames)
            return;
        runBlock(m_pending.data(), kBlockFrames);
        m_pending.clear();
    }
    while (frames - offset >= kBlockFrames) {
        runBlock(interleaved + offset * ch, kBlockFrames);
        offset += kBlockFrames;
    }
    if (offset < frames)
        m_pending.insert(m_pending.end(), interleaved + offset * ch, interleaved + frames * ch);
}

void CaptureBlocks::flush()
{
    if (m_pending.empty())
        return;
    runBlock(m_pending.data(), qsizetype(m_pending.size()) / m_format.channels);
    m_pending.clear();
}

void CaptureBlocks::runBlock(const float *interleaved, qsizetype frames)
{
    const int ch = m_format.channels;
    if (frames > 0) {
        const float level = AudioLevel::meter(interleaved, frames, ch);
        if (m_sinks.onLevel)
            m_sinks.onLevel(level);
        if (m_sinks.onBlockLevel)
            m_sinks.onBlockLevel(level);
    }
    // One channel is read in place without a copy; several are averaged into m_mono, so 0.5 and
    // -0.1 give 0.2 and the mix cannot exceed the loudest channel.
    std::span<const float> mono(interleaved, size_t(frames));
    if (ch > 1) {
        m_mono.resize(size_t(frames));
        const float scale = 1.0f / float(ch);
        for (qsizetype i = 0; i < frames; ++i) {
            float sum = 0;
            for (int c = 0; c < ch; ++c)
                sum += interleaved[i * ch + c];
            m_mono[size_t(i)] = sum * scale;
        }
        mono = m_mono;
    }
    // process() appends, so the last block's samples have to go first; clearing keeps the memory
    // for reuse.
    m_out.clear();
    if (!m_resampler->process(mono, m_out)) {
        if (m_sinks.onConverterError)
            m_sinks.onConverterError();
        // The block's audio is dropped here, though its level has already been reported.
        return;
    }
    // An empty result is no error, as the filter may hold back samples until more input comes. The
    // span points into m_out, which the next block overwrites, so a sink must copy what it wants
    // to keep.
    if (!m_out.empty() && m_sinks.onAudio)
        m_sinks.onAudio(m_out);
}

} // namespace quimo
