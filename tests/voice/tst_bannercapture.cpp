/*
 * Drives a voice capture on the banner from synthetic speech to its result, with a fake speech
 * service answering from a script. Each test puts the engine into the listening state, starts
 * captureSpoken with a check of that state, and watches the window's binding state while the event
 * loop runs. One test finishes normally and reads the instruction, the other leaves the listening
 * state and then cancels. Both skip when no speech can be made.
 */
#include "arrival/EngineTestAccess.h"
#include "SpeechFixtures.h"

#include "support/fakeservice/ServiceTestBed.h"

#include "arrival/EngineVoiceCapture.h"
#include "arrival/NotificationEngine.h"

#include "files/ContentAccessEpoch.h"

#include <QCoro/QCoroTask>
#include <QSignalSpy>
#include <QTest>

using namespace quimo;
using namespace quimo::test;

namespace {

// The banner window as the views see it: only its binding state.
struct BindingWindow : BannerWindowLink {
    // The tests read the live transcript and audio level from here, since bannerState() hands this
    // object out.
    BannerBindingState state;
    void updateQueue(const QList<ArrivalQueueRow> &, const std::optional<QSet<QUuid>> &) override {}
    BannerBindingState *bannerState() override { return &state; }
};

bool listeningBanner(const NotificationEngine &engine)
{
    // The state is optional, so it is tested before it is dereferenced. With no state, the banner
    // does not count as listening.
    return engine.banner().currentState() && std::holds_alternative<BannerState::hotkeyListening>(*engine.banner().currentState());
}

} // namespace

class BannerCaptureTest : public QObject
{
    Q_OBJECT

private slots:
    // A spoken instruction on the banner: the live values reach the window's
    // binding state while the user speaks; the result carries the folder
    // names gathered meanwhile.
    void spokenInstructionDrawsTheLiveValues()
    {
        ServiceTestBed bed;
        const auto recording = spokenRecording(QStringLiteral("Please move the invoice."), 0.3, 10.0);
        if (!recording)
            QSKIP("espeak-ng is not installed");
        // The texts compared below come from these scripted events, so they do not depend on how
        // well the synthetic speech could be understood.
        bed.service->speech().afterFirstAudio = {partialEvent(QStringLiteral("please move")),
                                                 partialEvent(QStringLiteral("please move the invoice"))};
        bed.service->speech().afterAudioDone = {partialEvent(QStringLiteral("Please move the invoice."), true),
                                                QStringLiteral("{\"type\":\"transcript.done\"}")};
        NotificationEngine engine;
        BindingWindow window;
        engine.setWindow(&window);
        // This has to come before captureSpoken, whose condition asks for the listening state.
        testAccess(engine).setCurrentState(NotificationState(BannerState::hotkeyListening{}));
        SpeechManager speech(providerOf(*recording));
        EngineVoiceCapture voice(engine, speech);
        // A fixed path stands in for a scan of the real home folder. Its parts are expected below
        // as separate names in sorted order, without the "~".
        voice.setFolderScan([] { return QStringList{QStringLiteral("~/Work/Taxes")}; });
        QSignalSpy levels(&window.state, &BannerBindingState::audioLevelChanged);
        CancellationToken flow;
        auto capture = voice.captureSpoken(CaptureMode::manual, [&engine] { return listeningBanner(engine); }, flow);
        // The capture is already active before the event loop has run again, so the task starts
        // inside the call and not when it is awaited.
        QVERIFY(engine.manualCapture().active());
        QTRY_COMPARE(window.state.transcript(), QStringLiteral("please move the invoice"));
        QTRY_VERIFY(window.state.audioLevel() > 0);
        QVERIFY(!window.state.manualCapture()); // no long silence yet
        // Without this the capture would still be waiting for the speaker to finish when waitFor
        // blocks on it.
        voice.requestFinish();
        const CapturedInstruction result = QCoro::waitFor(std::move(capture));
        // The capital letter and full stop occur only in the final event, which shows that the
        // result isn't the last partial text.
        QCOMPARE(result.text.value_or(QString()), QStringLiteral("Please move the invoice."));
        QVERIFY(!result.typed);
        // Checked first because the next lines dereference it.
        QVERIFY(result.folderContext);
        QCOMPARE(result.folderContext->epoch, ContentAccessEpoch::current());
        QCOMPARE(result.folderContext->names, (QStringList{QStringLiteral("Taxes"), QStringLiteral("Work")}));
        QVERIFY(!engine.manualCapture().active());
        QVERIFY(!levels.isEmpty());
    }

    // A flow that is cancelled while the user speaks ends the capture at once
    // and gives no instruction; a banner that left the listening state stops
    // the refresh without touching the binding state again.
    void cancelledFlowEndsTheCapture()
    {
        ServiceTestBed bed;
        const auto recording = spokenRecording(QStringLiteral("Sort this one."), 0.3, 10.0);
        if (!recording)
            QSKIP("espeak-ng is not installed");
        bed.service->speech().afterFirstAudio = {partialEvent(QStringLiteral("sort this"))};
        NotificationEngine engine;
        BindingWindow window;
        engine.setWindow(&window);
        testAccess(engine).setCurrentState(NotificationState(BannerState::hotkeyListening{}));
        SpeechManager speech(providerOf(*recording));
        EngineVoiceCapture voice(engine, speech);
        voice.setFolderScan([] { return QStringList{}; });
        CancellationToken flow;
        auto capture = voice.captureSpoken(CaptureMode::automatic, [&engine] { return listeningBanner(engine); }, flow);
        QTRY_COMPARE(window.state.transcript(), QStringLiteral("sort this"));
        // The condition given to captureSpoken is false from here on, while the flow itself is not
        // yet cancelled.
        testAccess(engine).setCurrentState(NotificationState(BannerState::hotkeyProcessing{QStringLiteral("sort this"), std::nullopt}));
        // Leaves time for a refresh already under way. The spy is made only afterwards, so
        // whatever it counts in the next 200 ms is a refresh that should have stopped.
        QTest::qWait(100);
        QSignalSpy after(&window.state, &BannerBindingState::audioLevelChanged);
        QTest::qWait(200);
        QCOMPARE(after.size(), 0);
        flow.cancel();
        // The cancelled task still completes, with an empty result, so this wait returns.
        const CapturedInstruction result = QCoro::waitFor(std::move(capture));
        QVERIFY(!result.text);
        QVERIFY(!result.folderContext);
        QVERIFY(!speech.isListening());
    }
};

QTEST_GUILESS_MAIN(BannerCaptureTest)
#include "tst_bannercapture.moc"
