// Dictation into the chat composer over the real speech manager and the
// fake service's speech socket: the final text reaches the composer once,
// a stopped capture's text never does, and a microphone busy with another
// capture gives nothing at once.

#include "../voice/SpeechFixtures.h"

#include "app/SpeechDictation.h"
#include "support/fakeservice/ServiceTestBed.h"
#include "voice/SpeechManager.h"

#include <QFloat16>
#include <QTest>

using namespace quimo;
using namespace quimo::test;

class SpeechDictationTest : public QObject
{
    Q_OBJECT

private slots:
    void finishedCaptureFillsTheComposer()
    {
        ServiceTestBed bed;
        auto recording = spokenInstruction(0.3, 10.0);
        if (!recording)
            QSKIP("espeak-ng is not installed");
        bed.service->speech().afterFirstAudio = {partialEvent(QStringLiteral("find the lease"))};
        bed.service->speech().afterAudioDone = {partialEvent(QStringLiteral("Find the lease."), true),
                                                QStringLiteral("{\"type\":\"transcript.done\"}")};
        SpeechManager speech(providerOf(*recording));
        SpeechDictation dictation(speech);
        QList<std::optional<QString>> results;
        dictation.start([&](std::optional<QString> text) { results << text; });
        QVERIFY(dictation.isListening());
        QTRY_COMPARE(speech.partialTranscript(), QStringLiteral("find the lease"));
        dictation.finish();
        QTRY_COMPARE(results.size(), 1);
        QCOMPARE(results.first(), std::optional<QString>(QStringLiteral("Find the lease.")));
        QVERIFY(!dictation.isListening());
    }

    void stoppedCaptureGivesNothing()
    {
        ServiceTestBed bed;
        auto recording = spokenInstruction();
        if (!recording)
            QSKIP("espeak-ng is not installed");
        bed.service->speech().afterFirstAudio = {partialEvent(QStringLiteral("sort this"))};
        SpeechManager speech(providerOf(*recording));
        int calls = 0;
        {
            SpeechDictation dictation(speech);
            dictation.start([&](std::optional<QString>) { ++calls; });
            QTRY_COMPARE(speech.partialTranscript(), QStringLiteral("sort this"));
            dictation.stop();
            QVERIFY(!dictation.isListening());
            QVERIFY(!speech.isListening());
        }
        QTest::qWait(300);
        QCOMPARE(calls, 0);
    }

    void busyMicrophoneGivesNothingAtOnce()
    {
        ServiceTestBed bed;
        auto recording = spokenInstruction();
        if (!recording)
            QSKIP("espeak-ng is not installed");
        SpeechManager speech(providerOf(*recording));
        auto other = speech.startListening(CaptureControl::Mode::automatic); // the banner's capture
        QVERIFY(speech.isListening());
        SpeechDictation dictation(speech);
        QList<std::optional<QString>> results;
        dictation.start([&](std::optional<QString> text) { results << text; });
        QCOMPARE(results, (QList<std::optional<QString>>{std::nullopt}));
        QVERIFY(!dictation.isListening());
        speech.stopListening();
        QCoro::waitFor(std::move(other));
    }
};

QTEST_GUILESS_MAIN(SpeechDictationTest)
#include "tst_speechdictation.moc"
