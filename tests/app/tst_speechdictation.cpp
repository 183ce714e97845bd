// Dictation into the chat composer over the real speech manager and the
// fake service's speech socket and clean-up: the cleaned text reaches the
// composer once, in the listening mode the user chose,
// a stopped capture's text never does, and a microphone busy with another
// capture gives nothing at once.

#include "../voice/SpeechFixtures.h"

#include "files/FilesFixture.h"

#include "app/SpeechDictation.h"
#include "core/UserDefaults.h"
#include "store/VocabularyEntry.h"
#include "support/fakeservice/ServiceTestBed.h"
#include "voice/SpeechManager.h"

#include <QFloat16>
#include <QThreadPool>
#include <QTest>

using namespace quimo;
using namespace quimo::test;

class SpeechDictationTest : public QObject
{
    Q_OBJECT

private slots:
    // The capture runs in the mode "keep listening" chooses and ends when the
    // user confirms; its transcript goes through the service's clean-up with
    // the folder names and the vocabulary, and the composer gets the cleaned
    // text, or the transcript itself when the clean-up fails. The home itself
    // is approved, as the first run may do.
    void finishedCaptureIsCleanedForTheComposer_data()
    {
        QTest::addColumn<bool>("keepListening");
        QTest::addColumn<int>("cleanupStatus");
        QTest::addColumn<QString>("result");
        QTest::newRow("cleaned, automatic capture") << false << 200 << "Find the lease in Documents";
        QTest::newRow("cleaned, kept listening") << true << 200 << "Find the lease in Documents";
        QTest::newRow("the clean-up fails: the transcript") << false << 500 << "Find the lease.";
    }

    void finishedCaptureIsCleanedForTheComposer()
    {
        QFETCH(bool, keepListening);
        QFETCH(int, cleanupStatus);
        QFETCH(QString, result);
        ServiceTestBed bed;
        auto recording = spokenInstruction(0.3, 10.0);
        if (!recording)
            QSKIP("espeak-ng is not installed");
        mkdirs(bed.home.home() + QStringLiteral("/Documents/Leases"));
        approve({QStringLiteral("~"), QStringLiteral("~/Documents")});
        UserDefaults &defaults = UserDefaults::standard();
        defaults.setValue(SpeechDictation::kKeepListeningKey, keepListening);
        defaults.setValue(VocabularyEntry::kDefaultsKey,
                          *VocabularyEntry::encodeList({VocabularyEntry{QUuid::createUuid(), QStringLiteral("Quimo"), {QStringLiteral("Kimo")}}}));
        bed.service->script(QStringLiteral("/v2/voice-cleanup"),
                            {FakeReply::json(cleanupStatus, json{{"text", "Find the lease in Documents"}})});
        bed.service->speech().afterFirstAudio = {partialEvent(QStringLiteral("find the lease"))};
        bed.service->speech().afterAudioDone = {partialEvent(QStringLiteral("Find the lease."), true),
                                                QStringLiteral("{\"type\":\"transcript.done\"}")};
        SpeechManager speech(providerOf(*recording));
        SpeechDictation dictation(speech);
        int liveChanges = 0;
        dictation.onLiveChange([&] { ++liveChanges; });
        QList<std::optional<QString>> results;
        dictation.start([&](std::optional<QString> text) { results << text; });
        QVERIFY(dictation.isListening());
        QVERIFY(speech.activeControl());
        QCOMPARE(speech.activeControl()->mode(),
                 keepListening ? CaptureControl::Mode::manual : CaptureControl::Mode::automatic);
        QTRY_COMPARE(speech.partialTranscript(), QStringLiteral("find the lease"));
        // The display follows the microphone while the user speaks.
        QTRY_VERIFY(liveChanges > 0 && dictation.level() > 0);
        // The folder names are gathered on the pool while the user speaks;
        // they are there once that work is done.
        QVERIFY(QThreadPool::globalInstance()->waitForDone(60000));
        dictation.finish();
        QTRY_COMPARE(results.size(), 1);
        QCOMPARE(results.first(), std::optional<QString>(result));
        QVERIFY(!dictation.isListening());

        const QList<RecordedRequest> cleanups = bed.service->requests(QStringLiteral("/v2/voice-cleanup"));
        QVERIFY(!cleanups.isEmpty());
        const json body = json::parse(cleanups.first().body.toStdString());
        QCOMPARE(QString::fromStdString(body["rawTranscript"].get<std::string>()), QStringLiteral("Find the lease."));
        QCOMPARE(body["vocabulary"].dump(), std::string(R"([{"target":"Quimo","variants":["Kimo"]}])"));
        // The folders under the approved ones, home-relative: never the home
        // itself nor the folders that hold it.
        QCOMPARE(body["folderNames"].dump(), std::string(R"(["Documents","Leases"])"));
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
