// The arrival engine's state and its intake behaviour, over real files in a
// temporary inbox, with the later flows (single-file sort, banner, voice)
// played by small fakes.

#include "EngineTestAccess.h"
#include "EngineFixture.h"

#include "support/LogCapture.h"

#include "files/VaultManager.h"

using namespace quimo;
using namespace quimo::test;
using namespace std::chrono_literals;
using Choice = NotificationEngine::ArrivalChoice;
using Concern = NotificationEngine::Concern;

namespace {

// A QCoro task starts running at once and goes on after its returned Task is dropped, so a test
// can call this and carry on. The optional stays empty until the choice is resolved, which lets a
// test tell "still waiting" from any answer. Both pointers must outlive the wait, since the
// coroutine writes through them when it resumes.
QCoro::Task<void> awaitInto(NotificationEngine *engine, std::optional<Choice> *out)
{
    *out = co_await engine->awaitArrivalChoice();
}

// The signal is taken by value, as the coroutine outlives the call and a reference parameter could
// dangle after the first suspension. The tests give the same signal to the engine and to this
// helper, so they rely on copies sharing one state: firing the engine's copy must wake this one.
QCoro::Task<void> waitStable(OneShotSignal waiter, bool *resumed)
{
    co_await waiter;
    *resumed = true;
}

// The concern is the first argument of each recorded signal. Each comparison adds 0 or 1, so the
// result counts emissions of that one concern and leaves others recorded by the same spy out.
int changesOf(const QSignalSpy &spy, Concern concern)
{
    int n = 0;
    for (const auto &args : spy)
        n += args.at(0).value<Concern>() == concern;
    return n;
}

// An untouched vault gives a size of 0 because the dot entries are filtered out. Only the top
// level is listed, so a copy counts once whether it is stored as a file or as a folder.
QStringList vaultEntries()
{
    return QDir(VaultManager::vaultDirectory()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot);
}

// The mode lives in the user defaults and not in the engine. Every test that sets it does so after
// building its rig and before the step that depends on it.
void setMode(const QString &mode)
{
    UserDefaults::standard().setValue(QStringLiteral("quimo.arrival.mode"), mode);
}

} // namespace

// Qt Test runs each private slot as a test, and a slot whose name ends in _data supplies the rows
// for the slot it is named after. Tests build their own rig or temporary home as local objects, so
// no test depends on the queue, banner or clock position left by another, and they can be run
// singly.
class TestArrivalEngine : public QObject
{
    Q_OBJECT
private slots:
    // ---- state ----

    void newEngineShowsNothing()
    {
        EngineRig rig;
        const NotificationEngine &e = rig.engine;
        QVERIFY(!e.banner().currentState());
        QVERIFY(!e.banner().isVisible());
        QVERIFY(e.queue().arrivalQueue().isEmpty());
        QVERIFY(e.group().members().isEmpty());
        // The two retry flags start out opposite: the current error counts as retryable until
        // something says otherwise, while the pending one does not.
        QVERIFY(e.result().errorRetryable());
        QVERIFY(!e.result().pendingErrorRetryable());
        QVERIFY(e.input().typedText().isEmpty());
        // Year 1 means the field holds a valid date far in the past. A default-constructed date
        // would be invalid and give year 0, so this check tells the two apart.
        QCOMPARE(e.handoff().lastFileManagerRequestRead().date().year(), 1);
        QCOMPARE(e.arrival().currentFileOrigin(), SortRequestOrigin::backgroundArrival);
        QVERIFY(!e.result().sort().epoch && !e.result().batch().epoch && !e.result().retryContext().epoch);
    }

    // One change of a value is announced once, whichever of its parts changed.
    void eachChangeOfAValueIsAnnouncedOnce()
    {
        // The spy must be attached before the first enqueue. It is cleared between steps so that
        // each count covers exactly one engine call.
        EngineRig rig;
        NotificationEngine &e = rig.engine;
        QSignalSpy spy(&e, &NotificationEngine::changed);
        e.enqueue({rig.file(QStringLiteral("a.txt"))}, std::nullopt, false, SortRequestOrigin::backgroundArrival);
        QCOMPARE(changesOf(spy, Concern::queue), 1);
        spy.clear();
        // The settled event carries a newly built DetectedFile for the same path, so the queue
        // entry has to be found by path and not by object identity.
        e.handleFileStable(DetectedFile::at(rig.inbox + QStringLiteral("/a.txt"), S_IFREG));
        QCOMPARE(changesOf(spy, Concern::queue), 1);
        QVERIFY(e.queue().arrivalQueue().first().stable);
        // The whole spy is counted here, not just the queue concern: marking a queued file stable
        // must announce nothing else.
        QCOMPARE(spy.size(), 1);

        spy.clear();
        e.queueClear();
        QCOMPARE(changesOf(spy, Concern::queue), 1);
        QVERIFY(e.queue().arrivalQueue().isEmpty());
    }

    void stabilityWaiterResumesOnce()
    {
        EngineRig rig;
        // Resuming with no waiter installed must be harmless, because a file can settle when no
        // flow is waiting for it.
        rig.engine.resumeStabilityWaiter(); // none installed: nothing
        OneShotSignal waiter;
        testAccess(rig.engine).setStabilityWaiter(waiter);
        bool resumed = false;
        waitStable(waiter, &resumed);
        // The first call uses up the waiter, so the second finds none and does nothing. The order
        // of installing, waiting and then resuming matters: the coroutine is already suspended on
        // the signal when it fires.
        rig.engine.resumeStabilityWaiter();
        rig.engine.resumeStabilityWaiter();
        // The coroutine may be resumed through the event loop, so the flag is polled. The engine
        // must also have dropped its waiter by then, or a later settled event would fire an old
        // one.
        QTRY_VERIFY(resumed);
        QVERIFY(!rig.engine.arrival().stabilityWaiter());
    }

    // Equality of chat requests covers the id but leaves out the notification flag and the
    // suggestion prompt. Two requests that differ only in those parts are the same request to
    // observers.
    void chatRequestEquality()
    {
        ChatRequest a;
        a.filename = QStringLiteral("q");
        ChatRequest b = a;
        b.isFileNotification = true;
        b.suggestionPrompt = QStringLiteral("other");
        QVERIFY(a == b);
        ChatRequest c = a;
        // The text is unchanged, so the new id alone makes this copy unequal.
        c.id = QUuid::createUuid();
        QVERIFY(!(a == c));

        EngineRig rig;
        QSignalSpy spy(&rig.engine, &NotificationEngine::changed);
        // Of these three assignments only the middle one counts as a change: empty to empty is no
        // change, empty to a is one, and a to b compares equal. The last value is stored all the
        // same, which the suggestion prompt shows.
        testAccess(rig.engine).setPendingChatRequest(std::nullopt);
        testAccess(rig.engine).setPendingChatRequest(a);
        testAccess(rig.engine).setPendingChatRequest(b); // equal: stored silently
        QCOMPARE(changesOf(spy, Concern::chatRequest), 1);
        QCOMPARE(rig.engine.chatRequest().request()->suggestionPrompt, QStringLiteral("other"));

        // With no prefix the user's text passes through untouched. With one, the text is quoted
        // and put after a blank line, so "why?" becomes the prefix, two line breaks and the
        // follow-up sentence.
        HotkeyContinuationContext context;
        QCOMPARE(context.message(QStringLiteral("why?")), QStringLiteral("why?"));
        context.contextPrefix = QStringLiteral("Sorted a.pdf");
        QCOMPARE(context.message(QStringLiteral("why?")), QStringLiteral("Sorted a.pdf\n\nUser follow-up: \"why?\""));
    }

    // ---- inbox list ----

    void inboxList_data()
    {
        // `folders` is the same list as the watchers take it: "HOME" stands
        // for the temporary home folder.
        QTest::addColumn<QVariant>("stored");
        // This column is what loadInboxPaths returns, with the tilde kept as stored. The folders
        // column holds the same entries after expansion, so each row checks both forms of one
        // setting.
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<QStringList>("folders");
        QTest::newRow("missing") << QVariant() << QStringList{QStringLiteral("~/Downloads")}
                                 << QStringList{QStringLiteral("HOME/Downloads")};
        // An empty array is a valid choice of no inbox at all and must not fall back to the
        // default, unlike a missing value or broken data.
        QTest::newRow("empty array") << QVariant(QByteArray("[]")) << QStringList{} << QStringList{};
        QTest::newRow("array") << QVariant(QByteArray(R"(["~/In","/srv/x"])")) << QStringList{QStringLiteral("~/In"), QStringLiteral("/srv/x")}
                               << QStringList{QStringLiteral("HOME/In"), QStringLiteral("/srv/x")};
        // The stored value may also be a plain string instead of JSON bytes. It is then taken
        // whole as a single path.
        QTest::newRow("plain string") << QVariant(QStringLiteral("~/Inbox")) << QStringList{QStringLiteral("~/Inbox")}
                                      << QStringList{QStringLiteral("HOME/Inbox")};
        QTest::newRow("home itself") << QVariant(QByteArray(R"(["~"])")) << QStringList{QStringLiteral("~")}
                                     << QStringList{QStringLiteral("HOME")};
        // Only a tilde at the start stands for the home folder. One in the middle of a name is an
        // ordinary character and has to survive expansion.
        QTest::newRow("tilde inside a name") << QVariant(QByteArray(R"(["/srv/a~b"])")) << QStringList{QStringLiteral("/srv/a~b")}
                                             << QStringList{QStringLiteral("/srv/a~b")};
        // JSON that cannot be parsed gives the same result as no setting, so damaged data leaves
        // the default inbox watched.
        QTest::newRow("broken data") << QVariant(QByteArray("[1,")) << QStringList{QStringLiteral("~/Downloads")}
                                     << QStringList{QStringLiteral("HOME/Downloads")};
    }
    void inboxList()
    {
        QFETCH(QVariant, stored);
        QFETCH(QStringList, expected);
        QFETCH(QStringList, folders);
        // The temporary home must exist before the setting is written and the placeholder rows are
        // filled in, because both functions under test are compared with paths below it.
        TempHome home;
        // The rows are built before any home folder exists, so they carry a four-letter
        // placeholder. "HOME/In" becomes the temporary home followed by "/In", while "/srv/x"
        // stays as it is.
        for (QString &folder : folders) {
            if (folder.startsWith(QLatin1String("HOME")))
                folder.replace(0, 4, home.home());
        }
        // The "missing" row stores an invalid QVariant, which has to read back like a key that was
        // never set.
        UserDefaults::standard().setValue(QStringLiteral("inboxPath"), stored);
        QCOMPARE(NotificationEngine::loadInboxPaths(), expected);
        QCOMPARE(NotificationEngine::inboxFolders(), folders);
    }

    // Duplicates are judged by the file a path leads to, and the first spelling met is the one
    // kept. Input order therefore decides which name the user sees.
    void dedupeKeepsFirstOfEachResolvedPath()
    {
        EngineRig rig;
        const DetectedFile real = rig.file(QStringLiteral("a.txt"));
        // The link and its target are two paths to one file. The link comes first in the list
        // below, so link.txt is kept and a.txt is dropped.
        QVERIFY(QFile::link(real.path(), rig.inbox + QStringLiteral("/link.txt")));
        const DetectedFile link = DetectedFile::at(rig.inbox + QStringLiteral("/link.txt"), S_IFREG);
        // Neither of these files exists, and Qt gives an empty canonical path for a missing file.
        // If that empty result served as the key, gone1 and gone2 would merge into one; the
        // expected names show that they stay apart, while the repeated gone1 is still dropped.
        const DetectedFile gone1 = DetectedFile::at(rig.inbox + QStringLiteral("/gone1.txt"), S_IFREG);
        const DetectedFile gone2 = DetectedFile::at(rig.inbox + QStringLiteral("/sub/../gone2.txt"), S_IFREG);
        const auto kept = NotificationEngine::dedupeDetectedFiles({link, real, gone1, gone2, gone1});
        QStringList names;
        for (const auto &f : kept)
            names << f.filename;
        QCOMPARE(names, (QStringList{QStringLiteral("link.txt"), QStringLiteral("gone1.txt"), QStringLiteral("gone2.txt")}));
    }

    // ---- queue ----

    // Files beyond the queue's 100 rows stay known in their order, the tray
    // says how many wait there, and they fill the queue as it drains.
    void filesBeyondTheCapWaitAndFillTheQueue()
    {
        // The numbers straddle the limit: 99 files fit, then a group of three brings the total to
        // 102. Only g1 gets the last row, and g2 and g3 wait beyond it, so the limit cuts through
        // the middle of a group.
        EngineRig rig;
        LogCapture log;
        rig.engine.enqueue(rig.files(QStringLiteral("f"), 99), std::nullopt, false, SortRequestOrigin::backgroundArrival);
        rig.engine.enqueue(rig.files(QStringLiteral("g"), 3), QUuid::createUuid(), false, SortRequestOrigin::backgroundArrival);
        QCOMPARE(rig.engine.queue().arrivalQueue().size(), 100);
        QCOMPARE(rig.queueNames().last(), QStringLiteral("g1.txt"));
        QVERIFY(log.contains(QStringLiteral("[Quimo] NotificationEngine: queue full — 2 file(s) wait beyond it (2 in all)")));
        QCOMPARE(rig.window.rows.size(), 100);
        QCOMPARE(rig.window.beyond, 2);
        // A file waiting beyond the limit must count as known, otherwise a repeated arrival event
        // would add it a second time.
        QVERIFY(rig.engine.isKnown(DetectedFile::at(rig.inbox + QStringLiteral("/g2.txt"), S_IFREG)));

        // The settled event reaches g3 while it has no row yet. The flag has to be kept with the
        // waiting entry, as no second event is sent when the file moves into the queue.
        rig.engine.handleFileStable(DetectedFile::at(rig.inbox + QStringLiteral("/g3.txt"), S_IFREG));
        rig.engine.queueRemove(rig.engine.queue().arrivalQueue().first().id);
        QCOMPARE(rig.engine.queue().arrivalQueue().size(), 100);
        QCOMPARE(rig.queueNames().last(), QStringLiteral("g2.txt"));
        QCOMPARE(rig.window.beyond, 1);
        // Removing the head moved g1 from index 99 to 98 and let g2 in at 99. Equal ids here show
        // that the group id was carried along while g2 waited.
        QCOMPARE(rig.engine.queue().arrivalQueue().last().groupID, rig.engine.queue().arrivalQueue().at(98).groupID); // still one group
        rig.engine.queueRemove(rig.engine.queue().arrivalQueue().first().id);
        QCOMPARE(rig.queueNames().last(), QStringLiteral("g3.txt"));
        QVERIFY(rig.engine.queue().arrivalQueue().last().stable); // settled while it waited beyond
        QCOMPARE(rig.window.beyond, 0);
    }

    // A file can settle before the engine holds it. Its path is then banked, and enqueuing it
    // takes the path out of the bank and marks the new entry stable.
    void queueSkipsDuplicatesAndTakesBankedStability()
    {
        EngineRig rig;
        const DetectedFile a = rig.file(QStringLiteral("a.txt"));
        rig.engine.handleFileStable(a); // not held: banked
        QVERIFY(rig.engine.arrival().seenStablePaths().contains(a.path()));
        // The same file is passed twice in one call, so duplicates must be caught within a batch
        // as well as against the queue. The stable argument is false, which leaves the banked path
        // as the only source of the stable flag.
        rig.engine.enqueue({a, a}, std::nullopt, false, SortRequestOrigin::userRequest);
        QCOMPARE(rig.engine.queue().arrivalQueue().size(), 1);
        QVERIFY(rig.engine.queue().arrivalQueue().first().stable);
        QCOMPARE(rig.engine.queue().arrivalQueue().first().origin, SortRequestOrigin::userRequest);
        QVERIFY(rig.engine.arrival().seenStablePaths().isEmpty());
        QCOMPARE(rig.window.rows.first().isDownloading, false);
    }

    void bannerBusy_data()
    {
        // The index selects a state from the array in the test itself, which keeps the rows to
        // plain integers.
        QTest::addColumn<int>("stateIndex");
        QTest::addColumn<bool>("visible");
        QTest::addColumn<bool>("busy");
        QTest::newRow("listening") << 0 << true << true;
        QTest::newRow("processing") << 3 << true << true;
        QTest::newRow("done") << 4 << true << false;
        QTest::newRow("error") << 5 << true << false;
        QTest::newRow("hotkeyResponse") << 7 << true << false;
        QTest::newRow("batchDone") << 11 << true << false;
        QTest::newRow("hotkeyListening") << 13 << true << true;
        QTest::newRow("processing, hidden") << 3 << false << false;
    }
    void bannerBusy()
    {
        QFETCH(int, stateIndex);
        QFETCH(bool, visible);
        QFETCH(bool, busy);
        // The order of this array is tied to the indices in the data rows: 3 must stay processing
        // and 13 must stay hotkeyListening. A state inserted anywhere but at the end would
        // silently shift the rows to other states.
        static const NotificationState states[] = {
            BannerState::listening{}, BannerState::awaitingChoice{}, BannerState::groupAwaitingChoice{}, BannerState::processing{},
            BannerState::done{}, BannerState::error{}, BannerState::hotkeyProcessing{}, BannerState::hotkeyResponse{},
            BannerState::batchPrompt{}, BannerState::batchListening{}, BannerState::batchProcessing{}, BannerState::batchDone{},
            BannerState::dropRejected{}, BannerState::hotkeyListening{}};
        EngineRig rig;
        testAccess(rig.engine).setCurrentState(states[stateIndex]);
        testAccess(rig.engine).setIsVisible(visible);
        QCOMPARE(rig.engine.isBannerBusy(), busy);
        // Visibility is switched off first so that no state can make the banner busy on its own. A
        // pending interrupt must be enough by itself.
        testAccess(rig.engine).setIsVisible(false);
        testAccess(rig.engine).setInterruptPending(true);
        QVERIFY(rig.engine.isBannerBusy());
    }

    void advancingAGroupHeadTakesEveryMember()
    {
        // The queue is built as q1 and q3 in one group with q2 and q4 as single files between and
        // after them. Members need not be neighbours: advancing collects them by group id and
        // leaves the rest in order.
        EngineRig rig;
        setMode(QStringLiteral("wait"));
        const QUuid g = QUuid::createUuid();
        const auto files = rig.files(QStringLiteral("q"), 4);
        rig.engine.enqueue({files[0]}, g, true, SortRequestOrigin::userRequest);
        rig.engine.enqueue({files[1]}, std::nullopt, false, SortRequestOrigin::backgroundArrival);
        rig.engine.enqueue({files[2]}, g, false, SortRequestOrigin::backgroundArrival);
        rig.engine.enqueue({files[3]}, std::nullopt, false, SortRequestOrigin::backgroundArrival);
        // The picked entry is q2, which stays in the queue. Picking still ends, so the cause is
        // the advance itself and not the loss of the picked file.
        testAccess(rig.engine).setQueuePicking(QSet<QUuid>{rig.engine.queue().arrivalQueue().at(1).id});
        rig.engine.advanceQueueIfIdle();
        QCOMPARE(rig.queueNames(), (QStringList{QStringLiteral("q2.txt"), QStringLiteral("q4.txt")}));
        QVERIFY(!rig.engine.queue().queuePicking());
        QCOMPARE(rig.flow.shown.last(), QStringLiteral("groupAwaitingChoice q1.txt,q3.txt"));
        // Only q1 was enqueued as stable and as a user request. The stable flags and origins
        // travel with each file into the active group and are not spread over its members.
        QCOMPARE(rig.engine.group().stablePaths(), QSet<QString>{files[0].path()});
        QCOMPARE(rig.engine.group().origins().value(files[0].path()), SortRequestOrigin::userRequest);

        // Nothing advances while a group is on the banner.
        testAccess(rig.engine).setIsVisible(false);
        // The banner was hidden just before this call, so visibility no longer holds the queue
        // back. The group that is still active is what has to stop the advance.
        rig.engine.advanceQueueIfIdle();
        QCOMPARE(rig.engine.queue().arrivalQueue().size(), 2);

        // A single head leaves only its own id in the pick set.
        rig.flow.dismiss();
        // The fake's dismissal ends the group and lets the queue go on, which brings up q2 as a
        // single file through the ordinary arrival call.
        QVERIFY(rig.flow.calls.last().startsWith(QLatin1String("appeared q2.txt skip=1")));
    }

    // A waiting group of which one file is left arrives as that file alone.
    void aQueuedGroupDownToOneArrivesAlone_data()
    {
        QTest::addColumn<bool>("told"); // the watcher told of the file leaving
        QTest::newRow("left the inbox") << true;
        QTest::newRow("gone unseen before its turn") << false;
    }
    void aQueuedGroupDownToOneArrivesAlone()
    {
        QFETCH(bool, told);
        EngineRig rig;
        setMode(QStringLiteral("wait"));
        const auto files = rig.files(QStringLiteral("q"), 2);
        rig.engine.enqueue(files, QUuid::createUuid(), false, SortRequestOrigin::userRequest);
        rig.engine.handleFileStable(files[1]);
        // The file goes from disk in both rows, but only one row reports it. In the other the
        // engine has to notice the absence itself when the group's turn comes.
        QFile::remove(files[0].path());
        if (told)
            rig.engine.handleFileLost(files[0].url);
        rig.engine.advanceQueueIfIdle();
        // The survivor keeps what it had in the queue: stable from its own settled event and
        // user=1 from the origin of its group. Going through the arrival call is also what leaves
        // no active group behind.
        QCOMPARE(rig.flow.calls.last(), QStringLiteral("appeared q2.txt skip=1 stable=1 force=0 user=1"));
        QCOMPARE(rig.flow.shown.last(), QStringLiteral("awaitingChoice q2.txt"));
        QVERIFY(rig.engine.group().members().isEmpty());
        QVERIFY(rig.engine.queue().arrivalQueue().isEmpty());
    }

    // A head that can no longer be sorted is skipped instead of stalling
    // the queue.
    void refusedHeadIsSkipped()
    {
        // Three heads in a row test the skipping: one is deleted after it was queued, one lies in
        // the .ssh folder of the home, and one can be sorted. A single advance has to get past
        // both unsuitable files.
        EngineRig rig;
        const DetectedFile gone = rig.file(QStringLiteral("gone.txt"));
        const DetectedFile next = rig.file(QStringLiteral("next.txt"));
        const DetectedFile secret = DetectedFile::at(rig.home.home() + QStringLiteral("/.ssh/id_ed25519"), S_IFREG);
        // The comma operator creates the folder first and then yields the path as the argument.
        // Without that order the file could not be written, as its parent folder would be missing.
        writeFile((QDir().mkpath(rig.home.home() + QStringLiteral("/.ssh")), secret.path()));
        rig.engine.enqueue({gone, secret, next}, std::nullopt, true, SortRequestOrigin::backgroundArrival);
        QFile::remove(gone.path());
        rig.engine.advanceQueueIfIdle();
        // Exactly one call means that the refused heads never reached the arrival flow, not even
        // briefly.
        QCOMPARE(rig.flow.calls.size(), 1);
        QVERIFY(rig.flow.calls.first().startsWith(QLatin1String("appeared next.txt skip=1 stable=1")));
        QVERIFY(rig.engine.queue().arrivalQueue().isEmpty());
    }

    // ---- arrival events ----

    void burstOnAnIdleBannerShowsTheFirstChunk()
    {
        EngineRig rig;
        setMode(QStringLiteral("wait"));
        // A burst of 26 is one more than a prompt takes. The first 25 go to the banner, and the
        // last one is queued under a group id even though it is alone.
        rig.engine.handleBurstAppeared(rig.files(QStringLiteral("b"), 26), false, SortRequestOrigin::backgroundArrival);
        QCOMPARE(rig.engine.group().members().size(), 25);
        QCOMPARE(rig.engine.queue().arrivalQueue().size(), 1);
        QVERIFY(rig.engine.queue().arrivalQueue().first().groupID);
        QVERIFY(rig.engine.group().stablePaths().isEmpty());
        QVERIFY(rig.flow.shown.last().startsWith(QLatin1String("groupAwaitingChoice b1.txt,b2.txt")));

        // Known files are dropped; what is left of a burst may be one file.
        rig.engine.handleBurstAppeared({rig.engine.group().members().first(), rig.file(QStringLiteral("solo.txt"))}, false,
                                       SortRequestOrigin::backgroundArrival);
        // Of the two files in this second burst one is already a member of the active group. The
        // one that remains is handled as a single arrival, not as a group of one, and ends up at
        // the tail because the banner is taken.
        QVERIFY(rig.flow.calls.last().startsWith(QLatin1String("appeared solo.txt skip=0 stable=0 force=0")));
        QCOMPARE(rig.queueNames().last(), QStringLiteral("solo.txt"));
    }

    // The banner is idle here, yet the burst may not overtake a file that is already waiting. All
    // three files join the tail under one group id, and the stable flag given for the burst is set
    // on its entries.
    void burstBehindWaitingFilesIsQueued()
    {
        EngineRig rig;
        rig.engine.enqueue({rig.file(QStringLiteral("first.txt"))}, std::nullopt, false, SortRequestOrigin::backgroundArrival);
        rig.engine.handleBurstAppeared(rig.files(QStringLiteral("d"), 3), true, SortRequestOrigin::userRequest);
        QCOMPARE(rig.engine.queue().arrivalQueue().size(), 4);
        QVERIFY(rig.engine.group().members().isEmpty());
        QVERIFY(rig.flow.shown.isEmpty());
        // Index 0 is the file that waited first, so the burst occupies 1 to 3. Comparing the first
        // and last of these shows a shared id.
        const auto group = rig.engine.queue().arrivalQueue().at(1).groupID;
        QVERIFY(group && rig.engine.queue().arrivalQueue().at(3).groupID == group);
        QVERIFY(rig.engine.queue().arrivalQueue().at(3).stable);
    }

    void settledFilesAreMarkedAndBackedUp()
    {
        EngineRig rig;
        LogCapture log;
        setMode(QStringLiteral("wait"));
        // A queued file: marked, no copy.
        const DetectedFile queued = rig.file(QStringLiteral("queued.txt"));
        rig.engine.enqueue({queued}, std::nullopt, false, SortRequestOrigin::backgroundArrival);
        rig.engine.handleFileStable(queued);
        QVERIFY(rig.engine.queue().arrivalQueue().first().stable);
        QVERIFY(!rig.window.rows.first().isDownloading);
        QVERIFY(log.contains(QStringLiteral("[Quimo] NotificationEngine: STABLE — queued file")));
        // The queue is emptied by hand so that the first part leaves nothing behind that could
        // advance when the banner is dismissed further down.
        testAccess(rig.engine).setArrivalQueue({});

        // The current file: the downloading flag clears, one copy per
        // settled event (the newest kept, the one it replaces gone), then
        // the waiting flow goes on.
        const DetectedFile current = rig.file(QStringLiteral("current.pdf"), QByteArray(5000, 'c'));
        rig.flow.handleFileAppeared(current, false, false, false, SortRequestOrigin::backgroundArrival);
        OneShotSignal waiter;
        // The waiter has to be in place before the settled event, since that event starts the copy
        // whose end will resume it.
        testAccess(rig.engine).setStabilityWaiter(waiter);
        bool resumed = false;
        waitStable(waiter, &resumed);
        rig.engine.handleFileStable(current);
        QCOMPARE(rig.flow.shown.last(), QStringLiteral("awaitingChoice current.pdf"));
        QVERIFY(rig.engine.arrival().currentFileStable());
        QTRY_VERIFY(resumed);
        // There is no polling here on purpose: once the waiter has resumed, the copy must already
        // be recorded. A flow that continued earlier could start work on the file without finding
        // its backup.
        QVERIFY(rig.engine.arrival().preFlightBackups().contains(current.path()));
        QVERIFY(log.contains(QStringLiteral("[Quimo] NotificationEngine: pre-flight backed up file to vault")));
        const QString firstCopy = rig.engine.arrival().preFlightBackups().value(current.path()).vaultFilename;
        // The current file may settle again after more was written to it, so a new copy is made.
        // The changed vault name proves the replacement, and the single remaining entry proves
        // that the older copy was removed.
        rig.engine.handleFileStable(current);
        QTRY_VERIFY(rig.engine.arrival().preFlightBackups().value(current.path()).vaultFilename != firstCopy);
        QTRY_COMPARE(vaultEntries().size(), 1);

        // A group member: one copy, however often it settles.
        rig.flow.dismiss();
        const auto group = rig.files(QStringLiteral("m"), 2);
        // The third argument asks for the prompt whatever the arrival mode. The group starts with
        // no stable members, so the log below can report 1 of 2 after the first event.
        rig.engine.activateGroup(group, {}, true, {});
        rig.engine.handleFileStable(group[0]);
        QTRY_VERIFY(rig.engine.arrival().preFlightBackups().contains(group[0].path()));
        rig.engine.handleFileStable(group[0]);
        // A missing second copy cannot be polled for, so the test gives one time to appear. The
        // expected two entries are the copy of current.pdf and a single copy of m1.txt.
        QTest::qWait(100);
        QCOMPARE(vaultEntries().size(), 2);
        QVERIFY(log.contains(QStringLiteral("[Quimo] NotificationEngine: STABLE — group member (1/2)")));
        // Both settled events reach the drag-copy side even though just the first one makes a
        // backup.
        QCOMPARE(rig.dragCopy.calls.count(QStringLiteral("markStable m1.txt")), 2);
    }

    // The waiting flow goes on to read what became of the copy.
    void failedPreFlightCopyResumesTheWaitingFlow()
    {
        EngineRig rig;
        LogCapture log;
        const DetectedFile current = rig.file(QStringLiteral("x.txt"));
        rig.flow.handleFileAppeared(current, false, false, false, SortRequestOrigin::backgroundArrival);
        // Deleting the file between its arrival and its settled event makes the copy fail for a
        // real reason, with no fake involved.
        QFile::remove(current.path()); // the copy will fail
        OneShotSignal waiter;
        testAccess(rig.engine).setStabilityWaiter(waiter);
        bool resumed = false;
        waitStable(waiter, &resumed);
        rig.engine.handleFileStable(current);
        QTRY_VERIFY(resumed);
        QVERIFY(rig.engine.arrival().preFlightBackups().isEmpty());
        // The failure is kept per path, so the resumed flow can tell a failed copy from one that
        // was never tried. Were the waiter not resumed on failure, the flow would hang.
        QVERIFY(rig.engine.arrival().copyFailure(current.path()));
        QVERIFY(log.contains(QStringLiteral("[Quimo] NotificationEngine: pre-flight backup FAILED (")));
    }

    // None of the 65 files is held by the queue or the banner, so each event banks a path. The
    // size stops at 64, which bounds the memory used by files that settle but never arrive.
    void bankHoldsAtMost64Paths()
    {
        EngineRig rig;
        for (const DetectedFile &f : rig.files(QStringLiteral("s"), 65))
            rig.engine.handleFileStable(f);
        QCOMPARE(rig.engine.arrival().seenStablePaths().size(), 64);
    }

    void lostFiles()
    {
        EngineRig rig;
        LogCapture log;
        setMode(QStringLiteral("wait"));
        // Queued: every entry of the path goes and picking ends.
        const DetectedFile queued = rig.file(QStringLiteral("queued.txt"));
        rig.engine.enqueue({queued}, std::nullopt, false, SortRequestOrigin::backgroundArrival);
        // The lost file is also the picked one. Leaving picking on would keep an id in the set
        // that no longer belongs to any row.
        testAccess(rig.engine).setQueuePicking(QSet<QUuid>{rig.engine.queue().arrivalQueue().first().id});
        rig.engine.handleFileLost(queued.url);
        QVERIFY(rig.engine.queue().arrivalQueue().isEmpty());
        QVERIFY(!rig.engine.queue().queuePicking());
        QVERIFY(log.contains(QStringLiteral("[Quimo] NotificationEngine: LOST — removed from queue")));

        // Group members: the prompt shrinks, then the banner goes.
        const auto group = rig.files(QStringLiteral("g"), 3);
        // No member is marked stable, which is why the last one is later shown with the
        // downloading mark.
        rig.engine.activateGroup(group, {}, false, {});
        rig.engine.handleFileLost(group[0].url);
        QCOMPARE(rig.flow.shown.last(), QStringLiteral("groupAwaitingChoice g2.txt,g3.txt"));
        QCOMPARE(rig.engine.arrival().lastDetectedFile()->filename, QStringLiteral("g2.txt"));
        // A lost member is also withdrawn from the operation and dropped from the drag copies,
        // where two are retained. Otherwise those parts would go on working with a path that is
        // gone.
        QCOMPARE(rig.flow.operation->withdrawn, QStringList{group[0].path()});
        QVERIFY(rig.dragCopy.calls.contains(QStringLiteral("retain 2")));
        QVERIFY(log.contains(QStringLiteral("[Quimo] NotificationEngine: LOST — removed from active group (2 left)")));
        rig.engine.handleFileLost(group[1].url);
        // Going from two members to one turns the group prompt into the ordinary single-file
        // prompt. The loss after that is then one of a current file and dismisses the banner.
        QCOMPARE(rig.flow.shown.last(), QStringLiteral("awaitingChoice g3.txt downloading"));
        rig.engine.handleFileLost(group[2].url);
        QCOMPARE(rig.flow.calls.last(), QStringLiteral("dismiss"));
        QVERIFY(!rig.engine.banner().isVisible());

        // The current file.
        const DetectedFile current = rig.file(QStringLiteral("current.txt"));
        rig.flow.handleFileAppeared(current, false, false, false, SortRequestOrigin::backgroundArrival);
        // Earlier steps may have stopped speech already, so the test compares with the count taken
        // here and expects exactly one more stop.
        const int stops = rig.speech.stops;
        rig.engine.handleFileLost(current.url);
        QVERIFY(log.contains(QStringLiteral("[Quimo] NotificationEngine: LOST")));
        QCOMPARE(rig.speech.stops, stops + 1);
        QVERIFY(!rig.engine.banner().isVisible());

        // No held file has this path. A late event for some other file must not disturb the state,
        // so it is logged and ignored.
        rig.engine.handleFileLost(QUrl::fromLocalFile(rig.inbox + QStringLiteral("/other.txt")));
        QVERIFY(log.contains(QStringLiteral("[Quimo] NotificationEngine: LOST — stale path mismatch, ignoring")));

        // A loss the drag-copy coordinator owns changes nothing here.
        const DetectedFile dragged = rig.file(QStringLiteral("dragged.txt"));
        rig.engine.enqueue({dragged}, std::nullopt, false, SortRequestOrigin::backgroundArrival);
        // The fake claims this path as its own loss. The file therefore stays queued although the
        // event names it exactly, unlike the first case in this test.
        rig.dragCopy.ownedLosses.insert(dragged.path());
        rig.engine.handleFileLost(dragged.url);
        QCOMPARE(rig.engine.queue().arrivalQueue().size(), 1);
    }

    // A group that loses all but one file is that file alone on the banner:
    // its name and its own controls, asked about or listened for as if it
    // had arrived by itself, never sorted unasked. A running sort goes on.
    // The last file leaving closes the banner as for any file.
    void aGroupDownToOneFileStandsAlone_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("state"); // "" the prompt; else what the banner shows then
        QTest::addColumn<QString>("appeared");
        QTest::addColumn<QString>("closing");
        // The placeholder is the force flag, the one part that varies between rows. Skipping,
        // stability and user origin are the same for every survivor that is handed on.
        const QString alone = QStringLiteral("appeared k2.txt skip=1 stable=1 force=%1 user=1");
        const QString lost = QStringLiteral("[Quimo] NotificationEngine: LOST");
        QTest::newRow("prompt") << "wait" << "" << alone.arg(1) << lost;
        QTest::newRow("prompt kept in speak mode") << "speak" << "" << alone.arg(1) << lost;
        QTest::newRow("prompt kept in skip mode") << "skip" << "" << alone.arg(1) << lost;
        // Force is 0 because speak mode by itself will listen for the remaining file, which
        // continues what the user was doing with the group.
        QTest::newRow("instruction being taken") << "speak" << "batchListening" << alone.arg(0) << lost;
        // Here force must be 1. Left to its mode, skip would sort the remaining file without
        // asking.
        QTest::newRow("instruction being taken in skip mode") << "skip" << "batchListening" << alone.arg(1) << lost;
        // The empty third column marks the case where nothing is handed on. The group stays active
        // with one member, so its final loss is logged as that of a last group member.
        QTest::newRow("sort running") << "wait" << "batchProcessing" << ""
                                      << "[Quimo] NotificationEngine: LOST — last group member, dismissing";
    }
    void aGroupDownToOneFileStandsAlone()
    {
        QFETCH(QString, mode);
        QFETCH(QString, state);
        QFETCH(QString, appeared);
        EngineRig rig;
        LogCapture log;
        setMode(mode);
        const auto files = rig.files(QStringLiteral("k"), 2);
        // Only the second file is stable and requested by the user. As the first one is removed
        // below, the stable=1 and user=1 in the expected call must come from the survivor's own
        // data.
        rig.engine.activateGroup(files, {files[1].path()}, true, {{files[1].path(), SortRequestOrigin::userRequest}});
        QCOMPARE(rig.flow.shown.last(), QStringLiteral("groupAwaitingChoice k1.txt,k2.txt"));
        if (state == QLatin1String("batchListening"))
            testAccess(rig.engine).setCurrentState(BannerState::batchListening{{files[0].filename, files[1].filename}});
        else if (state == QLatin1String("batchProcessing"))
            testAccess(rig.engine).setCurrentState(BannerState::batchProcessing{2, std::nullopt});
        // The count is taken after the state was set by hand, so it shows whether the loss itself
        // made the flow display something.
        const qsizetype shownBefore = rig.flow.shown.size();

        if (appeared.isEmpty()) {
            // During a running sort the member list still shrinks to one, but the banner is left
            // alone and no arrival call is made.
            rig.engine.handleFileLost(files[0].url);
            QCOMPARE(rig.engine.group().members().size(), 1);
            QCOMPARE(rig.flow.shown.size(), shownBefore);
        } else {
            rig.engine.handleFileVanished(files[0].url); // trashed
            QCOMPARE(rig.flow.calls.last(), appeared);
            QCOMPARE(rig.flow.shown.last(), QStringLiteral("awaitingChoice k2.txt"));
            QVERIFY(rig.engine.group().members().isEmpty());
            QCOMPARE(rig.engine.arrival().lastDetectedFile()->filename, QStringLiteral("k2.txt"));
            // Dismantling the group cancels its wait, and that coroutine finishes in the event
            // loop. It has to be given its turn before checking that it did not dismiss the banner
            // now showing k2.
            QCoreApplication::processEvents(); // the group's own wait ends, cancelled
            QVERIFY(!rig.flow.calls.contains(QStringLiteral("dismiss")));
            QVERIFY(rig.engine.banner().isVisible());
        }

        rig.engine.handleFileLost(files[1].url);
        QFETCH(QString, closing);
        // The closing text is compared with whole log lines. The short "LOST" therefore does not
        // match the longer line about the last group member, and each row proves which path was
        // taken.
        QVERIFY2(log.lines().contains(closing), qPrintable(log.lines().join(u'\n')));
        QCOMPARE(rig.flow.calls.last(), QStringLiteral("dismiss"));
        QVERIFY(!rig.engine.banner().isVisible());
    }

    // Vanishing is told apart from loss by the state. While a sort is running the file is expected
    // to leave its place, so the event is ignored; on a prompt it closes the banner.
    void vanishedFiles()
    {
        EngineRig rig;
        const DetectedFile current = rig.file(QStringLiteral("current.txt"));
        rig.flow.handleFileAppeared(current, false, true, false, SortRequestOrigin::backgroundArrival);
        testAccess(rig.engine).setCurrentState(BannerState::processing{current.filename, current.fileExtension, std::nullopt});
        rig.engine.handleFileVanished(current.url); // moved by its own sort
        QVERIFY(rig.engine.banner().isVisible());
        testAccess(rig.engine).setCurrentState(BannerState::awaitingChoice{current.filename, current.fileExtension, false});
        rig.engine.handleFileVanished(current.url);
        QVERIFY(!rig.engine.banner().isVisible());

        setMode(QStringLiteral("skip"));
        const auto group = rig.files(QStringLiteral("v"), 2);
        rig.engine.activateGroup(group, {}, false, {});
        QCOMPARE(rig.flow.shown.last(), QStringLiteral("batchProcessing 2"));
        // Skip mode started the batch at once, so a member that disappears is taken as moved by
        // the sort and stays in the list. A loss reported in the same state would remove it.
        rig.engine.handleFileVanished(group[0].url);
        QCOMPARE(rig.engine.group().members().size(), 2);
    }

    // ---- arrival choice ----

    void choiceRendezvous()
    {
        // An answer with nobody waiting is dropped and not stored, otherwise the first wait below
        // would return speak at once.
        EngineRig rig;
        rig.engine.resolveArrivalChoice(Choice::speak); // nobody waits
        std::optional<Choice> first, second;
        awaitInto(&rig.engine, &first);
        // There is room for one waiter. The second wait displaces the first, which ends as
        // dismissed so that its coroutine is not left suspended, and the next answer goes to the
        // newcomer alone.
        awaitInto(&rig.engine, &second);
        QTRY_COMPARE(first, std::optional(Choice::dismissed));
        rig.engine.resolveArrivalChoice(Choice::stash);
        QTRY_COMPARE(second, std::optional(Choice::stash));
        QVERIFY(!rig.engine.choice().waiting());
    }

    // On the manual clock the first deadline is 45 s. Rescheduling at 40 s moves it to 85 s, the
    // open popover postpones it to 130 s, and the hovered banner postpones it to 175 s, where the
    // wait is finally dismissed.
    void waitTimesOutAfter45sUnlessTheUserIsBusy()
    {
        EngineRig rig;
        testAccess(rig.engine).setCurrentState(BannerState::awaitingChoice{QStringLiteral("a.txt"), QStringLiteral("txt"), false});
        std::optional<Choice> got;
        awaitInto(&rig.engine, &got);
        rig.engine.scheduleWaitTimeout();
        rig.clock.advance(40s);
        testAccess(rig.engine).setSettingsPopoverOpen(true);
        rig.engine.scheduleWaitTimeout(); // an interaction: a fresh 45 s
        // This brings the clock to 84 s, past the original deadline of 45 s. No answer yet means
        // that the earlier timer was really replaced.
        rig.clock.advance(44s);
        QTest::qWait(20);
        QVERIFY(!got);
        rig.clock.advance(1s); // fires while the popover is open: postponed
        // The postponed timer is set up again by a coroutine. The test must see it sleeping before
        // it advances the clock, or the next 45 s would pass with nothing there to wake.
        QTRY_COMPARE(rig.clock.pendingSleepers(), 1);
        QVERIFY(!got);
        testAccess(rig.engine).setSettingsPopoverOpen(false);
        testAccess(rig.engine).setBannerHovered(true);
        rig.clock.advance(45s);
        QTRY_COMPARE(rig.clock.pendingSleepers(), 1);
        QVERIFY(!got);
        testAccess(rig.engine).setBannerHovered(false);
        rig.clock.advance(45s);
        QTRY_COMPARE(got, std::optional(Choice::dismissed));
    }

    // The same timer has different effects by state. A result stays on the banner however long it
    // is shown, while a hotkey prompt that still waits for input is closed.
    void timeOutOnAResultOrAHotkeyWait()
    {
        EngineRig rig;
        testAccess(rig.engine).setIsVisible(true);
        testAccess(rig.engine).setCurrentState(BannerState::done{});
        rig.engine.scheduleWaitTimeout();
        rig.clock.advance(45s);
        // Nothing is expected to happen, so there is no condition to poll. The short real wait
        // gives a wrong dismissal time to show itself.
        QTest::qWait(20);
        QVERIFY(rig.engine.banner().isVisible());

        testAccess(rig.engine).setCurrentState(BannerState::hotkeyListening{});
        testAccess(rig.engine).setHotkeyWaitActive(true);
        rig.engine.scheduleWaitTimeout();
        rig.clock.advance(45s);
        QTRY_VERIFY(!rig.engine.banner().isVisible());
    }

    // ---- groups ----

    void groupActivationByArrivalMode_data()
    {
        // In the expected strings the number is the group size, followed by how the instruction is
        // taken. explicit=0 says that the mode chose it and not an answer on the prompt.
        QTest::addColumn<QString>("mode");
        QTest::addColumn<bool>("microphone");
        QTest::addColumn<QString>("expected");
        QTest::newRow("wait") << "wait" << false << "groupAwaitingChoice a1.txt,a2.txt,a3.txt";
        QTest::newRow("speak, microphone") << "speak" << true << "batch 3 spoken explicit=0";
        // Speak mode needs a microphone. Without one the group falls back to typed input and is
        // not sorted without an instruction.
        QTest::newRow("speak, no microphone") << "speak" << false << "batch 3 typed explicit=0";
        QTest::newRow("type") << "type" << true << "batch 3 typed explicit=0";
        QTest::newRow("skip") << "skip" << true << "batch 3 none explicit=0";
    }
    void groupActivationByArrivalMode()
    {
        QFETCH(QString, mode);
        QFETCH(bool, microphone);
        QFETCH(QString, expected);
        EngineRig rig;
        setMode(mode);
        rig.flow.microphone = microphone;
        rig.engine.activateGroup(rig.files(QStringLiteral("a"), 3), {}, false, {});
        // Wait mode ends in a prompt and starts no batch, so its result is read from what was
        // shown. The other modes are read from the last call made to the flow.
        const QString last = mode == QLatin1String("wait") ? rig.flow.shown.first() : rig.flow.calls.last();
        QCOMPARE(last, expected);
        QCOMPARE(rig.engine.arrival().lastDetectedFile()->filename, QStringLiteral("a1.txt"));
    }

    void promptChoiceActsOnTheCurrentGroup()
    {
        EngineRig rig;
        setMode(QStringLiteral("speak"));
        const auto files = rig.files(QStringLiteral("p"), 3);
        // The file settles before the group exists. Activation has to take its path out of the
        // bank and into the group's stable set, as the event will not be repeated.
        rig.engine.handleFileStable(files[1]); // banked before grouping
        rig.engine.activateGroup(files, {}, true, {});
        QCOMPARE(rig.flow.shown.last(), QStringLiteral("groupAwaitingChoice p1.txt,p2.txt,p3.txt"));
        QCOMPARE(rig.engine.group().stablePaths(), QSet<QString>{files[1].path()});
        QVERIFY(rig.engine.arrival().seenStablePaths().isEmpty());
        QVERIFY(rig.engine.choice().waitTimeoutTask());
        // The group shrinks from three to two between prompt and answer. The batch of 2 below
        // shows that the answer acts on the members present at that moment and not on a list
        // captured when the prompt appeared.
        rig.engine.handleFileLost(files[2].url);
        rig.engine.resolveArrivalChoice(Choice::autoSort);
        QTRY_COMPARE(rig.flow.calls.last(), QStringLiteral("batch 2 none explicit=1"));
        // An answered prompt must cancel its timer, or the timer could later act on whatever the
        // banner shows by then.
        QVERIFY(rig.engine.choice().waitTimeoutTask()->isCancelled());
    }

    void unansweredPromptDismissesAndTheQueueFollows()
    {
        EngineRig rig;
        setMode(QStringLiteral("wait"));
        rig.engine.activateGroup(rig.files(QStringLiteral("w"), 2), {}, false, {});
        rig.engine.enqueue({rig.file(QStringLiteral("next.txt"))}, std::nullopt, false, SortRequestOrigin::backgroundArrival);
        // The timer has to be sleeping before the clock moves, otherwise the advance would miss
        // it.
        QTRY_COMPARE(rig.clock.pendingSleepers(), 1);
        rig.clock.advance(45s);
        QTRY_VERIFY(rig.flow.calls.contains(QStringLiteral("dismiss")));
        // Not answering means that the files are left where they are. The dismissal also frees the
        // banner, so the queued file follows without any further call.
        QVERIFY(QFile::exists(rig.inbox + QStringLiteral("/w1.txt")));
        QTRY_COMPARE(rig.flow.shown.last(), QStringLiteral("awaitingChoice next.txt downloading"));
    }

    void ungroupPutsTheRestAtTheHeadOfTheQueue()
    {
        EngineRig rig;
        LogCapture log;
        setMode(QStringLiteral("wait"));
        rig.engine.enqueue({rig.file(QStringLiteral("waiting.txt"))}, std::nullopt, false, SortRequestOrigin::backgroundArrival);
        const auto files = rig.files(QStringLiteral("u"), 3);
        // Each of the remaining files carries one special property: u3 is stable and u2 comes from
        // the user. This shows that flags are kept per file when the entries are rebuilt.
        rig.engine.activateGroup(files, {files[2].path()}, false,
                                 {{files[1].path(), SortRequestOrigin::userRequest}});
        testAccess(rig.engine).setCurrentState(BannerState::batchProcessing{});
        rig.engine.ungroupActiveGroup(); // only on the prompt
        QCOMPARE(rig.engine.group().members().size(), 3);
        testAccess(rig.engine).setCurrentState(BannerState::groupAwaitingChoice{});
        rig.engine.ungroupActiveGroup();
        // The first member takes the banner, and the others go ahead of the file that was already
        // waiting, in their old order. They have no group id any more, so they come up one at a
        // time.
        QCOMPARE(rig.queueNames(), (QStringList{QStringLiteral("u2.txt"), QStringLiteral("u3.txt"), QStringLiteral("waiting.txt")}));
        QCOMPARE(rig.engine.queue().arrivalQueue().at(0).origin, SortRequestOrigin::userRequest);
        QVERIFY(rig.engine.queue().arrivalQueue().at(1).stable);
        QVERIFY(!rig.engine.queue().arrivalQueue().at(0).groupID);
        QVERIFY(log.contains(QStringLiteral("[Quimo] NotificationEngine: ungrouped — 1 on the banner, 2 to the head of the queue")));
        QVERIFY(rig.flow.calls.last().startsWith(QLatin1String("appeared u1.txt skip=1 stable=0")));
        QTest::qWait(20); // the cancelled prompt body must not dismiss the new banner
        QVERIFY(!rig.flow.calls.contains(QStringLiteral("dismiss")));
    }

    // ---- tray actions ----

    void trayActions_data()
    {
        // The queue as letters; a group is letters in brackets sharing one id.
        QTest::addColumn<QString>("queue");
        // An action is a word followed by letters that name files. For ungroup, the letter stands
        // for the group which that file belonged to at the start.
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<bool>("result");
        QTest::newRow("move up first") << "A[BC]D" << "sortFirst A" << "A[BC]D" << true;
        QTest::newRow("move up member of first group") << "[AB]CD" << "sortFirst B" << "[AB]CD" << true;
        // A group moves and is passed as one block. E climbs over all of BCD in one step, but not
        // past A: the action moves a file up by one block and not to the head.
        QTest::newRow("move up over a group") << "A[BCD]E" << "sortFirst E" << "A E[BCD]" << true;
        QTest::newRow("move up a group member") << "A[BCD]E" << "sortFirst C" << "[BCD]A E" << true;
        QTest::newRow("drag onto itself") << "ABCD" << "reorder A A" << "ABCD" << false;
        QTest::newRow("drag within a group") << "A[BC]D" << "reorder B C" << "A[BC]D" << false;
        // The direction of the drag decides the side of the target: dragged up, D lands before B;
        // dragged down, as in the next row, A lands after C.
        QTest::newRow("drag up") << "ABCD" << "reorder D B" << "ADBC" << true;
        QTest::newRow("drag down") << "ABCD" << "reorder A C" << "BCAD" << true;
        // Dropping on a member never splits its group. D goes above the whole block, and in the
        // downward case of the next row A goes below it.
        QTest::newRow("drag above a group") << "A[BC]D" << "reorder D C" << "AD[BC]" << true;
        QTest::newRow("drag below a group") << "A[BC]D" << "reorder A B" << "[BC]AD" << true;
        QTest::newRow("drag a group") << "A[BC]D" << "reorder B D" << "AD[BC]" << true;
        // Picked files are gathered where the first of them stood, so E moves up to B while C and
        // D keep their order.
        QTest::newRow("commit picks") << "ABCDE" << "pick B E commit" << "A[BE]CD" << true;
        // A single pick forms no group, so committing it changes nothing in the queue.
        QTest::newRow("commit one pick") << "ABC" << "pick B commit" << "ABC" << true;
        QTest::newRow("group all") << "[AB]C[DE]" << "groupAll" << "[ABCDE]" << true;
        QTest::newRow("ungroup") << "A[BC]D" << "ungroup B" << "ABCD" << true;
        QTest::newRow("clear") << "A[BC]D" << "clear" << "" << true;
        // Removing one member leaves the group id on the other, which is why C is still shown in
        // brackets.
        QTest::newRow("remove") << "A[BC]D" << "remove B" << "A[C]D" << true;
    }
    void trayActions()
    {
        QFETCH(QString, queue);
        QFETCH(QString, action);
        QFETCH(QString, expected);
        QFETCH(bool, result);
        EngineRig rig;
        QHash<QChar, QUuid> ids;
        std::optional<QUuid> group;
        QHash<QChar, QUuid> groupOf;
        // Brackets only switch the current group id on and off; letters create files. For "A[BC]D"
        // the ids passed to enqueue are none, g, g and none.
        for (QChar c : queue) {
            if (c == u'[') {
                group = QUuid::createUuid();
                continue;
            }
            if (c == u']') {
                group.reset();
                continue;
            }
            rig.engine.enqueue({rig.file(QString(c))}, group, false, SortRequestOrigin::backgroundArrival);
            // Enqueuing appends, so the last entry is always the one just added for this letter.
            ids.insert(c, rig.engine.queue().arrivalQueue().last().id);
            if (group)
                groupOf.insert(c, *group);
        }
        ArrivalQueueActions actions = rig.engine.makeQueueActions();
        const QStringList words = action.split(u' ');
        const auto id = [&](int i) { return ids.value(words.at(i).at(0)); };
        // Only reorder reports success. The other actions return nothing, so their rows expect
        // true.
        bool answer = true;
        if (words[0] == QLatin1String("sortFirst"))
            actions.sortFirst(id(1));
        else if (words[0] == QLatin1String("reorder"))
            answer = actions.reorder(id(1), id(2));
        else if (words[0] == QLatin1String("pick")) {
            actions.beginPicking(id(1));
            // The first letter is already picked by beginPicking, and the last word is "commit".
            // For "pick B E commit" the loop therefore toggles only E.
            for (int i = 2; i < words.size() - 1; ++i)
                actions.togglePick(id(i));
            actions.commitPicking();
            QVERIFY(!rig.engine.queue().queuePicking());
        } else if (words[0] == QLatin1String("groupAll"))
            actions.groupAll();
        else if (words[0] == QLatin1String("ungroup"))
            actions.ungroup(groupOf.value(words[1].at(0)));
        else if (words[0] == QLatin1String("clear"))
            actions.clear();
        else if (words[0] == QLatin1String("remove"))
            actions.remove(id(1));
        QCOMPARE(answer, result);

        // Render the queue back in the same notation.
        QString rendered;
        // This holds the group id of the bracket that is currently open. Comparing ids, and not
        // just whether one is present, closes and reopens brackets between two neighbouring
        // groups.
        std::optional<QUuid> open;
        for (const auto &e : rig.engine.queue().arrivalQueue()) {
            if (e.groupID != open) {
                if (open)
                    rendered += u']';
                else if (!rendered.isEmpty() && e.groupID)
                    rendered += u' ';
                if (e.groupID)
                    rendered += u'[';
                open = e.groupID;
            } else if (!e.groupID && !rendered.isEmpty() && rendered.back() == u']') {
                rendered += u' ';
            }
            rendered += e.file.filename;
        }
        // A group at the tail has no following entry to close it, so its bracket is added here.
        if (open)
            rendered += u']';
        QString normalised = expected;
        // Spaces serve only to make the rows readable and are stripped from both sides before
        // comparing.
        QCOMPARE(rendered.remove(u' '), normalised.remove(u' '));
        QCOMPARE(rig.window.rows.size(), rig.engine.queue().arrivalQueue().size());
        // This runs over the original letters, so files taken out by remove and clear are checked
        // too: leaving the queue must not delete anything from the inbox.
        for (QChar file : queue)
            if (file.isLetter())
                QVERIFY(QFile::exists(rig.inbox + u'/' + file)); // no action touches a file
    }

    void togglingOutsidePickingDoesNothing()
    {
        EngineRig rig;
        rig.engine.enqueue({rig.file(QStringLiteral("A"))}, std::nullopt, false, SortRequestOrigin::backgroundArrival);
        const QUuid a = rig.engine.queue().arrivalQueue().first().id;
        auto actions = rig.engine.makeQueueActions();
        const int updates = rig.window.updates;
        actions.togglePick(a);
        QCOMPARE(rig.window.updates, updates);
        actions.beginPicking(a);
        actions.togglePick(a);
        // Taking back the only pick leaves an empty set, which differs from no set at all: picking
        // goes on until it is committed or ended. The window has to receive the same distinction.
        QCOMPARE(rig.engine.queue().queuePicking(), std::optional(QSet<QUuid>{}));
        QCOMPARE(rig.window.picking, std::optional(QSet<QUuid>{}));
    }

    // Dropping a tray row on the banner turns the current file and the dragged block into one
    // group of at most twelve. The drag must have been announced first.
    void addToCurrentTakesUpToTwelve()
    {
        EngineRig rig;
        setMode(QStringLiteral("speak"));
        auto actions = rig.engine.makeQueueActions();
        const DetectedFile current = rig.file(QStringLiteral("current.txt"));
        rig.flow.handleFileAppeared(current, false, true, false, SortRequestOrigin::userRequest);
        rig.engine.enqueue(rig.files(QStringLiteral("big"), 11), QUuid::createUuid(), false, SortRequestOrigin::backgroundArrival);
        rig.engine.enqueue({rig.file(QStringLiteral("single.txt"))}, std::nullopt, true, SortRequestOrigin::backgroundArrival);
        // Index 3 is somewhere inside the group of eleven. Any member stands for its whole group
        // when it is dropped.
        const QUuid member = rig.engine.queue().arrivalQueue().at(3).id;

        QVERIFY(!actions.addToCurrent(member)); // no tray drag under way
        actions.dragChanged(true);
        QVERIFY(rig.flow.calls.contains(QStringLiteral("copyDragChanged 1")));
        // The drag remembers which banner it began over. A drop is valid only while the generation
        // is still the same.
        QCOMPARE(rig.engine.queue().queueDragGeneration(), std::optional(rig.engine.banner().generation()));
        QVERIFY(actions.addToCurrent(member)); // 1 + 11: exactly twelve
        QCOMPARE(rig.engine.group().members().size(), 12);
        QCOMPARE(rig.engine.group().members().first().filename, QStringLiteral("current.txt"));
        // The stable flag comes from the current file's own arrival, while the eleven newcomers
        // were queued as not stable.
        QCOMPARE(rig.engine.group().stablePaths(), QSet<QString>{current.path()});
        QCOMPARE(rig.queueNames(), QStringList{QStringLiteral("single.txt")});
        actions.dragChanged(false);
        QVERIFY(!rig.engine.queue().queueDragGeneration());
    }

    // Each refusal is tested with the other conditions met as far as possible, and the same queued
    // file is accepted at the end. This shows that a refused drop leaves the row in the queue.
    void addToCurrentRules()
    {
        EngineRig rig;
        setMode(QStringLiteral("speak"));
        auto actions = rig.engine.makeQueueActions();
        const DetectedFile current = rig.file(QStringLiteral("current.txt"));
        rig.flow.handleFileAppeared(current, false, true, false, SortRequestOrigin::userRequest);
        rig.engine.enqueue({rig.file(QStringLiteral("late.txt"))}, std::nullopt, false, SortRequestOrigin::backgroundArrival);
        const QUuid late = rig.engine.queue().arrivalQueue().first().id;

        actions.dragChanged(true);
        // Showing any new state raises the banner's generation, so the drag begun one line earlier
        // no longer matches.
        rig.flow.show(BannerState::processing{}); // the banner moved on since the drag began
        QVERIFY(!actions.addToCurrent(late));
        // Starting the drag again makes the generations match, so the refusal that follows is due
        // to the processing state alone.
        actions.dragChanged(true);
        QVERIFY(!actions.addToCurrent(late)); // processing is not waiting
        rig.flow.show(BannerState::awaitingChoice{current.filename, current.fileExtension, false});
        actions.dragChanged(true);
        // The prompt is still on screen, but its group has already been sent off to be sorted. A
        // file joining now would be missed by that sort.
        testAccess(rig.engine).setGroupSortDispatched(true);
        QVERIFY(!actions.addToCurrent(late));
        testAccess(rig.engine).setGroupSortDispatched(false);
        QVERIFY(actions.addToCurrent(late));
        // Speak mode is set, yet the enlarged group gets a prompt, so nothing is started before
        // the user has answered for the new set of files.
        QCOMPARE(rig.flow.shown.last(), QStringLiteral("groupAwaitingChoice current.txt,late.txt"));
        QCOMPARE(rig.engine.group().stablePaths(), QSet<QString>{current.path()});
        QCOMPARE(rig.engine.group().origins().value(current.path()), SortRequestOrigin::userRequest);
        QCOMPARE(rig.engine.group().origins().value(rig.inbox + QStringLiteral("/late.txt")), SortRequestOrigin::backgroundArrival);
        QVERIFY(rig.engine.queue().arrivalQueue().isEmpty());
    }

    void groupOfTenRefusesThreeTakesTwo()
    {
        EngineRig rig;
        auto actions = rig.engine.makeQueueActions();
        rig.engine.activateGroup(rig.files(QStringLiteral("t"), 10), {}, true, {});
        const QUuid three = QUuid::createUuid(), two = QUuid::createUuid();
        rig.engine.enqueue(rig.files(QStringLiteral("three"), 3), three, false, SortRequestOrigin::backgroundArrival);
        rig.engine.enqueue(rig.files(QStringLiteral("two"), 2), two, false, SortRequestOrigin::backgroundArrival);
        actions.dragChanged(true);
        // 10 + 3 would make 13, so the block is refused as a whole; the queue still holding five
        // entries shows that no part of it was taken. 10 + 2 gives exactly twelve and is accepted.
        QVERIFY(!actions.addToCurrent(rig.engine.queue().arrivalQueue().first().id));
        QCOMPARE(rig.engine.queue().arrivalQueue().size(), 5);
        QVERIFY(actions.addToCurrent(rig.engine.queue().arrivalQueue().last().id));
        QCOMPARE(rig.engine.group().members().size(), 12);
        QCOMPARE(rig.engine.group().members().first().filename, QStringLiteral("t1.txt"));
    }

    // ---- sounds ----

    void summonRequestsMergeAndTheSettingSilences()
    {
        TempHome home;
        ManualClock clock;
        QStringList played;
        // The sound functions share a clock and a player factory that outlive this test. Both
        // point at local objects here and must be put back at the end.
        QuimoSoundEffects::setClockForTesting(&clock);
        // The fake player writes its name and volume to the list at the moment it plays, so the
        // order of the list is the order of the sounds.
        struct Recorded : QuimoSoundEffects::Player {
            QStringList *log;
            QString name;
            double volume = 0;
            void setVolume(double v) override { volume = v; }
            void play() override { *log << QStringLiteral("%1@%2").arg(name).arg(volume); }
            bool isPlaying() const override { return false; }
        };
        QuimoSoundEffects::setPlayerFactoryForTesting(
            [&](QuimoSoundEffects::Cue cue) -> std::expected<std::unique_ptr<QuimoSoundEffects::Player>, QString> {
                if (cue == QuimoSoundEffects::Cue::error)
                    return std::unexpected(QStringLiteral("no such file"));
                auto p = std::make_unique<Recorded>();
                p->log = &played;
                p->name = QuimoSoundEffects::resourceName(cue);
                return p;
            });
        using QuimoSoundEffects::Cue;
        // A summon sound waits 120 ms, and a repeated request starts the wait again. Requests at 0
        // and 50 ms give one sound at 170 ms: nothing at 169 ms, one at 170 ms. The done cue does
        // not wait and so comes first.
        QuimoSoundEffects::play(Cue::summon);
        clock.advance(50ms);
        QuimoSoundEffects::play(Cue::summon);
        QuimoSoundEffects::play(Cue::done);
        QCOMPARE(played, QStringList{QStringLiteral("quimo_user_done_speaking@0.8")});
        clock.advance(119ms);
        QTest::qWait(10);
        QCOMPARE(played.size(), 1);
        clock.advance(1ms);
        QTRY_COMPARE(played.size(), 2);
        QCOMPARE(played.last(), QStringLiteral("quimo_summon@0.8"));
        // The factory returns an error for this cue. Playing it must do nothing, as a missing
        // sound may not disturb the flow that asked for it.
        QuimoSoundEffects::play(Cue::error); // missing: silent
        QCOMPARE(played.size(), 2);

        // The immediate request takes the place of the pending one. After 200 ms the count is
        // still 3, so the delayed sound was cancelled and not played as well.
        QuimoSoundEffects::play(Cue::summon);
        QuimoSoundEffects::playImmediately(Cue::summon);
        QCOMPARE(played.size(), 3);
        clock.advance(200ms);
        QTest::qWait(10);
        QCOMPARE(played.size(), 3);

        // A string is not a valid value for this switch, so "no" does not silence anything and the
        // success cue is played.
        UserDefaults::standard().setValue(QStringLiteral("quimo.banner.audioEnabled"), QStringLiteral("no"));
        QuimoSoundEffects::play(Cue::success);
        QCOMPARE(played.size(), 4);
        // This summon is requested while sound is on and falls due after it was switched off. The
        // count staying at 4 shows that the setting is read again when the delay ends.
        QuimoSoundEffects::play(Cue::summon);
        UserDefaults::standard().setValue(QStringLiteral("quimo.banner.audioEnabled"), false);
        clock.advance(120ms);
        QTest::qWait(10);
        QuimoSoundEffects::play(Cue::success);
        QCOMPARE(played.size(), 4);
        QuimoSoundEffects::setPlayerFactoryForTesting({});
        QuimoSoundEffects::setClockForTesting(nullptr);
    }

    void cuesAreBuiltIn()
    {
        for (auto cue : {QuimoSoundEffects::Cue::summon, QuimoSoundEffects::Cue::done, QuimoSoundEffects::Cue::success,
                         QuimoSoundEffects::Cue::error}) {
            QFile f(QuimoSoundEffects::resourcePath(cue));
            QVERIFY2(f.open(QIODevice::ReadOnly), qPrintable(f.fileName()));
            // 44 bytes is the size of the plain WAV header, with "RIFF" at offset 0 and "WAVE" at
            // offset 8.
            const QByteArray head = f.read(44);
            QVERIFY(head.startsWith("RIFF") && head.mid(8, 4) == "WAVE");
            // The limit works out at 44 + 8820 = 8864 bytes, which is 4410 samples of two bytes
            // after the header. A file holding a header and little else fails here.
            QVERIFY(f.size() > 44 + 2 * 4410); // at least 0.1 s
        }
    }
};

// This main creates a core application, which supplies the event loop for the coroutines and
// polling macros without needing a display. The moc include after it is required because the
// Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestArrivalEngine)
#include "tst_arrivalengine.moc"
