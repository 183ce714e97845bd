// The banner's logic without a window: which controls each state gets, the
// countdown and what pauses it, the one way out (dismissal), Stop, undo,
// retry, and the access rules of open, reveal and chat attachments. Runs over
// a real temporary home and store, the engine's own flows, a scripted agent
// and a manual clock.

#include "EngineTestAccess.h"
#include "BannerFixture.h"

#include "support/FakeDesktop.h"

#include "arrival/ArrivalOperation.h"
#include "files/FileRevealer.h"
#include "files/DragCopyCache.h"

#include <QCoro/QCoroTask>

using namespace quimo;
using namespace quimo::test;

namespace {

// Flattens the optional callbacks of a banner into names, so a test can compare a whole set in one
// step. The order is fixed by the sequence of checks below, and expected lists must follow it:
// undo, hotkeyUndo, rowUndo, stop, retry, ungroup. Callbacks such as onStash, onDismiss or onOpen
// are not listed here, so a change in those does not show up in these comparisons.
QStringList given(const BannerCallbacks &c)
{
    QStringList names;
    if (c.onUndo)
        names << QStringLiteral("undo");
    if (c.onHotkeyUndo)
        names << QStringLiteral("hotkeyUndo");
    if (c.onUndoReferencedFile)
        names << QStringLiteral("rowUndo");
    if (c.onInterrupt)
        names << QStringLiteral("stop");
    if (c.onRetry)
        names << QStringLiteral("retry");
    if (c.onUngroup)
        names << QStringLiteral("ungroup");
    return names;
}

// Builds a result in which only the executed move IDs are filled in. The callers pass fresh random
// IDs that belong to no move in the store, which is enough to decide whether undo controls appear.
// Tests that carry an undo through to the disk let the scripted agent make real moves instead.
std::shared_ptr<const ToolChatResult> resultWithReceipts(const QList<QUuid> &ids)
{
    auto result = std::make_shared<ToolChatResult>();
    result->executedMoveIDs.assign(ids.begin(), ids.end());
    return result;
}

} // namespace

// Apart from the two path tests, referencedFileLocation and shortenedPaths, each test builds its
// own BannerRig, so no engine state carries over between rows. The rig's text argument is the
// mode: with "wait" a file stops at the choice banner, with "skip" it is sorted without asking,
// and "speak" and "type" ask for an instruction first. Countdowns move only with rig.advance(),
// while flows are coroutines that need waitUntil or settleOn to run on.
class TestBannerLogic : public QObject
{
    Q_OBJECT

private slots:
    // Which result-dependent controls a state gets.
    void controlsOfAState_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<bool>("receipts");
        // An unset optional leaves the decision to the state's own default, while an explicit
        // false overrides it. The two error rows differ in nothing else, and only the unset one
        // gets a retry.
        QTest::addColumn<std::optional<bool>>("pendingRetryable");
        QTest::addColumn<bool>("stashed");
        QTest::addColumn<QStringList>("expected");
        const QStringList undos{"undo", "hotkeyUndo", "rowUndo"};
        // Receipts bring all three undo controls together. Retry does not depend on them, as the
        // next row shows, and comes last because given() checks it after the undo callbacks.
        QTest::newRow("done with receipts") << "done" << true << std::optional<bool>() << false << (undos + QStringList{"retry"});
        QTest::newRow("done without receipts") << "done" << false << std::optional<bool>() << false << QStringList{"retry"};
        QTest::newRow("error, retryable by default") << "error" << false << std::optional<bool>() << false << QStringList{"retry"};
        QTest::newRow("error marked not retryable") << "error" << false << std::optional<bool>(false) << false << QStringList();
        // The state is the same "done" as in the row above without receipts. The recorded stash
        // location alone takes the retry away.
        QTest::newRow("done after a stash") << "done" << false << std::optional<bool>() << true << QStringList();
        QTest::newRow("processing") << "processing" << false << std::optional<bool>() << false << QStringList{"stop", "retry"};
        QTest::newRow("group waiting") << "group" << false << std::optional<bool>() << false << QStringList{"retry", "ungroup"};
    }
    void controlsOfAState()
    {
        QFETCH(QString, state);
        QFETCH(bool, receipts);
        QFETCH(std::optional<bool>, pendingRetryable);
        QFETCH(bool, stashed);
        QFETCH(QStringList, expected);
        BannerRig rig;
        const DetectedFile file = rig.file(QStringLiteral("report.pdf"));
        // The file, result, stash location and retry mark are set before show(), so that the
        // controls handed to the window with the new banner are chosen from them. Setting them
        // afterwards would leave the window with the earlier choice.
        testAccess(rig.engine).setLastDetectedFile(file);
        if (receipts)
            testAccess(rig.engine).setLastSortResult(resultWithReceipts({QUuid::createUuid()}));
        if (stashed)
            testAccess(rig.engine).setLastStashURL(QUrl::fromLocalFile(rig.H("stash/report.pdf")));
        testAccess(rig.engine).setPendingErrorRetryable(pendingRetryable);
        // The two "done" texts fall through the chain below and keep this value, and so would a
        // misspelt state name in a row.
        NotificationState shown = BannerState::done{"report.pdf", "pdf", "Invoices", "Filed."};
        if (state == QLatin1String("error"))
            shown = BannerState::error{"report.pdf", "pdf", "It failed."};
        else if (state == QLatin1String("processing"))
            shown = BannerState::processing{"report.pdf", "pdf", std::nullopt};
        else if (state == QLatin1String("group"))
            shown = BannerState::groupAwaitingChoice{{"a.pdf", "b.pdf"}};
        rig.engine.show(shown);
        QCOMPARE(given(rig.bannerWindow.controls()), expected);
        QVERIFY(!rig.engine.result().pendingErrorRetryable()); // consumed by every show
    }

    // Stash answers a waiting banner's choice, and stashes the file of any
    // other banner.
    void stashControl_data()
    {
        QTest::addColumn<bool>("waiting");
        QTest::newRow("waiting for a choice") << true;
        QTest::newRow("result on screen") << false;
    }
    void stashControl()
    {
        QFETCH(bool, waiting);
        BannerRig rig(QStringLiteral("wait"));
        const DetectedFile file = rig.file(QStringLiteral("report.pdf"));
        // In the waiting case a real flow is suspended at the choice, and the control has to
        // answer it. In the other case no flow runs, the banner is shown directly, and the control
        // has to start the stash from the last detected file.
        if (waiting) {
            rig.engine.handleFileAppeared(file, true, true, false, SortRequestOrigin::backgroundArrival);
            QVERIFY(waitUntil([&] { return rig.engine.choice().waiting(); }));
        } else {
            testAccess(rig.engine).setLastDetectedFile(file);
            rig.engine.show(BannerState::done{"report.pdf", "pdf", "Invoices", "Filed."});
        }
        rig.bannerWindow.controls().onStash();
        // Exactly one stash is expected in both rows. In the waiting row this also shows that the
        // file is not stashed twice, once by the answered flow and once by the control itself.
        QVERIFY(waitUntil([&] { return rig.presenting.stashes.size() == 1; }));
        QVERIFY(!rig.engine.choice().waiting());
        QVERIFY(rig.agent.requests.isEmpty());
    }

    // Every show stops the countdown; the queue actions are installed once;
    // a control of an earlier banner no longer acts.
    void showReplacesTheBanner()
    {
        BannerRig rig;
        const DetectedFile file = rig.file(QStringLiteral("report.pdf"));
        testAccess(rig.engine).setLastDetectedFile(file);
        testAccess(rig.engine).setLastSortResult(resultWithReceipts({QUuid::createUuid()}));
        rig.engine.show(BannerState::done{"report.pdf", "pdf", "Invoices", "Filed."});
        rig.engine.scheduleAutoDismiss(6);
        // This must be a copy. The second show() gives the window new controls, and the test needs
        // the first banner's callbacks to press them afterwards.
        const BannerCallbacks first = rig.bannerWindow.controls();
        // The same file and the same kind of state still count as a new banner. Only the text
        // differs, yet the countdown is dropped and the earlier controls go dead.
        rig.engine.show(BannerState::done{"report.pdf", "pdf", "Invoices", "Filed again."});
        // Both the time left and the remembered length are cleared, along with the task. Leaving
        // either behind could let a later resume bring back the first banner's six seconds.
        QCOMPARE(rig.engine.banner().remainingDismissTime(), 0.0);
        QCOMPARE(rig.engine.banner().lastScheduledDuration(), 0.0);
        QVERIFY(!rig.engine.banner().dismissTask());
        QCOMPARE(rig.bannerWindow.queueActionInstalls, 1);
        // Both callbacks exist, since the first banner had a file and a receipt, so calling them
        // is valid. They have to notice by themselves that their banner is gone.
        first.onUndo();
        first.onRetry();
        QVERIFY(!rig.engine.undoState().isUndoInFlight());
        QCOMPARE(rig.presenting.states.size(), 0); // nothing went through the flows
        // Thirty seconds is far past the six of the first countdown, so one that had survived the
        // second show would have closed the banner by now.
        rig.advance(30);
        QVERIFY(rig.engine.banner().isVisible()); // no countdown after the second show
    }

    // A state from a flow that was cancelled or replaced never reaches the banner.
    void staleShowIsIgnored_data()
    {
        QTest::addColumn<bool>("cancelled");
        QTest::newRow("task cancelled") << true;
        QTest::newRow("operation replaced") << false;
    }
    void staleShowIsIgnored()
    {
        QFETCH(bool, cancelled);
        BannerRig rig;
        const auto operation = rig.engine.makeOperation({}, {});
        TaskHandle task;
        // This banner is shown directly and serves as the baseline. The update count and the
        // generation are read after it, so any later difference comes from the refused state.
        rig.engine.show(BannerState::processing{"report.pdf", "pdf", std::nullopt});
        const int updates = rig.bannerWindow.updates.size();
        const quint64 generation = rig.engine.banner().generation();
        // Each row breaks one condition and leaves the other intact: a cancelled task with the
        // current operation, or a live task whose operation has been replaced by a newer one.
        // Either is enough to refuse the state.
        if (cancelled)
            task.cancel();
        else
            rig.engine.makeOperation({}, {});
        // The return value tells a flow that its state was not shown. The checks after it make
        // sure that nothing happened on the side: no window update, no new generation, and the
        // processing banner still current.
        QVERIFY(!rig.engine.showFor(operation, task, BannerState::error{"report.pdf", "pdf", "late"}));
        QCOMPARE(rig.bannerWindow.updates.size(), updates);
        QCOMPARE(rig.engine.banner().generation(), generation);
        QVERIFY(isState<BannerState::processing>(rig.engine.banner().currentState()));
    }

    // The countdown's length: the base time times the banner speed, or
    // exactly the raw time.
    void countdownLength_data()
    {
        QTest::addColumn<QString>("speed");
        QTest::addColumn<double>("base");
        QTest::addColumn<bool>("raw");
        QTest::addColumn<double>("closesAfter");
        // The rows give the factors: standard is 1, quick halves (6 becomes 3) and long doubles (8
        // becomes 16). A text that is not recognised counts as standard, so 8 stays 8. The raw row
        // stores "long" but still closes after 3, not 6.
        QTest::newRow("standard") << "standard" << 6.0 << false << 6.0;
        QTest::newRow("quick") << "quick" << 6.0 << false << 3.0;
        QTest::newRow("long") << "long" << 8.0 << false << 16.0;
        QTest::newRow("unknown text") << "slow-ish" << 8.0 << false << 8.0;
        QTest::newRow("raw ignores the speed") << "long" << 3.0 << true << 3.0;
    }
    void countdownLength()
    {
        QFETCH(QString, speed);
        QFETCH(double, base);
        QFETCH(bool, raw);
        QFETCH(double, closesAfter);
        BannerRig rig;
        UserDefaults::standard().setValue(QStringLiteral("quimo.banner.dismissDuration"), speed);
        rig.engine.show(BannerState::error{"report.pdf", "pdf", "It failed."});
        if (raw) {
            // A different value, 5, is planted first. The comparison with 3 below then proves that
            // the raw call records its own length and does not keep the old one.
            testAccess(rig.engine).setLastScheduledDuration(5);
            rig.engine.scheduleAutoDismissRaw(base);
            QCOMPARE(rig.engine.banner().lastScheduledDuration(), base);
        } else {
            rig.engine.scheduleAutoDismiss(base);
        }
        // The clock stops a tenth of a second before the expected end and then goes a tenth past
        // it. For the quick row the banner must still be up at 2.9 s and gone at 3.1 s. The later
        // countdown tests use the same bracket.
        rig.advance(closesAfter - 0.1);
        QVERIFY(rig.engine.banner().isVisible());
        rig.advance(0.2);
        QVERIFY(!rig.engine.banner().isVisible());
        QCOMPARE(rig.bannerWindow.slideOuts, 1);
    }

    // Hover, a copy drag, the settings popover and an undo hold the countdown.
    void countdownBlockers_data()
    {
        QTest::addColumn<QString>("blocker");
        QTest::addColumn<double>("leftAfterRelease");
        // Six seconds are scheduled and two pass before the block, so 6 - 2 = 4 are left for hover
        // and drag. The popover row expects the full 6 again, because closing the settings
        // restarts the countdown.
        QTest::newRow("hover keeps the time left") << "hover" << 4.0;
        QTest::newRow("copy drag keeps the time left") << "drag" << 4.0;
        QTest::newRow("popover restarts in full") << "popover" << 6.0;
    }
    void countdownBlockers()
    {
        QFETCH(QString, blocker);
        QFETCH(double, leftAfterRelease);
        BannerRig rig;
        rig.engine.show(BannerState::done{"report.pdf", "pdf", "Invoices", "Filed."});
        rig.engine.scheduleAutoDismiss(6);
        rig.advance(2);
        const BannerWindowEvents &events = rig.bannerWindow.events;
        const BannerCallbacks &controls = rig.bannerWindow.controls();
        if (blocker == QLatin1String("hover"))
            events.onHoverStart();
        else if (blocker == QLatin1String("drag"))
            controls.onCopyDragChanged(true);
        else
            events.onSettingsOpened();
        // Thirty seconds under the block would end the countdown many times over. The banner
        // staying up shows that blocked time is not counted against it.
        rig.advance(30);
        QVERIFY(rig.engine.banner().isVisible());
        if (blocker == QLatin1String("hover"))
            events.onHoverEnd();
        else if (blocker == QLatin1String("drag"))
            controls.onCopyDragChanged(false);
        else
            events.onSettingsClosed();
        // Measured from the release, not from the start: hover and drag must last to 3.9 s and be
        // gone by 4.1 s, the popover to 5.9 s and 6.1 s.
        rig.advance(leftAfterRelease - 0.1);
        QVERIFY(rig.engine.banner().isVisible());
        rig.advance(0.2);
        QVERIFY(!rig.engine.banner().isVisible());
    }

    // A result scheduled while something blocks is armed, and starts in full
    // once the block ends; a pause with nothing left starts nothing.
    void armedCountdown()
    {
        BannerRig rig;
        rig.engine.show(BannerState::done{"report.pdf", "pdf", "Invoices", "Filed."});
        testAccess(rig.engine).setIsUndoInFlight(true);
        rig.engine.scheduleAutoDismiss(6);
        // An armed countdown has a length but no running task. The missing task is what separates
        // it from one that is running and merely has not ended yet.
        QVERIFY(!rig.engine.banner().dismissTask());
        rig.advance(60);
        QVERIFY(rig.engine.banner().isVisible());
        // The test access changes the flag and nothing more, so the resume has to be called by
        // hand to start the armed countdown.
        testAccess(rig.engine).setIsUndoInFlight(false);
        rig.engine.resumeAutoDismiss();
        // The countdown starts with its full six seconds despite the 60 that passed while it was
        // armed. After 5.9 of them a tenth of a second is left, and the hover freezes it there.
        rig.advance(5.9);
        QVERIFY(rig.engine.banner().isVisible());
        rig.bannerWindow.events.onHoverStart();
        rig.advance(0.1);
        // The hover has already paused the countdown, and the clock has moved on by exactly the
        // time that was left. A second pause must not take that tenth away: with nothing left, the
        // end of the hover would start nothing and the banner would stay up.
        rig.engine.pauseAutoDismiss();
        rig.bannerWindow.events.onHoverEnd();
        rig.advance(0.2);
        QVERIFY(!rig.engine.banner().isVisible());
    }

    // Closing during a copy drag ends the work at once; only the banner
    // waits, and goes no sooner than 3 s after the drag (later with more left).
    void dismissDuringCopyDrag_data()
    {
        QTest::addColumn<double>("countdown");
        QTest::addColumn<double>("closesAfterDrag");
        // The wait after the drag is the larger of the time left and 3 s: nothing left gives 3, 1
        // gives 3, and 10 gives 10. The clock does not move between scheduling and the drag, so
        // the time left is the full countdown.
        QTest::newRow("no countdown") << 0.0 << 3.0;
        QTest::newRow("little left") << 1.0 << 3.0;
        QTest::newRow("more left") << 10.0 << 10.0;
    }
    void dismissDuringCopyDrag()
    {
        QFETCH(double, countdown);
        QFETCH(double, closesAfterDrag);
        BannerRig rig(QStringLiteral("wait"));
        const DetectedFile file = rig.file(QStringLiteral("report.pdf"));
        rig.engine.handleFileAppeared(file, true, true, false, SortRequestOrigin::backgroundArrival);
        QVERIFY(waitUntil([&] { return rig.engine.choice().waiting(); }));
        if (countdown > 0)
            rig.engine.scheduleAutoDismissRaw(countdown);
        // The handle is copied before the banner is closed, because dismissal may clear the
        // engine's task slot. The copy still tells whether the task was cancelled.
        const TaskHandle task = *rig.engine.tasks().processTask();
        rig.bannerWindow.controls().onCopyDragChanged(true);
        // The drag has to be under way before Escape arrives. Without it, closing would slide the
        // banner out at once and there would be no waiting to measure.
        rig.bannerWindow.events.onEscape();
        // These checks run directly after Escape, with no clock step or event loop in between, so
        // the cancelled task, the closed choice and the cleared operation must all be the work of
        // the key press itself.
        QVERIFY(task.isCancelled());
        QVERIFY(!rig.engine.choice().waiting());
        QVERIFY(!rig.engine.tasks().notificationOperation());
        QVERIFY(rig.engine.banner().isVisible());
        rig.advance(30);
        QVERIFY(rig.engine.banner().isVisible());
        // The banner is still on screen and has not even begun to slide out. The single slide-out
        // counted at the end therefore belongs to the delayed close after the drag.
        QCOMPARE(rig.bannerWindow.slideOuts, 0);
        rig.bannerWindow.controls().onCopyDragChanged(false);
        rig.advance(closesAfterDrag - 0.1);
        QVERIFY(rig.engine.banner().isVisible());
        rig.advance(0.2);
        QVERIFY(!rig.engine.banner().isVisible());
        QCOMPARE(rig.bannerWindow.slideOuts, 1);
        QVERIFY(exists(file.path())); // nothing was sorted
    }

    // The slide-out lets the next arrival in only once it has finished; the
    // pre-flight backups and the last result outlive the banner.
    void dismissalHandsOverAfterTheSlideOut()
    {
        BannerRig rig(QStringLiteral("wait"));
        // The window keeps the completion of its slide-out in pendingSlideOut and does not run it
        // until the test calls it. This opens up the moment between hiding the banner and handing
        // over to the next file.
        rig.bannerWindow.holdSlideOut = true;
        const DetectedFile first = rig.file(QStringLiteral("first.pdf"));
        const DetectedFile second = rig.file(QStringLiteral("second.pdf"));
        rig.engine.handleFileAppeared(first, true, true, false, SortRequestOrigin::backgroundArrival);
        // The first file occupies the banner, so the second has to wait in the queue. The queue is
        // what the test watches to see when the handover takes place.
        rig.engine.enqueue({second}, std::nullopt, true, SortRequestOrigin::backgroundArrival);
        ChatFileMoveData copy;
        copy.vaultFilename = QStringLiteral("vault-name");
        // The backup and the result are planted directly, with recognisable contents, so the
        // checks after the dismissal can tell that these very objects were kept and not replaced
        // by empty ones.
        testAccess(rig.engine).setPreFlightBackups({{first.path(), copy}});
        auto result = resultWithReceipts({QUuid::createUuid()});
        testAccess(rig.engine).setLastSortResult(result);
        rig.engine.dismiss();
        // The banner already counts as not visible although its slide-out has not finished.
        // Visibility alone is therefore no sign that the next arrival may be shown.
        QVERIFY(!rig.engine.banner().isVisible());
        QCOMPARE(rig.queueNames(), QStringList{"second.pdf"}); // still waiting for the slide-out
        QCOMPARE(rig.engine.arrival().preFlightBackups().value(first.path()).vaultFilename, QStringLiteral("vault-name"));
        QCOMPARE(rig.engine.result().sort().value, result);
        // Running the held completion is the only thing that changes here, so the second file's
        // choice banner appearing now ties the handover to the end of the slide-out.
        rig.bannerWindow.pendingSlideOut();
        QVERIFY(waitUntil([&] { return rig.presenting.last().startsWith(QLatin1String("awaitingChoice second.pdf")); }));
    }

    // Closing the banner while the file is still settling ends its flow
    // without a sort.
    void dismissWhileSettling()
    {
        BannerRig rig(QStringLiteral("skip"));
        const DetectedFile file = rig.file(QStringLiteral("report.pdf"));
        // The second flag is false here, where the other tests pass true, so the flow first has to
        // wait for the file to settle. The check below makes sure it has reached that wait before
        // the banner is closed.
        rig.engine.handleFileAppeared(file, true, false, false, SortRequestOrigin::backgroundArrival);
        QVERIFY(waitUntil([&] { return rig.engine.arrival().stabilityWaiter().has_value(); }));
        const TaskHandle task = *rig.engine.tasks().processTask();
        rig.bannerWindow.controls().onDismiss();
        QVERIFY(task.isCancelled());
        // Cancelling only asks the flow to stop. The test waits for its real end, since otherwise
        // the check for agent requests could pass simply because the flow had not got that far.
        QCoro::waitFor(rig.engine.awaitTaskEnd(task));
        QVERIFY(rig.agent.requests.isEmpty());
        QVERIFY(!rig.engine.banner().isVisible());
        QVERIFY(exists(file.path()));
    }

    // Stop keeps what was done: the moved file is offered again where it lies
    // now, in wait mode, and its move stays in the history.
    void stopKeepsCompletedMoves()
    {
        BannerRig rig(QStringLiteral("skip"));
        const DetectedFile file = rig.file(QStringLiteral("report.pdf"));
        rig.agent.moves = {{file.path(), rig.H("Documents/Invoices")}};
        // The hook runs once the scripted move is on disk, so Stop arrives in the middle of the
        // agent's work with one move completed. Pressing it earlier would leave nothing to keep.
        rig.agent.afterMove = [&](int) {
            rig.bannerWindow.controls().onInterrupt();
            rig.engine.interruptSkipSort(); // a second press does nothing
        };
        rig.engine.handleFileAppeared(file, true, true, false, SortRequestOrigin::backgroundArrival);
        // In skip mode a file normally goes straight to sorting. A choice banner here therefore
        // comes from the stop, which hands the decision back to the user and does not sort the
        // file again by itself.
        QVERIFY2(rig.settleOn(QStringLiteral("awaitingChoice report.pdf")), qPrintable(rig.trail()));
        // Two stop requests were made, by the control and by the direct call, but the trail holds
        // a single "Stopping" state.
        QCOMPARE(rig.presenting.states.filter(QStringLiteral("Stopping")).size(), 1);
        QCOMPARE(rig.engine.arrival().lastDetectedFile()->path(), rig.H("Documents/Invoices/report.pdf"));
        QVERIFY(!rig.engine.tasks().interruptPending());
        // The banner can be recorded a little before its flow is suspended at the choice, so the
        // test accepts a choice that is already waiting or gives it time to begin.
        QVERIFY(rig.engine.choice().waiting() || waitUntil([&] {
                    return rig.engine.choice().waiting();
                }));
        // The single row proves that the stop did not undo or erase the move. It is polled because
        // the history can be read before the row has arrived.
        QTRY_COMPARE(rig.rows().size(), size_t(1));
        QVERIFY(exists(rig.H("Documents/Invoices/report.pdf")));
    }

    // A stop whose operation can no longer account for its files says so
    // and offers nothing.
    void stopWithALostFile()
    {
        BannerRig rig(QStringLiteral("skip"));
        const DetectedFile file = rig.file(QStringLiteral("report.pdf"));
        rig.agent.moves = {{file.path(), rig.H("Documents/Invoices")}};
        rig.agent.afterMove = [&](int) {
            // The file disappears after the agent's move and before the stop, so the operation
            // knows where it should be but finds nothing there. Offering it again would point at a
            // path that does not exist.
            QFile::remove(rig.H("Documents/Invoices/report.pdf"));
            rig.bannerWindow.controls().onInterrupt();
        };
        rig.engine.handleFileAppeared(file, true, true, false, SortRequestOrigin::backgroundArrival);
        QVERIFY2(rig.settleOn(QStringLiteral("error Stopped")), qPrintable(rig.trail()));
        QCOMPARE(rig.presenting.last(), QStringLiteral("error Stopped: ") + NotificationEngine::kStoppedUncertain);
        // An empty list means no undo, no retry and no stop: with the file unaccounted for, none
        // of these could say what it acts on.
        QVERIFY(given(rig.bannerWindow.controls()).isEmpty());
    }

    // Undo of a three-file sort puts all three back, newest move first, and
    // offers them again as a group; a drag copy of a sorted file goes with it.
    void undoRestoresEveryMove()
    {
        BannerRig rig(QStringLiteral("skip"));
        const QList<DetectedFile> files = rig.sortGroup({"a.pdf", "b.pdf", "c.pdf"});
        QVERIFY2(rig.settleOn(QStringLiteral("batchDone 3")), qPrintable(rig.trail()));
        const auto cache = DragCopyCache::shared();
        // The copy is staged from where a.pdf lies after the sort, with Documents as the approved
        // root. Undo moves that file away again, so the staged copy must not outlive it.
        auto staged = QCoro::waitFor(cache->stageFile(rig.H("Documents/Invoices/a.pdf"), {rig.H("Documents")}));
        // (Where the disk lacks the cache's room there is no copy to follow.)
        QVERIFY(staged || staged.error() == DragCopyError::noSpace());
        // Without a staged copy the path stays empty, and the two checks on it pass without
        // testing anything. The rest of the undo is tested either way.
        const QString copy = staged ? (*staged)->url() : QString();
        QVERIFY(copy.isEmpty() || QFileInfo::exists(copy));
        QVERIFY(rig.bannerWindow.controls().onUndo);
        rig.bannerWindow.controls().onUndo();
        QVERIFY2(rig.settleOn(QStringLiteral("groupAwaitingChoice a.pdf,b.pdf,c.pdf")), qPrintable(rig.trail()));
        QCoro::waitFor(cache->liveEntries()); // after what the undo posted on the cache's strand
        QVERIFY(copy.isEmpty() || !QFileInfo::exists(copy));
        // The status is looked for in the trail because the group banner has replaced it by now.
        // While the three files go back, the progress banner names the first one.
        QVERIFY(rig.trail().contains(QStringLiteral("processing a.pdf: ") + NotificationEngine::kUndoStatus));
        for (const DetectedFile &file : files)
            QVERIFY(exists(file.path()));
        QVERIFY(!rig.engine.undoState().isUndoInFlight());
        // The group is rebuilt with all its members, so the next choice again applies to the three
        // files together and not just to the last one restored.
        QCOMPARE(rig.engine.group().members().size(), 3);
    }

    // The walk goes from the newest receipt to the oldest, each once, and a
    // receipt already undone is not touched again.
    void receiptsAreWalkedNewestFirst()
    {
        BannerRig rig(QStringLiteral("skip"));
        const QList<DetectedFile> files = rig.sortGroup({"a.pdf", "b.pdf", "c.pdf"});
        QVERIFY2(rig.settleOn(QStringLiteral("batchDone 3")), qPrintable(rig.trail()));
        const QList<QUuid> receipts = rig.engine.currentReceipts();
        QCOMPARE(receipts.size(), 3);
        const quint64 subject = rig.engine.banner().subject();
        // Only the middle receipt, the one for b.pdf, is undone first. This leaves a mixed list
        // for the second call: one receipt already undone and two still open.
        const auto first = QCoro::waitFor(rig.engine.restoreReceipts({receipts[1]}, subject, std::nullopt, nullptr));
        QCOMPARE(first.restored.size(), 1);
        // The list passed is a, b, c, a. Walked from its end it gives a, then c, then b from
        // memory, and the last a is skipped as a repeat. The result is a, c, b: the duplicate at
        // the end moves a to the front, which shows the walk really starts there.
        const auto outcome =
            QCoro::waitFor(rig.engine.restoreReceipts(receipts + QList<QUuid>{receipts[0]}, subject, std::nullopt, nullptr));
        // Neither the repeated receipt nor the one undone earlier counts as a failure, so pressing
        // undo again after a partial undo does not report an error.
        QCOMPARE(outcome.failureCount, 0);
        QList<QUuid> order;
        for (const ChatFileMove &move : outcome.restored)
            order << move.id;
        QCOMPARE(order, (QList<QUuid>{receipts[0], receipts[2], receipts[1]}));
        QCOMPARE(outcome.restored[2], first.restored[0]); // remembered, not moved again
    }

    // A file moved elsewhere meanwhile cannot come back; the others do, and
    // the banner says how many.
    void undoWhenAFileMovedMeanwhile()
    {
        BannerRig rig(QStringLiteral("skip"));
        const QList<DetectedFile> files = rig.sortGroup({"a.pdf", "b.pdf"});
        const DetectedFile b = files[1];
        QVERIFY2(rig.settleOn(QStringLiteral("batchDone 2")), qPrintable(rig.trail()));
        mkdirs(rig.H("Documents/Elsewhere"));
        // The rename happens behind the engine's back, so the receipt for a.pdf still names a
        // place where the file no longer lies.
        QVERIFY(QFile::rename(rig.H("Documents/Invoices/a.pdf"), rig.H("Documents/Elsewhere/a.pdf")));
        rig.bannerWindow.controls().onUndo();
        QVERIFY2(rig.settleOn(QStringLiteral("error")), qPrintable(rig.trail()));
        // The walk restores b.pdf first, as the newer move, and then fails on a.pdf. The message
        // counts the one that worked, while the banner carries the name of the group's first file.
        QCOMPARE(rig.presenting.last(), QStringLiteral("error a.pdf: Restored 1 move. Undo couldn\u2019t finish safely. Review History."));
        QVERIFY(exists(b.path()));
        QVERIFY(exists(rig.H("Documents/Elsewhere/a.pdf")));
        // A retry would first have to put the earlier attempt back, and that is exactly what has
        // just failed, so it is not offered.
        QVERIFY(!rig.bannerWindow.controls().onRetry);
        QVERIFY(!rig.engine.undoState().isUndoInFlight());
    }

    // A row's undo belongs to the banner's result: the banner drawn again
    // while the file goes back (switching to typing) leaves it standing, and
    // the row is told it is done; a banner for another file ends it first.
    void rowUndoOutlivesARedrawButNotANewBanner_data()
    {
        QTest::addColumn<bool>("newBanner");
        QTest::newRow("the same banner drawn again") << false;
        QTest::newRow("a banner for another file") << true;
    }
    void rowUndoOutlivesARedrawButNotANewBanner()
    {
        QFETCH(bool, newBanner);
        BannerRig rig(QStringLiteral("skip"));
        const DetectedFile file = rig.file(QStringLiteral("report.pdf"));
        rig.agent.moves = {{file.path(), rig.H("Documents/Invoices")}};
        rig.engine.handleFileAppeared(file, true, true, false, SortRequestOrigin::userRequest);
        QVERIFY2(rig.settleOn(QStringLiteral("done")), qPrintable(rig.trail()));
        const auto &moved = rig.engine.result().sort().value->structured.moved;
        // The row needs a move with a history entry behind it, since that entry is what the undo
        // goes by. The check also guards the first() calls below against an empty list.
        QVERIFY(moved && moved->size() == 1 && moved->first().historyEntryId);
        const ReferencedFileItem item{QUuid::createUuid(), ReferencedFileKind::moved, QStringLiteral("report.pdf"),
                                      std::nullopt, QString(), moved->first(), std::nullopt, std::nullopt};
        QVERIFY(rig.bannerWindow.controls().onUndoReferencedFile);
        // The task is kept and not awaited yet, so the banner can change while the undo is under
        // way. Waiting here would finish the undo before either kind of change could meet it.
        auto undoing = rig.bannerWindow.controls().onUndoReferencedFile(item);
        if (newBanner)
            rig.presenting.show(BannerState::error{QStringLiteral("other.pdf"), QStringLiteral("pdf"), QStringLiteral("Other")});
        else
            rig.engine.switchCaptureToType();
        const bool answer = QCoro::waitFor(std::move(undoing));
        // The answer, the file's place and the banner must agree. After a redraw the row hears
        // true and the file is back in the inbox. After a new banner it hears false and the file
        // stays in Invoices, so no move happens on behalf of a result that is no longer shown.
        QCOMPARE(answer, !newBanner);
        QCOMPARE(exists(file.path()), !newBanner);
        QCOMPARE(exists(rig.H("Documents/Invoices/report.pdf")), newBanner);
        QVERIFY(!rig.engine.undoState().isUndoInFlight());
        if (!newBanner)
            QVERIFY2(rig.presenting.last().startsWith(QStringLiteral("done")), qPrintable(rig.trail()));
    }

    // Retry puts the previous attempt back and sorts again with a note on
    // what happened before.
    void retry_data()
    {
        QTest::addColumn<bool>("failed");
        QTest::addColumn<QString>("notePrefix");
        QTest::newRow("after a failure that moved nothing") << true << NotificationEngine::kRetrySentence;
        // The text breaks off at the opening backquote because a path in the temporary home
        // follows it, and that path differs from run to run.
        QTest::newRow("after an unwanted result") << false << QStringLiteral("Previous attempt: previously moved the file to `");
    }
    void retry()
    {
        QFETCH(bool, failed);
        QFETCH(QString, notePrefix);
        BannerRig rig(QStringLiteral("skip"));
        const DetectedFile file = rig.file(QStringLiteral("report.pdf"));
        if (failed)
            rig.agent.failAfterMoves = ProxyError::upstreamError();
        else
            rig.agent.moves = {{file.path(), rig.H("Documents/Invoices")}};
        rig.engine.handleFileAppeared(file, true, true, false, SortRequestOrigin::userRequest);
        QVERIFY2(rig.settleOn(failed ? QStringLiteral("error") : QStringLiteral("done")), qPrintable(rig.trail()));
        QVERIFY(rig.bannerWindow.controls().onRetry);
        // The script is emptied before the retry, so the second attempt neither fails nor moves
        // anything. The file found in the inbox below was therefore put there by the retry's own
        // undo, or never left it.
        rig.agent.failAfterMoves.reset();
        rig.agent.moves.clear();
        rig.bannerWindow.controls().onRetry();
        // The second request marks the point where the earlier attempt has been put back and the
        // new one has begun. The file and the note can be checked from here on.
        QVERIFY2(waitUntil([&] { return rig.agent.requests.size() == 2; }), qPrintable(rig.trail()));
        QVERIFY(rig.trail().contains(QStringLiteral("processing report.pdf: ") + NotificationEngine::kRetryStatus));
        QVERIFY(exists(file.path()));
        const auto &request = rig.agent.requests.last();
        QVERIFY2(request.message.contains(notePrefix), qPrintable(request.message));
        QVERIFY(waitUntil([&] { return !rig.engine.undoState().isUndoInFlight(); }));
    }

    // A retry whose file is gone says so and offers no further retry.
    void retryWhenTheFileIsGone()
    {
        BannerRig rig(QStringLiteral("skip"));
        const DetectedFile file = rig.file(QStringLiteral("report.pdf"));
        rig.agent.failAfterMoves = ProxyError::upstreamError();
        rig.engine.handleFileAppeared(file, true, true, false, SortRequestOrigin::backgroundArrival);
        QVERIFY2(rig.settleOn(QStringLiteral("error")), qPrintable(rig.trail()));
        // The file goes while the error banner is up, so the retry control was offered rightly and
        // has to find out for itself that there is nothing left to sort.
        QFile::remove(file.path());
        rig.bannerWindow.controls().onRetry();
        QVERIFY2(rig.settleOn(QStringLiteral("error report.pdf: ") + NotificationEngine::kRetryFileUnavailable), qPrintable(rig.trail()));
        QVERIFY(!rig.bannerWindow.controls().onRetry);
        // One request in total means the retry stopped before it reached the agent.
        QCOMPARE(rig.agent.requests.size(), 1);
    }

    // Retry on a group's failure sorts again every member still where it
    // arrived: the group when two or more are, the one file alone, or, with
    // none left, a banner that says so and offers no further retry.
    void retryOfAFailedGroup_data()
    {
        QTest::addColumn<bool>("agentFails");
        QTest::addColumn<QStringList>("gone");
        QTest::addColumn<QStringList>("resorted");
        const QStringList all{"g-x.txt", "g-y.txt", "g-z.txt"};
        QTest::newRow("request failed") << true << QStringList() << all;
        // Here the agent finishes without an error but has moved nothing. For a group this also
        // ends in an error banner, so the same retry applies as after a failed request.
        QTest::newRow("nothing moved") << false << QStringList() << all;
        QTest::newRow("one member gone") << false << QStringList{"g-y.txt"} << QStringList{"g-x.txt", "g-z.txt"};
        QTest::newRow("one member left") << true << QStringList{"g-x.txt", "g-z.txt"} << QStringList{"g-y.txt"};
        QTest::newRow("none left") << false << all << QStringList();
    }
    void retryOfAFailedGroup()
    {
        QFETCH(bool, agentFails);
        QFETCH(QStringList, gone);
        QFETCH(QStringList, resorted);
        BannerRig rig(QStringLiteral("skip"));
        QList<DetectedFile> files;
        // All three paths are passed as already settled, so the group goes to the agent without
        // waiting for the files to stop changing.
        QSet<QString> stable;
        for (const char *name : {"g-x.txt", "g-y.txt", "g-z.txt"}) {
            files << rig.file(name);
            stable << files.last().path();
        }
        if (agentFails)
            rig.agent.failAfterMoves = ProxyError::upstreamError();
        rig.engine.activateGroup(files, stable, false, {});
        QVERIFY2(rig.settleOn(QStringLiteral("error Batch")), qPrintable(rig.trail()));
        QVERIFY(rig.bannerWindow.controls().onRetry);
        rig.agent.failAfterMoves.reset();
        // The members are removed after the first attempt has failed and before the retry, so the
        // retry has to look at the disk again and cannot reuse the group as it first arrived.
        for (const QString &name : gone)
            QVERIFY(QFile::remove(rig.inbox + u'/' + name));

        rig.bannerWindow.controls().onRetry();
        if (resorted.isEmpty()) {
            QVERIFY2(rig.settleOn(QStringLiteral("error Batch: ") + NotificationEngine::kRetryGroupUnavailable),
                     qPrintable(rig.trail()));
            QVERIFY(!rig.bannerWindow.controls().onRetry);
            QCOMPARE(rig.agent.requests.size(), 1);
        } else {
            QVERIFY2(waitUntil([&] { return rig.agent.requests.size() == 2; }), qPrintable(rig.trail()));
            QStringList expected;
            for (const QString &name : resorted)
                expected << rig.inbox + u'/' + name;
            // Order matters in this comparison: the survivors keep the order in which they
            // arrived. With g-y.txt gone, the request lists g-x.txt and then g-z.txt.
            QCOMPARE(rig.agent.requests.last().activeSortPaths, expected);
            // The progress banner still counts three, even in the rows where fewer members remain.
            // It shows the group that failed, while the request carries only what is left of it.
            QVERIFY(rig.trail().contains(QStringLiteral("batchProcessing 3: ") + NotificationEngine::kRetryStatus));
        }
        QVERIFY(waitUntil([&] { return !rig.engine.undoState().isUndoInFlight(); }));
    }

    // Open and reveal hand only approved files to the desktop; a script is
    // shown, never run.
    void openAndRevealFollowTheAccessRules_data()
    {
        QTest::addColumn<QString>("where");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("opened");
        QTest::addColumn<QStringList>("shown");
        // The two lists record which clicks led to which desktop action, not file names. For a
        // document, open opens and reveal shows. For the script both clicks end in showing, and
        // outside the approved folders neither click reaches the desktop.
        QTest::newRow("document") << "Documents/Invoices" << QByteArray("%PDF") << QStringList{"open"} << QStringList{"reveal"};
        QTest::newRow("script") << "Documents/Invoices" << QByteArray("#!/bin/sh\necho hi\n") << QStringList()
                                << QStringList{"open", "reveal"};
        QTest::newRow("outside the approved folders") << "Private" << QByteArray("%PDF") << QStringList() << QStringList();
    }
    void openAndRevealFollowTheAccessRules()
    {
        QFETCH(QString, where);
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, opened);
        QFETCH(QStringList, shown);
        BannerRig rig;
        FakeDesktop desktop;
        // The backend is shared by the whole process, so it has to be taken out again before the
        // test ends. Otherwise later tests would call into a desktop object that no longer exists.
        Revealer::setBackendForTesting(desktop.backend());
        const QString path = touch(rig.H(where + QStringLiteral("/report.pdf")), bytes);
        rig.engine.show(BannerState::done{"report.pdf", "pdf", rig.H(where), "Filed."});
        QStringList openedBy;
        QStringList shownBy;
        // The file is looked for off the main thread; a refusal leaves no trace to wait for.
        rig.bannerWindow.controls().onOpen();
        QTest::qWait(150);
        if (!desktop.opened.isEmpty())
            openedBy << QStringLiteral("open");
        if (!desktop.shown.isEmpty())
            shownBy << QStringLiteral("open");
        // Clearing the record between the clicks keeps them apart. A script's open click also
        // lands in the shown list and would otherwise be counted as a reveal.
        desktop.opened.clear();
        desktop.shown.clear();
        rig.bannerWindow.controls().onFileManager();
        QTest::qWait(150);
        if (!desktop.shown.isEmpty())
            shownBy << QStringLiteral("reveal");
        // The real backend is restored before the comparisons, because a failing QCOMPARE returns
        // from the function at once and would skip anything placed after it.
        Revealer::setBackendForTesting(std::nullopt);
        QCOMPARE(openedBy, opened);
        QCOMPARE(shownBy, shown);
        for (const QString &p : desktop.opened + desktop.shown)
            QCOMPARE(p, path);
    }

    // The chat receives only files it may read.
    void chatAttachmentsAreChecked_data()
    {
        QTest::addColumn<QString>("relative");
        QTest::addColumn<bool>("symlink");
        QTest::addColumn<bool>("attached");
        QTest::newRow("approved file") << "Documents/Invoices/report.pdf" << false << true;
        QTest::newRow("outside the approved folders") << "Private/report.pdf" << false << false;
        // The path has the same approved location as in the first row, but it is a link to a file
        // in Private. The check has to judge what the link leads to, since its own place says
        // nothing about the contents the chat would read.
        QTest::newRow("link to a private file") << "Documents/Invoices/report.pdf" << true << false;
    }
    void chatAttachmentsAreChecked()
    {
        QFETCH(QString, relative);
        QFETCH(bool, symlink);
        QFETCH(bool, attached);
        BannerRig rig;
        QString path = rig.H(relative);
        if (symlink) {
            const QString secret = touch(rig.H("Private/secret.txt"), "secret");
            QVERIFY(QFile::link(secret, path));
        } else {
            touch(path, "%PDF");
        }
        ToolChatResult result;
        // The result names the destination folder, not the full path, so the attachment path has
        // to be put together from the folder and the file name before it can be checked.
        result.structured.moved = QList<MovedFile>{{"report.pdf", rig.inbox, QFileInfo(path).path(), std::nullopt, std::nullopt}};
        const QStringList paths = NotificationEngine::notificationAttachmentPaths({}, &result, {});
        QCOMPARE(paths.contains(path), attached);
        // The size is compared as well, so that a refused file cannot slip in under another
        // spelling, such as the target of the link.
        QCOMPARE(paths.size(), attached ? 1 : 0);
    }

    // Chat from a result banner: the attachments arrive with the request,
    // and a banner replaced meanwhile hands nothing over.
    void openInChat()
    {
        BannerRig rig;
        const QString moved = touch(rig.H("Documents/Invoices/report.pdf"), "%PDF");
        auto result = std::make_shared<ToolChatResult>();
        // The destination is written with "~", as a result may give it. The attachment is later
        // compared with the absolute path, so the home folder has to be filled in on the way.
        result->structured.moved = QList<MovedFile>{{"report.pdf", rig.inbox, QStringLiteral("~/Documents/Invoices"), std::nullopt, std::nullopt}};
        testAccess(rig.engine).setLastSortResult(result);
        rig.engine.show(BannerState::done{"report.pdf", "pdf", "~/Documents/Invoices", "Filed."});
        rig.bannerWindow.controls().onChat();
        // The request is not there as soon as the control returns, so the test waits for it. The
        // same delay is what gives a replaced banner the chance to interfere in the second half.
        QVERIFY(waitUntil([&] { return rig.engine.chatRequest().request().has_value(); }));
        const ChatRequest request = *rig.engine.chatRequest().request();
        QVERIFY(request.isFileNotification);
        QCOMPARE(request.filename, QStringLiteral("report.pdf"));
        QCOMPARE(request.hotkeyThread->first()->attachedFiles, QStringList{moved});
        QVERIFY(!rig.engine.banner().isVisible());

        // The first request is removed so that the final check starts from nothing. If it stayed,
        // that check could not tell an old request from a new one.
        testAccess(rig.engine).setPendingChatRequest(std::nullopt);
        rig.engine.show(BannerState::done{"report.pdf", "pdf", "~/Documents/Invoices", "Filed."});
        const BannerCallbacks stale = rig.bannerWindow.controls();
        rig.engine.show(BannerState::processing{"other.pdf", "pdf", std::nullopt});
        stale.onChat();
        // A refused request leaves no event to wait for, so a fixed pause gives a wrong one time
        // to show up before the check.
        QTest::qWait(100);
        QVERIFY(!rig.engine.chatRequest().request());
    }

    // A referenced file's place: only a leading "~" is the home folder.
    void referencedFileLocation_data()
    {
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("expected");
        // The destination is a folder here, so the file's name is added to it. In the next row the
        // path already ends in that name and must not get it a second time.
        QTest::newRow("folder") << "~/Documents/Work" << "Documents/Work/report.pdf";
        QTest::newRow("already the file") << "~/Documents/Work/report.pdf" << "Documents/Work/report.pdf";
        QTest::newRow("tilde inside a name") << "~/Documents/old~new" << "Documents/old~new/report.pdf";
    }
    void referencedFileLocation()
    {
        QFETCH(QString, to);
        QFETCH(QString, expected);
        // No engine is needed, because the function under test is static. The temporary home is
        // there so that "~" leads to a known folder.
        TempHome home;
        ReferencedFileItem item;
        item.kind = ReferencedFileKind::moved;
        item.moved = MovedFile{"report.pdf", "~/Downloads", to, std::nullopt, std::nullopt};
        QCOMPARE(NotificationEngine::resolveReferencedFileURLUncached(item), QUrl::fromLocalFile(home.home() + u'/' + expected));
    }

    // The location line of a row.
    void shortenedPaths_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("expected");
        // Five pieces are cut to the last three, which also drops the leading slash. Exactly three
        // pieces, as in the next row, are returned untouched with their slash.
        QTest::newRow("long") << "/home/user/Documents/Work/Q3" << "Documents/Work/Q3";
        QTest::newRow("three pieces kept whole") << "/home/user/Desktop" << "/home/user/Desktop";
        // Empty pieces between doubled slashes and after the final one are not counted. That
        // leaves home, user, Documents and Work, four pieces, so the first is dropped.
        QTest::newRow("doubled slashes") << "//home//user/Documents/Work/" << "user/Documents/Work";
    }
    void shortenedPaths()
    {
        QFETCH(QString, path);
        QFETCH(QString, expected);
        QCOMPARE(NotificationEngine::shortenPath(path), expected);
    }

    // The operation record knows where its files are, or refuses to answer.
    void operationRecord_data()
    {
        QTest::addColumn<QString>("story");
        QTest::addColumn<QStringList>("expected"); // names resolved, or "none"
        QTest::newRow("moved file followed") << "move" << QStringList{"Documents/report.pdf"};
        // The captured file comes first and the newly learned one after it. The same move is
        // reported twice, yet other.pdf appears once.
        QTest::newRow("move of an unknown file appended once") << "unknown move twice" << QStringList{"Downloads/report.pdf", "Documents/other.pdf"};
        // One file whose place cannot be confirmed makes the whole record refuse to answer, so the
        // expected result is "none" and not a shorter list.
        QTest::newRow("unconfirmed move") << "wrong identity" << QStringList{"none"};
        QTest::newRow("missing at capture") << "missing" << QStringList{"none"};
        QTest::newRow("missing then withdrawn") << "missing withdrawn" << QStringList{"Downloads/report.pdf"};
        QTest::newRow("replaced in place") << "replaced" << QStringList{"none"};
        // Withdrawing drops a file that never turned up, as in the "missing withdrawn" row, but it
        // does not erase a file whose move has already been recorded.
        QTest::newRow("withdrawn after its move stays") << "moved withdrawn" << QStringList{"Documents/report.pdf"};
        QTest::newRow("a folder named as a PDF") << "folder" << QStringList{"Downloads/dir.pdf"};
    }
    void operationRecord()
    {
        QFETCH(QString, story);
        QFETCH(QStringList, expected);
        BannerRig rig;
        const QString report = rig.file(QStringLiteral("report.pdf")).path();
        const QString missing = rig.inbox + QStringLiteral("/gone.pdf");
        const QString folder = rig.inbox + QStringLiteral("/dir.pdf");
        touch(folder + QStringLiteral("/page.txt"));
        ArrivalOperation operation(false, {});
        operation.capture(story.startsWith(QLatin1String("missing")) ? QStringList{report, missing}
                          : story == QLatin1String("folder")        ? QStringList{folder}
                                                                    : QStringList{report},
                          {report});
        // The file is moved on disk first, and its device and inode are then read at the new
        // place, because a recorded move is confirmed by that identity. A failed QVERIFY in here
        // leaves only the lambda, so the story would go on and fail at the comparison.
        const auto moveTo = [&](const QString &from, const QString &to) {
            QVERIFY(QFile::rename(from, to));
            const auto id = ArrivalOperation::File::read(to);
            operation.moved(from, to, id->device, id->inode);
        };
        if (story == QLatin1String("move") || story == QLatin1String("moved withdrawn")) {
            moveTo(report, rig.H("Documents/report.pdf"));
            if (story == QLatin1String("moved withdrawn"))
                operation.withdraw(rig.H("Documents/report.pdf"));
        } else if (story == QLatin1String("unknown move twice")) {
            // This file was never captured, so its move is the first the operation hears of it.
            // The second report below repeats the same paths and identity.
            const QString other = touch(rig.H("Documents/Invoices/other.pdf"));
            moveTo(other, rig.H("Documents/other.pdf"));
            const auto id = ArrivalOperation::File::read(rig.H("Documents/other.pdf"));
            operation.moved(other, rig.H("Documents/other.pdf"), id->device, id->inode);
        } else if (story == QLatin1String("wrong identity")) {
            const auto id = ArrivalOperation::File::read(report);
            // The path is right but the inode is one off, so the record holds an identity that no
            // file at that path has.
            operation.moved(report, report, id->device, id->inode + 1);
        } else if (story == QLatin1String("missing withdrawn")) {
            operation.withdraw(missing);
        } else if (story == QLatin1String("replaced")) {
            // The old file stays alive elsewhere, so the new one cannot reuse its inode.
            QVERIFY(QFile::rename(report, rig.H("Documents/kept.pdf")));
            touch(report, "another file");
        }
        QStringList names;
        const auto files = operation.resolved();
        if (!files)
            names << QStringLiteral("none");
        else
            for (const ArrivalOperation::File &file : *files) {
                // Cuts off the home folder and the slash after it, which leaves the short form
                // used in the rows, such as "Documents/report.pdf".
                names << file.path.mid(rig.h.size() + 1);
                // What Stop offers again is typed by what it is now.
                QCOMPARE(DetectedFile::at(file.path, file.mode).fileExtension,
                         QFileInfo(file.path).isDir() ? QString() : QStringLiteral("pdf"));
            }
        QCOMPARE(names, expected);
        // The move is marked as committed, and the file keeps its stable mark although its path
        // has changed.
        if (files && story == QLatin1String("move"))
            QVERIFY(files->first().committed && files->first().stable);
    }

    // A new operation task cancels the running one and starts its work only
    // once that one has ended.
    void newTaskWaitsForTheOldOne()
    {
        BannerRig rig;
        OneShotSignal release;
        QStringList events;
        const TaskHandle first = rig.engine.makeOperationTask({}, {}, [&](TaskHandle, std::shared_ptr<ArrivalOperation>) -> QCoro::Task<void> {
            events << QStringLiteral("first started");
            // This wait does not respond to cancellation, so the first task keeps running until
            // the test releases it. That makes the gap between being cancelled and having ended
            // long enough to observe.
            co_await release;
            events << QStringLiteral("first ended");
        });
        // The first task has to be entered as the engine's running one, because that is where the
        // next makeOperationTask looks for a predecessor to cancel and wait for.
        testAccess(rig.engine).setProcessTask(first);
        QVERIFY(waitUntil([&] { return events.size() == 1; }));
        rig.engine.makeOperationTask({}, {}, [&](TaskHandle, std::shared_ptr<ArrivalOperation>) -> QCoro::Task<void> {
            events << QStringLiteral("second started");
            co_return;
        });
        QVERIFY(first.isCancelled());
        // Gives the second task time to start too early. Its absence from the events after this
        // pause shows that cancelling the first was not taken for its end.
        QTest::qWait(50);
        QCOMPARE(events, QStringList{"first started"});
        release.resume({});
        QVERIFY(waitUntil([&] { return events.size() == 3; }));
        QCOMPARE(events, (QStringList{"first started", "first ended", "second started"}));
    }

    // The banner switches between speaking and typing while it waits for the
    // instruction: Type while listening waits for typed text, and the type
    // row's microphone button goes back to listening, only where there is an
    // input device.
    void captureSwitches_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<bool>("microphone");
        // The steps are a small script: "type" presses Type, "voice" presses the microphone
        // button, and "send" followed by text types that text and sends it.
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("instruction");
        QTest::addColumn<int>("captures");
        QTest::newRow("listening, then Type") << "speak" << true << QStringList{"type", "send invoices please"}
                                              << "invoices please" << 1;
        QTest::newRow("typing, then back to voice") << "type" << true << QStringList{"voice"} << "bills please" << 1;
        // The mode asks for speech, but with no input device the banner starts out waiting for
        // text. Pressing the microphone button changes nothing there, and no capture is ever made.
        QTest::newRow("no input device: stays typing") << "speak" << false << QStringList{"voice", "send invoices please"}
                                                       << "invoices please" << 0;
    }
    void captureSwitches()
    {
        QFETCH(QString, mode);
        QFETCH(bool, microphone);
        QFETCH(QStringList, steps);
        QFETCH(QString, instruction);
        QFETCH(int, captures);

        // Listens until the banner stops it (hearing nothing), or hears
        // "bills please" at once when nothing is to be held.
        struct HeldVoice : ArrivalVoiceLink, SpeechLink {
            bool hold = false;
            int captures = 0;
            std::optional<OneShotSignal> held;
            QCoro::Task<CapturedInstruction> captureSpoken(CaptureMode, std::function<bool()>, CancellationToken) override
            {
                ++captures;
                if (hold) {
                    // The signal is stored and awaited through two copies that share one state.
                    // Resuming the stored copy in stopListening() therefore wakes the wait below.
                    OneShotSignal stopped;
                    held = stopped;
                    co_await stopped;
                    co_return CapturedInstruction{QString(), false, std::nullopt};
                }
                co_return CapturedInstruction{QStringLiteral("bills please"), false, std::nullopt};
            }
            QCoro::Task<std::optional<QString>> clean(QString raw, QStringList, QStringList, std::optional<quint64>) override
            {
                // The spoken text comes back unchanged, so the instruction in the agent's message
                // can be compared word for word.
                co_return raw;
            }
            void stopListening() override
            {
                // The stored signal is emptied before it is resumed, so a further call, even one
                // made by the coroutine as it wakes, finds nothing to resume.
                if (const auto stopped = std::exchange(held, std::nullopt))
                    stopped->resume({});
            }
        } voice;
        // The capture is held open only where the first step is Type, since that step needs a
        // listening banner to interrupt. The object is declared before the rig and so outlives the
        // engine that points to it, even when a failed check returns early.
        voice.hold = steps.first() == QLatin1String("type");
        BannerRig rig(mode);
        rig.presenting.setMicrophoneCheck([microphone] { return microphone; });
        rig.engine.setVoice(&voice);
        rig.engine.setSpeech(&voice);
        const DetectedFile file = rig.file(QStringLiteral("report.pdf"));
        rig.agent.moves = {{file.path(), rig.H(QStringLiteral("Documents/Invoices"))}};
        rig.engine.handleFileAppeared(file, true, true, false, SortRequestOrigin::backgroundArrival);
        for (const QString &step : steps) {
            if (step == QLatin1String("type")) {
                // Waits until the capture is really under way. Pressing Type before that would not
                // test the switch away from listening.
                QVERIFY(waitUntil([&] { return voice.held.has_value(); }));
                rig.bannerWindow.controls().onType();
            } else if (step == QLatin1String("voice")) {
                QVERIFY(waitUntil([&] { return rig.engine.input().waitsForText(); }));
                rig.bannerWindow.controls().onBackToVoice();
                QCOMPARE(rig.engine.input().isTypeMode(), !microphone);
            } else {
                QVERIFY(waitUntil([&] { return rig.engine.input().waitsForText(); }));
                // The first five characters are "send ", so "send invoices please" sends "invoices
                // please".
                rig.bannerWindow.controls().onTypeSend(step.mid(5));
            }
        }
        QVERIFY2(rig.settleOn(QStringLiteral("done")), qPrintable(rig.trail()));
        // The count tells the routes apart: one interrupted capture in the first row, one
        // completed in the second, none in the third. The single request below shows that the
        // interrupted capture, which heard nothing, did not lead to a sort of its own.
        QCOMPARE(voice.captures, captures);
        QCOMPARE(rig.agent.requests.size(), 1);
        const QString message = rig.agent.requests.first().message;
        QVERIFY2(message.startsWith(QStringLiteral("The user said: \"%1\"\n").arg(instruction)), qPrintable(message));
        rig.engine.setVoice(nullptr);
        rig.engine.setSpeech(&rig.speech);
    }
};

// Runs with an event loop but no graphical application, so nothing in these tests may need a real
// window. The rig's bannerWindow stands in for it.
QTEST_GUILESS_MAIN(TestBannerLogic)
#include "tst_bannerlogic.moc"
