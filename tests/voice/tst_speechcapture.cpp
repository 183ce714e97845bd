/*
 * Drives SpeechManager from a synthesised recording, against a fake speech service, and checks
 * both ways in which audio becomes text: streamed over a socket, or uploaded whole to /v2/stt.
 * Each test scripts the service's answers before it starts a capture, because the capture's task
 * begins to talk to the service at once. The returned text, the state of the manager and what the
 * service received are then compared. The tests skip themselves where espeak-ng is absent.
 */
#include "SpeechFixtures.h"

#include "support/LogCapture.h"
#include "support/fakeservice/ServiceTestBed.h"

#include "voice/SpeechManager.h"
#include "voice/TempWavFile.h"

#include "core/AppPaths.h"
#include "core/UserDefaults.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QSignalSpy>
#include <QTest>

#include <sys/stat.h>

using namespace quimo;
using namespace quimo::test;

class SpeechCaptureTest : public QObject
{
    Q_OBJECT

private slots:
    void streamsPartialsThenTheFinalText()
    {
        ServiceTestBed bed;
        auto recording = spokenInstruction(0.3, 10.0);
        if (!recording)
            QSKIP("espeak-ng is not installed");
        bed.service->speech().afterFirstAudio = {partialEvent(QStringLiteral("please move")),
                                                 partialEvent(QStringLiteral("please move the invoice"))};
        // The final wording differs from the last partial in its capital and full stop, so the
        // comparisons below can tell which of the two was returned.
        bed.service->speech().afterAudioDone = {partialEvent(QStringLiteral("Please move the invoice."), true),
                                                QStringLiteral("{\"type\":\"transcript.done\"}")};
        SpeechManager speech(providerOf(*recording, 2));
        QSignalSpy partials(&speech, &SpeechManager::partialTranscriptChanged);
        auto capture = speech.startListening(CaptureControl::Mode::manual);
        QVERIFY(speech.isListening());
        // The QTRY macros run the event loop while they wait, which lets the capture and the fake
        // service advance; a plain comparison here would read the state too early.
        QTRY_COMPARE(speech.partialTranscript(), QStringLiteral("please move the invoice"));
        QTRY_VERIFY(speech.audioLevel() > 0);
        speech.requestFinish();
        const auto text = QCoro::waitFor(std::move(capture));
        QCOMPARE(text.value_or(QString()), QStringLiteral("Please move the invoice."));
        QCOMPARE(speech.partialTranscript(), QStringLiteral("Please move the invoice."));
        QVERIFY(!speech.isListening());
        QCOMPARE(speech.audioLevel(), 0.0f);
        QVERIFY(bed.service->speechAudioBytes() > 0);
        // A 16-bit sample takes two bytes, so an odd total would mean that a sample had been
        // split.
        QCOMPARE(bed.service->speechAudioBytes() % 2, 0);
        QCOMPARE(bed.service->speechTextMessages(), QStringList{QStringLiteral("{\"type\":\"audio.done\"}")});
        // A stream that delivered its text needs no upload; a request here would mean the same
        // speech was transcribed twice.
        QCOMPARE(bed.service->requestCount(QStringLiteral("/v2/stt")), 0);
    }

    void aCancelledStreamReturnsNoText()
    {
        ServiceTestBed bed;
        auto recording = spokenInstruction();
        if (!recording)
            QSKIP("espeak-ng is not installed");
        bed.service->speech().afterFirstAudio = {partialEvent(QStringLiteral("sort this"))};
        SpeechManager speech(providerOf(*recording));
        auto capture = speech.startListening(CaptureControl::Mode::automatic);
        QTRY_COMPARE(speech.partialTranscript(), QStringLiteral("sort this"));
        // Listening ends at once, before the task is awaited. The task then yields an empty
        // optional, while the last partial text stays readable.
        speech.stopListening();
        QVERIFY(!speech.isListening());
        QVERIFY(!QCoro::waitFor(std::move(capture)));
        QCOMPARE(speech.partialTranscript(), QStringLiteral("sort this"));
        // The end-of-audio message belongs to a finished stream only, so a cancelled one sends no
        // text message.
        QVERIFY(bed.service->speechTextMessages().isEmpty());
    }

    // When the socket cannot be used before listening starts, the recording
    // is uploaded whole; the WAVE file never outlives the capture.
    void fallsBackToTheRecordedUpload_data()
    {
        QTest::addColumn<QString>("ready");
        QTest::newRow("error event first") << "{\"type\":\"error\",\"message\":\"busy\"}";
        QTest::newRow("no ready message in time") << "";
    }

    void fallsBackToTheRecordedUpload()
    {
        QFETCH(QString, ready);
        ServiceTestBed bed;
        LogCapture log;
        auto recording = spokenInstruction();
        if (!recording)
            QSKIP("espeak-ng is not installed");
        bed.service->speech().readyMessage = ready;
        // The padding around the text shows that the answer is trimmed before it is returned.
        bed.service->script(QStringLiteral("/v2/stt"),
                            {FakeReply::json(200, json{{"text", "  move it to taxes \n"}, {"language", "en"}})});
        SpeechManager speech(providerOf(*recording));
        CaptureLimits limits;
        // Bounds the wait in the row whose ready message does not come, so the fallback starts
        // after half a second.
        limits.readyTimeout = 0.5;
        speech.setLimits(limits);
        const auto text = QCoro::waitFor(speech.startListening(CaptureControl::Mode::automatic));
        QCOMPARE(text.value_or(QString()), QStringLiteral("move it to taxes"));
        QVERIFY(log.contains(QStringLiteral("streaming unavailable — falling back to batch")));
        QVERIFY(log.contains(QStringLiteral("silence timeout")));
        const auto uploads = bed.service->requests(QStringLiteral("/v2/stt"));
        QCOMPARE(uploads.size(), 1);
        QCOMPARE(uploads.first().header("X-Quimo-Action-Type"), QByteArray("voice"));
        const auto wav = uploadedRecording(uploads.first().body);
        QVERIFY(wav);
        QCOMPARE(wav->sampleRate, 16000);
        // Automatic mode stops on silence, so the upload must be shorter than its source, yet long
        // enough to hold the speech.
        QVERIFY(wav->seconds() > 1.0 && wav->seconds() < recording->seconds());
        QVERIFY(recordingsLeft().isEmpty());
    }
};

// Runs the tests under an application object without a GUI. The moc include has to follow the
// class, because a Q_OBJECT class defined in a .cpp file gets its meta-object code that way.
QTEST_GUILESS_MAIN(SpeechCaptureTest)
#include "tst_speechcapture.moc"
