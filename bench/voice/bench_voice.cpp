// The capture tap's per-block work (level metering, voice activity,
// resampling to 16 kHz) against libsamplerate alone on the same audio, and
// the latency from the end of speech to the clean-up request.

#include "QuimoBenchMain.h"

#include "support/fakeservice/ServiceTestBed.h"

#include "voice/AudioBlocks.h"
#include "voice/SpeechManager.h"
#include "voice/VADState.h"
#include "voice/VoiceCleanup.h"

#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <samplerate.h>

#include <cmath>
#include <numbers>
#include <random>

using namespace quimo;

namespace {

// Ten seconds of a 48 kHz device: speech-like tone bursts over room noise.
std::vector<float> deviceAudio(int rate = 48000, double seconds = 10.0)
{
    // The default arguments give 480,000 mono samples; the 1.2-second call further down gives
    // 57,600.
    std::vector<float> out(size_t(rate * seconds));
    // The fixed seed makes each call yield the same noise, so both resampling benchmarks work on
    // identical audio and runs can be compared.
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> noise(-0.003f, 0.003f);
    for (size_t i = 0; i < out.size(); ++i) {
        const double t = double(i) / rate;
        // Each two-second cycle is 1.2 s of tone, then 0.8 s of noise alone. At t = 3.5 the
        // remainder is 1.5, so that sample is quiet; a clip of 1.2 s never leaves the tone.
        const bool voiced = std::fmod(t, 2.0) < 1.2;
        out[i] = noise(rng) + (voiced ? 0.25f * float(std::sin(2 * std::numbers::pi * 220.0 * t)) : 0.0f);
    }
    return out;
}

void BM_LibsamplerateAlone(benchmark::State &state)
{
    const auto audio = deviceAudio();
    // A block of 1024 frames shrinks to about 341 at one third of the rate, so the converter never
    // runs short of output room.
    std::vector<float> out(2048);
    for (auto _ : state) {
        int error = 0;
        // The converter carries filter history from block to block, so each iteration starts with
        // a new one; making and deleting it is part of the measured time.
        SRC_STATE *src = src_new(SRC_SINC_FASTEST, 1, &error);
        // Only whole blocks are converted: 468 of them, with the last 768 samples left out.
        for (size_t at = 0; at + 1024 <= audio.size(); at += 1024) {
            // Zeroing the struct leaves end_of_input at 0, which tells the converter that more
            // audio follows.
            SRC_DATA data{};
            data.data_in = audio.data() + at;
            data.input_frames = 1024;
            data.data_out = out.data();
            data.output_frames = long(out.size());
            data.src_ratio = 16000.0 / 48000.0;
            src_process(src, &data);
            benchmark::DoNotOptimize(out.data());
        }
        src_delete(src);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(audio.size()));
}
BENCHMARK(BM_LibsamplerateAlone)->Unit(benchmark::kMillisecond);

void BM_CaptureBlocks(benchmark::State &state)
{
    const auto audio = deviceAudio();
    for (auto _ : state) {
        // The callbacks below hold references to these four locals, so they are declared before
        // the blocks object and outlive it.
        VADState vad;
        double now = 0;
        size_t produced = 0;
        float lastLevel = 0;
        // Voice activity gets a clock counted in audio time, about 21.3 ms per 1024-frame block,
        // because ten seconds of audio are pushed here without waiting for real time to pass.
        auto blocks = CaptureBlocks::make({48000, 1}, {.onLevel = [&](float level) { lastLevel = level; },
                                                       .onBlockLevel = [&](float level) { vad.process(level, now += 1024.0 / 48000.0); },
                                                       .onAudio = [&](std::span<const float> s) { produced += s.size(); },
                                                       .onConverterError = {}});
        // The device's own buffers: 480 frames (10 ms).
        for (size_t at = 0; at + 480 <= audio.size(); at += 480)
            (*blocks)->push(audio.data() + at, 480);
        benchmark::DoNotOptimize(produced);
        benchmark::DoNotOptimize(lastLevel);
    }
    // The 1000 pushes of 480 frames cover the audio exactly, with no remainder.
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(audio.size()));
}
BENCHMARK(BM_CaptureBlocks)->Unit(benchmark::kMillisecond);

// A capture in automatic mode against the fake service: the sender decides
// that speech ended and sends the end of audio; the service finalizes at
// once; the caller then asks for the clean-up. Measured: from the end of
// audio to the clean-up request reaching the service.
class TonesInput final : public AudioInput
{
public:
    std::expected<AudioInputFormat, QString> open() override { return AudioInputFormat{48000, 1}; }
    std::expected<void, QString> start(Sink sink) override
    {
        // Kept because the timer calls it long after start() has returned.
        m_sink = std::move(sink);
        // All of this is tone, and it lasts 120 ticks of 10 ms. Nothing rewinds m_at, so an
        // instance plays its audio once.
        m_audio = deviceAudio(48000, 1.2);
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            std::vector<float> buffer(480, 0.0f);
            // Once the audio is used up the loop copies nothing and the buffer stays at zero, so
            // the ticks go on delivering the silence by which the sender can tell that speech
            // ended.
            for (size_t i = 0; i < 480 && m_at < m_audio.size(); ++i)
                buffer[i] = m_audio[m_at++];
            // The samples live only until this call returns.
            m_sink(buffer.data(), 480);
        });
        m_timer.start();
        return {};
    }
    void stop() override { m_timer.stop(); }

private:
    Sink m_sink;
    std::vector<float> m_audio;
    size_t m_at = 0;
    // Declared last, so it is destroyed first and cannot tick into a sink or audio that is already
    // gone.
    QTimer m_timer;
};

void BM_EndOfSpeechToCleanupRequest(benchmark::State &state)
{
    test::ServiceTestBed bed;
    bed.service->speech().afterFirstAudio = {QStringLiteral(
        "{\"type\":\"transcript.partial\",\"text\":\"move it to taxes\",\"speech_final\":false}")};
    bed.service->speech().afterAudioDone = {
        QStringLiteral("{\"type\":\"transcript.partial\",\"text\":\"Move it to taxes.\",\"speech_final\":true}"),
        QStringLiteral("{\"type\":\"transcript.done\"}")};
    bed.service->script(QStringLiteral("/v2/voice-cleanup"), {test::FakeReply::json(200, json{{"text", "Move it to Taxes"}})});
    for (auto _ : state) {
        // Invalid until the end of audio is seen, which is how a clean-up request arriving earlier
        // is ignored.
        QElapsedTimer timer;
        double latency = -1;
        auto c1 = QObject::connect(bed.service.get(), &test::FakeHostedService::speechTextReceived, [&](const QString &text) {
            if (text.contains(QLatin1String("audio.done")))
                timer.start();
        });
        auto c2 = QObject::connect(bed.service.get(), &test::FakeHostedService::requestRecorded,
                                   [&](const test::RecordedRequest &request) {
                                       if (request.path == QLatin1String("/v2/voice-cleanup") && timer.isValid())
                                           latency = double(timer.nsecsElapsed()) / 1e9;
                                   });
        SpeechManager speech(AudioInputProvider{[] { return true; }, [] { return std::make_unique<TonesInput>(); }});
        // Waiting here turns an event loop, which the input's timer needs in order to tick.
        const auto text = QCoro::waitFor(speech.startListening(CaptureControl::Mode::automatic));
        QCoro::waitFor(VoiceCleanup::clean(text.value_or(QString()), {}, {}, {}, std::nullopt));
        // Both handlers refer to this iteration's timer and latency while the service outlives
        // them; left connected, they would write to dead locals in the next iteration.
        QObject::disconnect(c1);
        QObject::disconnect(c2);
        state.SetIterationTime(latency);
    }
}
// Manual time reports only the stretch after the end of audio. The tones play at real speed, so an
// iteration takes far longer than its figure, hence just three.
BENCHMARK(BM_EndOfSpeechToCleanupRequest)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

QUIMO_BENCHMARK_MAIN()
