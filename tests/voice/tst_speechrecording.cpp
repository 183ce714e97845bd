/*
 * Checks what becomes of the recording that a capture keeps on disk: how long it may grow, who may
 * read it, and when it is deleted. Some tests go through a SpeechManager object; others call
 * captureAndTranscribe directly, so that they hold the control and the token and can choose how
 * the capture ends. They wait for recordingsLeft() to show the file before they act on it, and
 * look again once the task is over. The rest covers a missing device, the loading of the audio
 * module and the WAVE header.
 */
#include "SpeechFixtures.h"

#include "support/LogCapture.h"
#include "support/fakeservice/ServiceTestBed.h"

#include "voice/SoundPlayer.h"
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

class SpeechRecordingTest : public QObject
{
    Q_OBJECT

private slots:
    // A manual recording runs until Stop, but never past the soft cap.
    void manualRecordingIsCapped()
    {
        ServiceTestBed bed;
        LogCapture log;
        const auto speech1 = speak(QStringLiteral("One two three four five six seven eight nine ten eleven twelve."));
        if (!speech1)
            QSKIP("espeak-ng is not installed");
        Recording recording;
        recording.sampleRate = speech1->sampleRate;
        // The sentence is appended twice so that the speech outlasts the two-second cap set below.
        recording.silence(0.3, 0.002f).append(*speech1).append(*speech1);
        // An error in place of the ready message rules out streaming, so the capture ends in an
        // upload whose length can be measured.
        bed.service->speech().readyMessage = QStringLiteral("{\"type\":\"error\"}");
        bed.service->script(QStringLiteral("/v2/stt"), {FakeReply::json(200, json{{"text", "one two three"}})});
        SpeechManager speech(providerOf(recording));
        CaptureLimits limits;
        limits.longestManual = 2.0;
        speech.setLimits(limits);
        // Nothing calls requestFinish() here: the capture has to end by itself, and the log line
        // below shows that the cap ended it.
        const auto text = QCoro::waitFor(speech.startListening(CaptureControl::Mode::manual));
        QCOMPARE(text.value_or(QString()), QStringLiteral("one two three"));
        QVERIFY(log.contains(QStringLiteral("max capture (2s) reached")));
        const auto wav = uploadedRecording(bed.service->requests(QStringLiteral("/v2/stt")).value(0).body);
        QVERIFY(wav);
        // The second above the cap leaves room for audio that arrives before the capture has
        // stopped.
        QVERIFY2(wav->seconds() < 3.0, qPrintable(QString::number(wav->seconds())));
        QVERIFY(recordingsLeft().isEmpty());
    }

    // While recording, the file is private to the user; a cancel or a Stop
    // before any speech deletes it and uploads nothing.
    void recordingIsPrivateAndDeletedOnEveryExit_data()
    {
        QTest::addColumn<QString>("exit");
        QTest::newRow("cancel") << "cancel";
        QTest::newRow("stop before speech") << "stop";
        QTest::newRow("upload fails") << "upload fails";
        QTest::newRow("malformed answer") << "malformed";
    }

    void recordingIsPrivateAndDeletedOnEveryExit()
    {
        QFETCH(QString, exit);
        ServiceTestBed bed;
        LogCapture log;
        // The row that stops before speech takes the longer value, so that the request arrives
        // while the recording is still quiet.
        auto recording = spokenInstruction(exit == QLatin1String("stop") ? 3.0 : 0.3);
        if (!recording)
            QSKIP("espeak-ng is not installed");
        // A 400 answer makes the upload fail. The other answer is valid JSON without a "text"
        // member, which is what the malformed row needs; the cancel and stop rows must never ask
        // for it.
        if (exit == QLatin1String("upload fails"))
            bed.service->script(QStringLiteral("/v2/stt"), {FakeReply::json(400, json::object())});
        else
            bed.service->script(QStringLiteral("/v2/stt"), {FakeReply::json(200, json{{"words", "x"}})});
        auto control = std::make_shared<CaptureControl>(CaptureControl::Mode::manual);
        CancellationToken token;
        // The capture tells how long it has been quiet since the speech, once there was speech.
        const auto heard = std::make_shared<bool>(false);
        // The callback sets the flag and never clears it, so a later report of no quiet cannot
        // undo it. Shared ownership keeps the flag valid for as long as the capture holds the
        // callback.
        auto capture = SpeechManager::captureAndTranscribe(control, providerOf(*recording), {},
                                                           [heard](double quiet) { *heard = *heard || quiet > 0; },
                                                           CaptureLimits{}, token);
        // The file has to exist before its mode can be read, and before the capture is ended;
        // otherwise the deletion check below would pass without a file ever having been there.
        QTRY_COMPARE(recordingsLeft().size(), 1);
        struct stat st {};
        const QString folder = *AppPaths::runtimeDir();
        QVERIFY(folder.startsWith(qEnvironmentVariable("XDG_RUNTIME_DIR")));
        QCOMPARE(::stat(QFile::encodeName(folder + QLatin1Char('/') + recordingsLeft().first()).constData(), &st), 0);
        // The mask keeps the permission bits with setuid, setgid and sticky, and drops the file
        // type: a regular file's 0100600 becomes 0600.
        QCOMPARE(st.st_mode & 07777, mode_t(0600));
        QCOMPARE(::stat(QFile::encodeName(folder).constData(), &st), 0);
        QCOMPARE(st.st_mode & 07777, mode_t(0700));
        if (exit == QLatin1String("cancel")) {
            token.cancel();
        } else if (exit == QLatin1String("stop")) {
            control->requestFinish();
        } else {
            // Finishing before any speech would take the path without an upload, so these two rows
            // wait until speech and then some quiet have been reported. Ten seconds replaces the
            // macro's default of five.
            QTRY_VERIFY_WITH_TIMEOUT(*heard, 10000);
            control->requestFinish();
        }
        QVERIFY(!QCoro::waitFor(std::move(capture)));
        QVERIFY(recordingsLeft().isEmpty());
        const bool uploaded = exit == QLatin1String("upload fails") || exit == QLatin1String("malformed");
        // Only the two rows that finish after speech may reach the service; this compares "at
        // least one request" with that expectation.
        QCOMPARE(bed.service->requestCount(QStringLiteral("/v2/stt")) > 0, uploaded);
        if (exit == QLatin1String("malformed"))
            QVERIFY(log.contains(QStringLiteral("malformed STT response")));
    }

    // The application quits while a capture waits (its coroutine will never
    // resume): the exit path deletes the recording at once. One a crash left
    // behind is swept at the next start; a live one is not.
    void recordingDeletedAtExitAndLeftoversSwept()
    {
        ServiceTestBed bed;
        auto recording = spokenInstruction(3.0);
        if (!recording)
            QSKIP("espeak-ng is not installed");
        auto control = std::make_shared<CaptureControl>(CaptureControl::Mode::manual);
        CancellationToken token;
        auto capture = SpeechManager::captureAndTranscribe(control, providerOf(*recording), {}, {}, CaptureLimits{}, token);
        QTRY_COMPARE(recordingsLeft().size(), 1);
        // Written with a plain QFile under the name pattern of a recording, so TempWavFile does
        // not count it among its live files. The write must return 44, the size of the header
        // alone.
        QFile crashed(*AppPaths::runtimeDir() + QStringLiteral("/quimo-stt-0A1B2C3D-LEFT-BY-A-CRASH.wav"));
        QVERIFY(crashed.open(QIODevice::WriteOnly) && crashed.write(TempWavFile::header(0)) == 44);
        crashed.close();
        QCOMPARE(recordingsLeft().size(), 2);
        // Two files are present and one is swept: the recording of the running capture has to
        // survive.
        QCOMPARE(TempWavFile::sweepLeftovers(), 1);
        QCOMPARE(recordingsLeft().size(), 1);
        // Called while the capture is still suspended, so the deletion cannot depend on the
        // coroutine being resumed.
        TempWavFile::removeAllLive();
        QVERIFY(recordingsLeft().isEmpty());
        // The capture is still ended properly, which also shows that it copes with its file having
        // been removed.
        token.cancel();
        QVERIFY(!QCoro::waitFor(std::move(capture)));
    }

    void missingDeviceIsReportedAndNothingStarts()
    {
        TempHome home;
        LogCapture log;
        // Both settings ask for voice. The startup report may log the missing device but has to
        // leave the stored choices as they are.
        UserDefaults::standard().setValue(QStringLiteral("quimo.arrival.mode"), QStringLiteral("speak"));
        UserDefaults::standard().setValue(QStringLiteral("quimo.banner.defaultInputMode"), QStringLiteral("voice"));
        SpeechManager::reportMicrophoneAtStartup(AudioInputProvider{[] { return false; }, {}});
        QVERIFY(log.contains(QStringLiteral("no input device")));
        QCOMPARE(UserDefaults::standard().stringValue(QStringLiteral("quimo.arrival.mode")), QStringLiteral("speak"));
        QCOMPARE(UserDefaults::standard().stringValue(QStringLiteral("quimo.banner.defaultInputMode")), QStringLiteral("voice"));
        // The second member, which would make the input, is left empty: the capture must give up
        // after the availability check and return no text.
        SpeechManager speech(AudioInputProvider{[] { return false; }, {}});
        QVERIFY(!QCoro::waitFor(speech.startListening(CaptureControl::Mode::automatic)));
        QVERIFY(!speech.isListening());
        QVERIFY(log.contains(QStringLiteral("no input device")));
    }

    // The microphone and the sounds are reached through a module loaded on
    // first use; whether this machine has an input device or not, it loads.
    void audioModuleLoadsOnFirstUse()
    {
        LogCapture log;
        const AudioInputProvider device = AudioInputProvider::device();
        // An input is made only where a device exists, so the test also passes on a machine
        // without a microphone; the log check applies either way.
        if (device.available())
            QVERIFY(device.make());
        QVERIFY(SoundPlayer::forFile(QStringLiteral(":/sounds/none.wav")));
        QCOMPARE(log.count(QStringLiteral("could not be loaded")), 0);
    }

    void wavHeaderDescribesSixteenKilohertzMono()
    {
        // The argument is the size of the audio in bytes. One second at 16 kHz with two bytes a
        // sample is 32,000 bytes, which has to read back as 16,000 samples.
        const QByteArray header = TempWavFile::header(32000);
        QCOMPARE(header.size(), 44);
        QByteArray file = header + QByteArray(32000, '\0');
        const auto parsed = readWav(file);
        QVERIFY(parsed);
        QCOMPARE(parsed->sampleRate, 16000);
        QCOMPARE(parsed->samples.size(), size_t(16000));
    }
};

QTEST_GUILESS_MAIN(SpeechRecordingTest)
#include "tst_speechrecording.moc"
