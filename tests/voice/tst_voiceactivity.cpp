/*
 * Checks the path from device audio to the decision that someone is speaking: buffers are cut into
 * blocks, each block is reduced to a level, and the detector learns the background before it looks
 * for an onset. Time is an argument of VADState::process, so the tests compute it and need no
 * clock or microphone. Several tests feed the detector invented levels; replay() instead joins the
 * stages by passing a recording through CaptureBlocks and handing each block's level to the
 * detector. Only the test with synthesised speech needs espeak-ng.
 */
#include "SpeechFixtures.h"

#include "voice/AudioBlocks.h"
#include "voice/VADState.h"

#include <QTest>

#include <cmath>
#include <numbers>

using namespace quimo;
using namespace quimo::test;

namespace {

// What the detector made of a recording replayed block by block, with the
// block times taken from the audio itself.
struct Verdict {
    std::optional<double> detectedAt;
    std::optional<double> lastVoice;
    // The first moment after detection at which the voice had been silent for
    // 1.8 s: where an automatic capture ends.
    std::optional<double> endAt;
};

// Pushes the whole recording in one call and lets the block callback run the detector. The
// callback refers to local variables and the last voice time is read right after the push, so the
// levels must be reported before push() returns.
Verdict replay(const Recording &recording, int channels = 1)
{
    VADState vad;
    Verdict verdict;
    qsizetype block = 0;
    const double blockSeconds = double(CaptureBlocks::kBlockFrames) / recording.sampleRate;
    auto blocks = CaptureBlocks::make({recording.sampleRate, channels},
                                      {.onLevel = {},
                                       .onBlockLevel =
                                           [&](float level) {
                                               // The counter is raised first, so a block is stamped
                                               // with the time of its end. At 48 kHz a block of
                                               // 1,024 frames lasts 21.3 ms, and the third one is
                                               // stamped 64 ms.
                                               const double now = double(++block) * blockSeconds;
                                               vad.process(level, now);
                                               const auto snap = vad.snapshot();
                                               if (snap.detected && !verdict.detectedAt)
                                                   verdict.detectedAt = now;
                                               // Only the first such moment is kept. Speech after a
                                               // pause renews lastVoiceTime but must not move an
                                               // end already found.
                                               if (snap.detected && !verdict.endAt && snap.lastVoiceTime &&
                                                   now - *snap.lastVoiceTime > 1.8)
                                                   verdict.endAt = now;
                                           },
                                       .onAudio = {},
                                       .onConverterError = {}});
    // push() counts frames, not floats: a stereo buffer holds two floats for each frame, so the
    // count stays the number of mono samples.
    std::vector<float> interleaved;
    for (float s : recording.samples)
        for (int c = 0; c < channels; ++c)
            interleaved.push_back(s);
    (*blocks)->push(interleaved.data(), qsizetype(recording.samples.size()));
    verdict.lastVoice = vad.snapshot().lastVoiceTime;
    return verdict;
}

} // namespace

class VoiceActivityTest : public QObject
{
    Q_OBJECT

private slots:
    void metersBlocks_data()
    {
        QTest::addColumn<float>("amplitude");
        QTest::addColumn<int>("channels");
        QTest::addColumn<double>("level");
        // The expected levels are eight times the RMS, limited to 1. A tone of amplitude 0.2 has
        // an RMS of 0.141, which gives 1.13 and is cut to 1; amplitude 0.01 gives 0.00707 × 8 =
        // 0.0566.
        QTest::newRow("loud tone is full level") << 0.2f << 1 << 1.0;
        QTest::newRow("quiet tone") << 0.01f << 1 << 0.0566;
        QTest::newRow("silence") << 0.0f << 1 << 0.0;
        QTest::newRow("first channel of two") << 0.01f << 2 << 0.0566;
    }

    void metersBlocks()
    {
        QFETCH(float, amplitude);
        QFETCH(int, channels);
        QFETCH(double, level);
        std::vector<float> samples;
        // The second channel is held at 0.9, which would drive the level to full if it were
        // counted.
        for (int i = 0; i < 1024; ++i)
            for (int c = 0; c < channels; ++c)
                samples.push_back(c == 0 ? amplitude * float(std::sin(2 * std::numbers::pi * 440.0 * i / 48000.0)) : 0.9f);
        // The block holds about 9.4 periods of the tone, not a whole number, so its RMS is
        // slightly off the ideal value and needs a tolerance.
        QVERIFY(std::abs(AudioLevel::meter(samples.data(), 1024, channels) - level) < 0.002);
    }

    void sizesConvertedBlocks()
    {
        // Frames times the rate ratio times the last argument, cut to a whole number at the end:
        // 1024 / 3 × 4 = 1365.3 gives 1365, where rounding down before multiplying would give
        // 1364. The second case comes to only 133 and is raised to the minimum of 1024.
        QCOMPARE(convertedCapacity(1024, 48000, 16000, 4), 1365);
        QCOMPARE(convertedCapacity(100, 48000, 16000, 4), 1024);
        QCOMPARE(convertedCapacity(4096, 48000, 16000, 2), 2730);
    }

    // The tap's blocks are counted at the device rate, whatever the device's
    // own buffer size, and the resampled audio is 16 kHz mono.
    void cutsDeviceBuffersIntoBlocksAndResamples()
    {
        Recording tone;
        tone.sampleRate = 48000;
        for (int i = 0; i < 48000; ++i)
            tone.samples.push_back(0.2f * float(std::sin(2 * std::numbers::pi * 440.0 * i / 48000.0)));
        int levels = 0;
        size_t out = 0;
        auto blocks = CaptureBlocks::make({48000, 2}, {.onLevel = [&](float) { ++levels; },
                                                       .onBlockLevel = {},
                                                       .onAudio = [&](std::span<const float> s) { out += s.size(); },
                                                       .onConverterError = {}});
        QVERIFY(blocks);
        std::vector<float> stereo;
        for (float s : tone.samples) {
            stereo.push_back(s);
            stereo.push_back(s);
        }
        // 480 frames do not divide 1,024 evenly, so blocks have to be put together across device
        // buffers.
        for (qsizetype at = 0; at < 48000; at += 480)
            (*blocks)->push(stereo.data() + at * 2, 480);
        // The division drops the remainder: 46 full blocks cover 47,104 frames, and the last 896
        // are not reported as a block.
        QCOMPARE(levels, 48000 / 1024);
        // 46 blocks of 1,024 frames at a third of the rate, less the converter's latency.
        QVERIFY2(out > 15000 && out <= 15702, qPrintable(QString::number(out)));
    }

    // Values are limited to ±1, multiplied by 32767 and cut towards zero. So -2 becomes -32767 and
    // not -32768, 0.5 gives 16383.5 and then 16383, and the tiny negative value becomes 0 rather
    // than -1.
    void pcmSamplesClampAndTruncate()
    {
        QByteArray bytes;
        const float samples[] = {1.5f, -2.0f, 0.5f, -0.00001f};
        appendPcm16(bytes, samples);
        QCOMPARE(bytes.size(), 8);
        auto at = [&](int i) { return qFromLittleEndian<qint16>(bytes.constData() + 2 * i); };
        QCOMPARE(at(0), qint16(32767));
        QCOMPARE(at(1), qint16(-32767));
        QCOMPARE(at(2), qint16(16383));
        QCOMPARE(at(3), qint16(0));
    }

    void calibratesThenDetectsOnset()
    {
        {
            // Start-up blocks teach nothing but the running average of all input.
            VADState loudStart;
            for (int i = 0; i < 4; ++i)
                loudStart.process(0.9f, i * 0.021);
            QCOMPARE(loudStart.state().ambientEMA, 0.0f);
            QCOMPARE(loudStart.state().calibrationFrames, 0);
            // The average takes the first level as its starting value; starting from zero, it
            // would still be below 0.9 after four blocks.
            QCOMPARE(loudStart.state().allEMA, 0.9f);
            QVERIFY(loudStart.state().calibrating);
        }
        VADState vad;
        double t = 0;
        // The step of 0.021 s is close to a 1,024-frame block at 48 kHz. After 23 such blocks,
        // about half a second, calibration must be over.
        for (int i = 0; i < 23; ++i)
            vad.process(0.01f, t += 0.021);
        QVERIFY(!vad.state().calibrating);
        QCOMPARE(vad.state().frameCount, 23);
        QVERIFY(std::abs(vad.state().ambientEMA - 0.01f) < 1e-6);
        QVERIFY(!vad.snapshot().detected);
        // Four loud blocks are not enough and the fifth decides. The frame count goes on from
        // calibration: 23 + 4 + 1 = 28.
        for (int i = 0; i < 4; ++i)
            vad.process(0.3f, t += 0.021);
        QVERIFY(!vad.snapshot().detected);
        vad.process(0.3f, t += 0.021);
        QVERIFY(vad.snapshot().detected);
        QCOMPARE(vad.state().frameCount, 28);
        QCOMPARE(*vad.snapshot().lastVoiceTime, t);
    }

    // A level of 0.5 is too loud to be taken as background. The detector then uses 0.06, so
    // someone who talks from the start does not raise the floor to the level of their own voice.
    void loudCalibrationFallsBackToDefaultFloor()
    {
        VADState vad;
        for (int i = 0; i < 23; ++i)
            vad.process(0.5f, i * 0.021);
        QCOMPARE(vad.state().ambientEMA, 0.06f);
    }

    void onsetWindowRestartsAfterPause()
    {
        VADState vad;
        double t = 0;
        for (int i = 0; i < 23; ++i)
            vad.process(0.01f, t += 0.021);
        for (int i = 0; i < 4; ++i)
            vad.process(0.3f, t += 0.021);
        // Without the gap the next loud block would be the fifth and would count as speech, as in
        // the calibration test. After 0.7 s the count starts again at 1.
        t += 0.7;
        vad.process(0.3f, t);
        QVERIFY(!vad.snapshot().detected);
        QCOMPARE(vad.state().onsetFrames, 1);
    }

    // Ten blocks are twice the five that make an onset, so the zero count shows that the level was
    // not loud enough, not that there were too few blocks.
    void levelAtThresholdIsNotLoud()
    {
        VADState vad;
        double t = 0;
        for (int i = 0; i < 23; ++i)
            vad.process(0.0f, t += 0.021);
        // Floor 0.06 after calibration: the onset threshold is then 0.14 at most.
        for (int i = 0; i < 10; ++i)
            vad.process(0.12f, t += 0.021);
        QVERIFY(!vad.snapshot().detected);
        QCOMPARE(vad.state().onsetFrames, 0);
    }

    // Recordings made with the speech synthesiser, replayed through the tap's
    // block work: where speech begins and where an automatic capture ends.
    void decidesStartAndEndOfSpeech_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("silence") << "silence";
        QTest::newRow("speech") << "speech";
        QTest::newRow("speech with a long pause") << "pause";
        QTest::newRow("steady noise") << "noise";
        QTest::newRow("speech in stereo") << "stereo";
    }

    void decidesStartAndEndOfSpeech()
    {
        QFETCH(QString, kind);
        const auto first = speak(QStringLiteral("Please move this invoice to the tax folder."));
        const auto second = speak(QStringLiteral("And rename it after the client."));
        if (!first || !second)
            QSKIP("espeak-ng is not installed");
        const int rate = first->sampleRate;
        Recording recording;
        recording.sampleRate = rate;
        const double lead = 1.0;
        if (kind == QLatin1String("silence")) {
            recording.silence(6.0, 0.002f);
            const Verdict v = replay(recording);
            QVERIFY(!v.detectedAt);
            QVERIFY(!v.lastVoice);
            return;
        }
        if (kind == QLatin1String("noise")) {
            // A steady level, however far above the faint noise of the other rows, must not be
            // taken for speech.
            recording.silence(6.0, 0.1f); // an RMS of about 0.058: level 0.46 throughout
            const Verdict v = replay(recording);
            QVERIFY(!v.detectedAt);
            return;
        }
        recording.silence(lead, 0.002f).append(*first);
        const double firstEnd = recording.seconds();
        if (kind == QLatin1String("pause")) {
            recording.silence(3.0, 0.002f).append(*second);
        }
        const double speechEnd = recording.seconds();
        // The closing quiet is longer than the 1.8 s of silence that end a capture, so an end can
        // be found inside the recording.
        recording.silence(3.0, 0.002f);
        const Verdict v = replay(recording, kind == QLatin1String("stereo") ? 2 : 1);
        QVERIFY(v.detectedAt);
        QVERIFY2(*v.detectedAt > lead && *v.detectedAt < lead + 0.8, qPrintable(QString::number(*v.detectedAt)));
        QVERIFY(v.lastVoice);
        // Speech may fade below the threshold before its last sample, hence the wide lower margin.
        // The upper one allows for a block that ends just after the speech and is stamped with its
        // end.
        QVERIFY2(*v.lastVoice > speechEnd - 0.8 && *v.lastVoice <= speechEnd + 0.1,
                 qPrintable(QStringLiteral("%1 vs %2").arg(*v.lastVoice).arg(speechEnd)));
        QVERIFY(v.endAt);
        // The pause of 3 s exceeds 1.8 s. Since replay() goes on feeding the detector, the last
        // voice lies in the second sentence while the end stays in the pause.
        if (kind == QLatin1String("pause")) {
            // An automatic capture would have ended inside the pause.
            QVERIFY2(*v.endAt > firstEnd + 1.8 - 0.8 && *v.endAt < firstEnd + 3.0,
                     qPrintable(QStringLiteral("%1 vs %2").arg(*v.endAt).arg(firstEnd)));
        } else {
            // The lower limit is the 1.8 s of silence less the 0.8 s by which the last voice may
            // precede the end of the speech.
            QVERIFY2(*v.endAt > speechEnd + 1.0 && *v.endAt < speechEnd + 2.1,
                     qPrintable(QStringLiteral("%1 vs %2").arg(*v.endAt).arg(speechEnd)));
        }
    }
};

QTEST_GUILESS_MAIN(VoiceActivityTest)
#include "tst_voiceactivity.moc"
