/*
 * Runs the application's start-up work against recording doubles and, in some tests, against real
 * engines, and checks what starts, in which order and at which moment. Most tests build an
 * OperationalQuimoApp from a container and a StartupLinks holding just the parts under test, then
 * drive it through contentShown() or the onboarding setting. The housekeeping tests leave the
 * application out and run the two Housekeeping phases directly on a store and a vault. The doubles
 * write their calls into lists, so order is compared as plain strings. Doubles and links are
 * declared before the application in each test, so they outlive it.
 */
#include "app/ArrivalStartup.h"
#include "app/ContentStartup.h"
#include "app/GraphicsBackend.h"
#include "app/Housekeeping.h"
#include "app/OperationalQuimoApp.h"
#include "app/StashStartup.h"
#include "app/StoreHousekeeping.h"

#include "arrival/InboxWatcher.h"
#include "arrival/NotificationEngine.h"
#include "content/ContentIndexer.h"
#include "content/ContentPreparationMonitor.h"
#include "core/AppPaths.h"
#include "core/Async.h"
#include "core/Json.h"
#include "core/KeychainWrapper.h"
#include "core/NotificationCenter.h"
#include "core/UserDefaults.h"
#include "files/AccessSettings.h"
#include "files/FilesFixture.h"
#include "model/ContainerFactory.h"
#include "model/ModelContainer.h"
#include "store/SettingsManager.h"
#include "support/LogCapture.h"
#include "support/ScopedMounts.h"
#include "support/TempHome.h"

#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

#include <sys/stat.h>

using namespace quimo;

namespace {

// Records every call in order; a step named in `failing` answers an error.
// An update check that ends only when the test says so, on a version of its own.
class HeldUpdateCheck : public UpdateLink
{
public:
    explicit HeldUpdateCheck(QString version) : m_version(std::move(version)) {}
    QCoro::Task<void> checkForUpdates() override
    {
        // Counted before the wait, so a test can tell that the check has begun while it is still
        // unfinished.
        ++started;
        co_await m_done;
    }
    QString currentVersion() const override { return m_version; }
    // Lets the suspended checkForUpdates() run to its end; until then whoever awaits the check
    // stays waiting too.
    void finish() { m_done.resume({}); }
    int started = 0;

private:
    QString m_version;
    OneShotSignal m_done;
};

// Every override ends in answer(), which logs the step's label and decides between success and
// refusal. Arguments that matter are folded into the label, such as "commit:2" for two ids, so a
// single string comparison covers both the step and its argument.
class FakeStore : public HousekeepingStore
{
public:
    QStringList calls;
    // Holds whole labels, argument included: "commit:2" refuses a commit of two ids, while a bare
    // "commit" would match nothing.
    QSet<QString> failing;
    std::vector<ExpiredVaultFile> expired;
    QSet<QString> pendingMeanwhile; // rows that turned pending after collection
    // Empty by default, and recovery then answers at once. Once emplaced, recovery stays suspended
    // until the test resumes the signal.
    std::optional<OneShotSignal> holdRecovery;

    // The step is logged before the refusal is looked up, so a step that fails still appears in
    // `calls`; the expected lists of the failing rows count on that.
    template <typename T>
    Result<T> answer(const QString &step, T value)
    {
        calls.append(step);
        if (failing.contains(step))
            return std::unexpected(QStringLiteral("%1 refused").arg(step));
        return value;
    }
    // Separate from the template because a Result<void> has no value to pass in; logging and
    // refusal follow the same order.
    Result<void> answer(const QString &step)
    {
        calls.append(step);
        if (failing.contains(step))
            return std::unexpected(QStringLiteral("%1 refused").arg(step));
        return {};
    }

    QCoro::Task<Result<void>> recoverPendingChatMoves() override
    {
        // The wait comes before answer(), so "recover" is missing from `calls` for as long as
        // recovery is held.
        if (holdRecovery)
            co_await *holdRecovery;
        co_return answer(QStringLiteral("recover"));
    }
    QCoro::Task<Result<std::vector<ExpiredVaultFile>>> collectExpiredVault() override
    {
        co_return answer(QStringLiteral("collectExpired"), expired);
    }
    QCoro::Task<Result<std::vector<QString>>> commitVaultPurge(std::vector<PersistentIdentifier> ids) override
    {
        // The answer is built from `expired` and not from the ids, which only supply the count in
        // the label. With A.pdf and B.zip expired and B.zip in `pendingMeanwhile`, the label is
        // "commit:2" but only A.pdf is returned as removed.
        std::vector<QString> removed;
        for (const auto &file : expired)
            if (!pendingMeanwhile.contains(file.filename))
                removed.push_back(file.filename);
        co_return answer(QStringLiteral("commit:%1").arg(ids.size()), removed);
    }
    QCoro::Task<Result<QSet<QString>>> allVaultFilenames() override
    {
        // One known name, whatever the test put in `expired`; this is where the 1 of
        // "cleanOrphans:1" comes from.
        co_return answer(QStringLiteral("allFilenames"), QSet<QString>{QStringLiteral("A.pdf")});
    }
    QCoro::Task<Result<void>> pruneStaleMemories() override { co_return answer(QStringLiteral("pruneMemories")); }
    QCoro::Task<Result<void>> pruneHistory(int cap) override { co_return answer(QStringLiteral("pruneHistory:%1").arg(cap)); }
};

// Writes into the store's list and not one of its own, so the order between database steps and
// file removals can be checked, for instance that "commit:2" precedes "remove:A.pdf".
class FakeVault : public HousekeepingVault
{
public:
    // Borrowed, not owned: the store whose list this is must live longer than the vault.
    QStringList *calls;
    bool orphanFailure = false;
    explicit FakeVault(QStringList *log) : calls(log) {}
    void removeVaultFile(const QString &filename) override { calls->append(QStringLiteral("remove:") + filename); }
    std::expected<void, QString> cleanOrphans(const QSet<QString> &known) override
    {
        // Logs the number of known names before failing, so a refused clean-up is still visible as
        // a call.
        calls->append(QStringLiteral("cleanOrphans:%1").arg(known.size()));
        if (orphanFailure)
            return std::unexpected(QStringLiteral("listing refused"));
        return {};
    }
};

// Two entries are easily confused here: "hotkey" is the press that may follow up a visible answer,
// "speak" is a fresh question. The container given to configure() is not kept.
class FakeArrival : public ArrivalEngineLink
{
public:
    QStringList calls;
    void configure(std::shared_ptr<ModelContainer>) override { calls.append(QStringLiteral("configure")); }
    void startWatching() override { calls.append(QStringLiteral("start")); }
    void stopWatching() override { calls.append(QStringLiteral("stop")); }
    void startHotkeyFromVisibleAnswer() override { calls.append(QStringLiteral("hotkey")); }
    void startHotkey() override { calls.append(QStringLiteral("speak")); }
    ServicesRequestHandler *servicesRequestHandler() override { return nullptr; }
};

class FakeHotkey : public HotkeyLink
{
public:
    int registrations = 0;
    int unregistrations = 0;
    // The answer registerHotkey() gives: true for a shortcut that was taken, false for one that
    // was not.
    bool grabbed = true;
    std::function<void()> action;
    bool registerHotkey(quint32, quint16, std::function<void()> a) override
    {
        ++registrations;
        // Kept so that a test can press the hotkey by calling `action`; it is empty until the
        // first registration, and a later registration replaces it.
        action = std::move(a);
        return grabbed;
    }
    void unregister() override { ++unregistrations; }
};

// Records the per-arrival flow's announcements and the hotkey questions; the
// rest of the engine's other flows is not reached here.
class RecordingFlow : public ArrivalFlowLinks, public HotkeyQuestionLink
{
public:
    QStringList appeared;
    QStringList questions;
    void handleFileAppeared(const DetectedFile &file, bool, bool, bool, SortRequestOrigin) override
    {
        // Only the bare file name is kept, so the inbox a file came from has to be told by giving
        // files different names.
        appeared.append(file.filename);
    }
    void cancelInFlightSingleSort() override {}
    void startAllAtOnceBatchTask(const QList<DetectedFile> &, GroupCapture, bool) override {}
    std::shared_ptr<NotificationOperation> makeOperation(const QList<QUrl> &, const QSet<QString> &) override { return nullptr; }
    void show(const NotificationState &) override {}
    void dismiss() override {}
    void copyDragChanged(bool) override {}
    void stashGroup(const QList<DetectedFile> &) override {}
    void cancelTypedTextSubmission() override {}
    bool microphonePermissionGranted() override { return false; }
    void startHotkey() override { questions.append(QStringLiteral("fresh")); }
    void startHotkeyFromVisibleAnswer() override { questions.append(QStringLiteral("follow-up")); }
    void startHotkeyWithInput(const QString &inputMode) override { questions.append(inputMode); }
};

// Creates missing parent folders and hands the path back, so a call can stand where the path is
// needed. The result is empty when the file can't be opened. The content is flushed when `file` is
// destroyed on return.
QString writeFile(const QString &path)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.write("content");
    return path;
}

// Goes through the watchers the engine has at this moment, so it has to be called again after a
// change of inboxes has replaced them.
void syncWatchers(const NotificationEngine &engine)
{
    for (const auto &watcher : engine.services().watchers())
        watcher->sync();
}

// A real indexer over its own database, its preparation monitor on a manual
// clock, and the content link the start-up work is given.
struct ContentBed {
    // Members are built in the order they are declared, not in the order of this list. The clock
    // is not named here, yet it exists before the monitor takes it because it is declared earlier.
    explicit ContentBed(const QString &db) : indexer(options(db)), monitor(indexer, clock), content(monitor, indexer)
    {
        links.content = &content;
    }
    // Static, because it runs while the first member is being initialised and must not touch the
    // rest of the object.
    static ContentIndexer::Options options(const QString &db)
    {
        ContentIndexer::Options o;
        o.databasePath = db;
        // No pause between pieces of work, so the tests don't wait on deliberate slowness.
        o.pacing = std::chrono::milliseconds(0);
        o.idlePriority = false; // a busy machine must not starve the test
        return o;
    }
    // The order of the fields matters: the monitor is built from the indexer and the clock, and
    // the content link from the monitor and the indexer. Destruction runs the other way round, so
    // each goes before what it was built from.
    ContentIndexer indexer;
    ManualClock clock;
    ContentPreparationMonitor monitor;
    ContentStartup content;
    StartupLinks links;
};

} // namespace

// Qt Test runs each private slot as a test; a slot ending in _data fills the table for the test of
// the same name, which then runs once per row. init() and cleanup() surround every row, so each
// one gets a fresh home.
class TestStartup : public QObject
{
    Q_OBJECT

    std::unique_ptr<test::TempHome> home;

    // The store file lies in the current temporary home, so this can't be called before init() has
    // run. A second call within one test names the same file again.
    std::shared_ptr<ModelContainer> container()
    {
        auto c = ContainerFactory::makeContainer(home->path() + QStringLiteral("/test.store"));
        Q_ASSERT(c);
        return c;
    }

private slots:
    // The drivers' shader caches go off when the cache folder's disk has
    // little room, and only then; a cache the person set up is left as set.
    void shaderCachesGoOffOnANearlyFullDisk_data()
    {
        QTest::addColumn<bool>("smallDisk");
        // The name of a variable to set before the guard runs, not its value; empty means that
        // nothing was set by hand.
        QTest::addColumn<QByteArray>("setByHand");
        QTest::addColumn<QByteArrayList>("turnedOff");
        const QByteArrayList mesa{"MESA_SHADER_CACHE_DISABLE", "MESA_GLSL_CACHE_DISABLE"};
        const QByteArrayList others{"__GL_SHADER_DISK_CACHE", "QT_DISABLE_SHADER_DISK_CACHE"};
        QTest::newRow("room enough") << false << QByteArray() << QByteArrayList{};
        QTest::newRow("nearly full") << true << QByteArray() << mesa + others;
        // Choosing Mesa's folder spares Mesa's two switches only; the two other caches still go
        // off on the small disk.
        QTest::newRow("Mesa's folder chosen by hand") << true << QByteArray("MESA_SHADER_CACHE_DIR") << others;
    }
    void shaderCachesGoOffOnANearlyFullDisk()
    {
        QFETCH(bool, smallDisk);
        QFETCH(QByteArray, setByHand);
        QFETCH(QByteArrayList, turnedOff);
        // The four switches the guard may set, plus the folder variable. The last is in no
        // `turnedOff` list, so the check below also requires that the guard doesn't set it by
        // itself.
        const QByteArrayList names{"MESA_SHADER_CACHE_DISABLE", "MESA_GLSL_CACHE_DISABLE", "__GL_SHADER_DISK_CACHE",
                                   "QT_DISABLE_SHADER_DISK_CACHE", "MESA_SHADER_CACHE_DIR"};
        const auto clear = [&names] {
            for (const QByteArray &name : names)
                qunsetenv(name.constData());
        };
        // Environment variables belong to the whole process: they are cleared first so that a
        // value inherited from the caller can't decide the result, and again on leaving. The scope
        // guard also covers the early returns of a failed QVERIFY or a QSKIP.
        clear();
        const auto cleared = qScopeGuard(clear);
        test::ScopedMounts mounts;
        if (smallDisk) {
            if (!test::enterOwnMountNamespace())
                QSKIP("this process may not mount file systems (a small disk needs root or CAP_SYS_ADMIN)");
            // The small file system goes over the cache folder itself, as free room is judged on
            // the disk that holds that folder. XDG_CACHE_HOME therefore has to be set by this
            // point.
            QVERIFY(mounts.tmpfs(qEnvironmentVariable("XDG_CACHE_HOME"), "quimo-cache", "1m"));
        }
        if (!setByHand.isEmpty())
            qputenv(setByHand.constData(), "/somewhere/of/their/own");
        guardShaderCaches();
        // Only presence is compared, not the value. In the row with Mesa's folder chosen by hand,
        // that variable is passed over because the test set it, both MESA_..._DISABLE variables
        // must be absent, and the other two must be present.
        for (const QByteArray &name : names)
            if (name != setByHand)
                QVERIFY2(qEnvironmentVariableIsSet(name.constData()) == turnedOff.contains(name), name.constData());
        if (!setByHand.isEmpty())
            QCOMPARE(qgetenv(setByHand.constData()), QByteArray("/somewhere/of/their/own"));
    }

    // Mesa's rasterizers that draw on the processor, by the names their
    // drivers give; a graphics card's driver keeps its render threads.
    void softwareRasterizersAreKnownByName_data()
    {
        QTest::addColumn<QString>("renderer");
        QTest::addColumn<bool>("software");
        QTest::newRow("llvmpipe") << QStringLiteral("llvmpipe (LLVM 15.0.6, 256 bits)") << true;
        // The rasterizer's name stands inside the brackets here, so looking only at the start of
        // the string would miss it.
        QTest::newRow("zink on lavapipe") << QStringLiteral("zink (llvmpipe (LLVM 15.0.6, 256 bits))") << true;
        QTest::newRow("softpipe") << QStringLiteral("softpipe") << true;
        QTest::newRow("classic swrast") << QStringLiteral("Software Rasterizer") << true;
        QTest::newRow("Intel") << QStringLiteral("Mesa Intel(R) UHD Graphics 620 (KBL GT2)") << false;
        // A hardware driver can mention LLVM too, so that word alone must not count as a sign of
        // software rendering.
        QTest::newRow("AMD") << QStringLiteral("AMD Radeon RX 6600 (navy_flounder, LLVM 15.0.6, DRM 3.49, 6.1.0-13-amd64)") << false;
        QTest::newRow("NVIDIA") << QStringLiteral("NVIDIA GeForce RTX 3060/PCIe/SSE2") << false;
        QTest::newRow("virgl") << QStringLiteral("virgl (Intel(R) UHD Graphics)") << false;
        // An empty name counts as not software, so an unknown renderer is treated like a graphics
        // card.
        QTest::newRow("no name") << QString() << false;
    }
    void softwareRasterizersAreKnownByName()
    {
        QFETCH(QString, renderer);
        QFETCH(bool, software);
        QCOMPARE(isSoftwareRasterizer(renderer), software);
    }

    void init()
    {
        home = std::make_unique<test::TempHome>();
        // Keeps keys in memory, so no test reads or changes the keychain of the person running it.
        KeychainWrapper::setBackend(std::make_shared<MemoryKeychainBackend>());
    }
    // Also runs after a failed or skipped row, so the backend and the home of one row don't leak
    // into the next.
    void cleanup()
    {
        KeychainWrapper::setBackend(nullptr);
        home.reset();
    }

    void housekeepingStepsRunInOrderAndFailAlone_data()
    {
        QTest::addColumn<QStringList>("failing");
        QTest::addColumn<bool>("orphanFailure");
        QTest::addColumn<QStringList>("expectedCalls");
        QTest::addColumn<QStringList>("expectedLines");
        QTest::addColumn<QStringList>("pendingMeanwhile");
        // The complete run in its required order. The numbers come from the doubles: two expired
        // files make "commit:2", one known name makes "cleanOrphans:1", and 50000 is the history
        // cap that housekeeping passes.
        const QStringList all{"recover", "collectExpired", "commit:2", "remove:A.pdf", "remove:B.zip", "allFilenames",
                              "cleanOrphans:1", "pruneMemories", "pruneHistory:50000"};
        const QStringList none;
        QTest::newRow("all succeed") << QStringList() << false << all
                                     << QStringList{"[Quimo] startup: purged 2 expired vault files"} << none;
        QTest::newRow("recovery fails, purge still runs")
            << QStringList{"recover"} << false << all
            << QStringList{"[Quimo] pending chat move recovery: recover refused", "[Quimo] startup: purged 2 expired vault files"} << none;
        // Without a list of expired files there is nothing to commit or remove, yet the steps
        // after the purge still run.
        QTest::newRow("collecting expired fails")
            << QStringList{"collectExpired"} << false
            << QStringList{"recover", "collectExpired", "allFilenames", "cleanOrphans:1", "pruneMemories", "pruneHistory:50000"}
            << QStringList{"[Quimo] startup: vault purge error: collectExpired refused"} << none;
        // Files go only after the database has let go of their rows. If they went first, a refused
        // commit would leave rows whose backup no longer exists.
        QTest::newRow("commit fails: no backup removed")
            << QStringList{"commit:2"} << false
            << QStringList{"recover", "collectExpired", "commit:2", "allFilenames", "cleanOrphans:1", "pruneMemories",
                           "pruneHistory:50000"}
            << QStringList{"[Quimo] startup: vault purge error: commit:2 refused"} << none;
        // Removal follows the names the commit returns, not the list collected earlier: two ids
        // are sent, only A.pdf comes back, so one file is removed and the line says 1.
        QTest::newRow("a row turned pending meanwhile keeps its backup")
            << QStringList() << false
            << QStringList{"recover", "collectExpired", "commit:2", "remove:A.pdf", "allFilenames", "cleanOrphans:1",
                           "pruneMemories", "pruneHistory:50000"}
            << QStringList{"[Quimo] startup: purged 1 expired vault files"} << QStringList{"B.zip"};
        // Orphans are the files not among the known names. Going on without that list could take
        // every backup for an orphan, so "cleanOrphans" must be missing from the calls.
        QTest::newRow("known names fail: no orphan removed")
            << QStringList{"allFilenames"} << false
            << QStringList{"recover", "collectExpired", "commit:2", "remove:A.pdf", "remove:B.zip", "allFilenames",
                           "pruneMemories", "pruneHistory:50000"}
            << QStringList{"[Quimo] startup: cleanOrphans error: allFilenames refused"} << none;
        QTest::newRow("orphan clean-up fails") << QStringList() << true << all
                                               << QStringList{"[Quimo] startup: cleanOrphans error: listing refused"} << none;
        // Each of the two pruning steps reports its own failure, and the first one's failure
        // doesn't keep the second from running.
        QTest::newRow("memories and history fail")
            << QStringList{"pruneMemories", "pruneHistory:50000"} << false << all
            << QStringList{"[Quimo] startup: pruneStaleMemories error: pruneMemories refused",
                           "[Quimo] startup: pruneHistory error: pruneHistory:50000 refused"} << none;
    }

    void housekeepingStepsRunInOrderAndFailAlone()
    {
        QFETCH(QStringList, failing);
        QFETCH(bool, orphanFailure);
        QFETCH(QStringList, expectedCalls);
        QFETCH(QStringList, expectedLines);
        QFETCH(QStringList, pendingMeanwhile);
        test::LogCapture log;
        FakeStore store;
        store.failing = QSet<QString>(failing.begin(), failing.end());
        store.pendingMeanwhile = QSet<QString>(pendingMeanwhile.begin(), pendingMeanwhile.end());
        // The ids stay default-constructed, since the fake store only counts them and works by
        // file name.
        store.expired = {{QStringLiteral("A.pdf"), {}}, {QStringLiteral("B.zip"), {}}};
        FakeVault vault(&store.calls);
        vault.orphanFailure = orphanFailure;
        // The two phases are separate calls, so the order between them is up to the caller.
        // waitFor() keeps the event loop turning until the task is done.
        QCoro::waitFor(Housekeeping::recoverPendingMoves(store));
        QCoro::waitFor(Housekeeping::runAfterRecovery(store, vault));
        QCOMPARE(store.calls, expectedCalls);
        // The calls are compared as an exact list, but the log only has to contain these lines;
        // other lines don't fail the row.
        for (const QString &line : expectedLines)
            QVERIFY2(log.lines().contains(line), qPrintable(line));
    }

    void nothingExpiredLogsNoPurgeLine()
    {
        test::LogCapture log;
        FakeStore store;
        FakeVault vault(&store.calls);
        QCoro::waitFor(Housekeeping::runAfterRecovery(store, vault));
        QVERIFY(!log.contains(QStringLiteral("purged")));
        // The commit is still made, with zero ids; an empty purge is told by the missing log line
        // and not by a skipped step.
        QVERIFY(store.calls.contains(QStringLiteral("commit:0")));
    }

    void housekeepingOnARealStoreRunsClean()
    {
        test::LogCapture log;
        auto store = container();
        StoreHousekeeping housekeeping(store);
        VaultHousekeeping vault;
        QCoro::waitFor(Housekeeping::recoverPendingMoves(housekeeping));
        QCoro::waitFor(Housekeeping::runAfterRecovery(housekeeping, vault));
        // These two fragments are what the failure lines have in common: "vault purge error: ..."
        // and "pending chat move recovery: ...". A plain success line such as the purge count
        // contains neither.
        for (const QString &line : log.lines())
            QVERIFY2(!line.contains(QStringLiteral("error")) && !line.contains(QStringLiteral("recovery:")), qPrintable(line));
    }

    // The recovery also removes the hidden copy a move across file systems
    // left when it stopped before its final rename, its original being whole.
    void recoveryRemovesTheCopyOfAnInterruptedMove()
    {
        // The store answers recovery with success and knows nothing of this move; what gets
        // cleaned up here is found through the record on disk.
        FakeStore store;
        const QString original = home->writeFile(QStringLiteral("Inbox/report.pdf"), "report");
        const QString key = QStringLiteral("0b7c2a4e-9d1f-4c35-8a6b-2f1e0d9c8b7a");
        // The key ties the two files together: it ends the hidden copy's name and is the whole
        // name of the record. The shorter content, "rep" against "report", stands for a copy cut
        // off midway.
        const QString copy = home->writeFile(QStringLiteral("Work/.quimo-move-") + key, "rep");
        struct stat st {};
        // Device and inode identify the original itself, so the record can be matched to that very
        // file and not merely to its path. lstat() doesn't follow a symbolic link.
        QCOMPARE(::lstat(QFile::encodeName(original).constData(), &st), 0);
        // Paths are stored as Base64 of their raw bytes because a Linux file name may hold bytes
        // that are not valid UTF-8, which a JSON string can't carry.
        const json record = {{"source", QFile::encodeName(original).toBase64().toStdString()},
                             {"device", quint64(st.st_dev)},
                             {"inode", quint64(st.st_ino)},
                             {"temporary", QFile::encodeName(copy).toBase64().toStdString()}};
        const QString recordPath = AppPaths::dataDir() + QStringLiteral("/Moves/") + key;
        QVERIFY(AppPaths::ensureDir(QFileInfo(recordPath).path()));
        QFile file(recordPath);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray::fromStdString(record.dump()));
        // Flushes the record to disk before recovery looks for it.
        file.close();

        QCoro::waitFor(Housekeeping::recoverPendingMoves(store));
        // Copy and record must both go: a record left behind would bring up the same finished move
        // at the next start.
        QVERIFY(!QFileInfo::exists(copy));
        QVERIFY(!QFileInfo::exists(recordPath));
        QVERIFY(QFileInfo::exists(original));
    }

    void startupRunsOnceAndWatchingWaitsForRecovery()
    {
        test::LogCapture log;
        // Set before the application exists, so showing the content starts the work at once,
        // without a change of the setting.
        UserDefaults::standard().setValue(SettingsManager::kOnboardingCompleteKey, true);
        FakeStore store;
        store.holdRecovery.emplace();
        FakeVault vault(&store.calls);
        FakeArrival arrival;
        FakeHotkey hotkey;
        StartupLinks links;
        links.arrival = &arrival;
        links.hotkey = &hotkey;
        OperationalQuimoApp app(container(), links, {&store, &vault});

        // Three ways in, two of them repeated showings, must add up to one start: one
        // registration, one log line and, further down, one "recover".
        app.contentShown();
        app.contentShown();
        app.performFirstLaunchStartup();
        QVERIFY(app.didStartup());
        QCOMPARE(hotkey.registrations, 1);
        QCOMPARE(log.count(QStringLiteral("[Quimo] QuimoApp: registerHotkey called (enabled=true, mods=0x100000, keyCode=42)")), 1);
        // Inbox watching waits until interrupted moves are settled.
        QCoreApplication::processEvents();
        // Means something only because the events were processed first; before that, a start
        // queued too early would not have run yet.
        QVERIFY(arrival.calls.isEmpty());
        store.holdRecovery->resume({});
        QTRY_COMPARE(arrival.calls, (QStringList{"configure", "start"}));
        // Pruning the history is the last housekeeping step, so waiting for it lets the whole run
        // finish while the store and the vault still exist.
        QTRY_VERIFY(store.calls.contains(QStringLiteral("pruneHistory:50000")));
        QCOMPARE(store.calls.count(QStringLiteral("recover")), 1);

        // The callbacks installed by the start-up work reach the services.
        app.settings().onInboxPathsChanged();
        // mid(2) leaves out the first "configure" and "start". A change of inboxes stops and
        // restarts the watching without configuring again.
        QCOMPARE(arrival.calls.mid(2), (QStringList{"stop", "start"}));
        // Presses the hotkey through the callback the application registered, which leads to the
        // entry that may follow up a visible answer.
        hotkey.action();
        QCOMPARE(arrival.calls.last(), QStringLiteral("hotkey"));
        QVERIFY(log.contains(QStringLiteral("[Quimo] QuimoApp: hotkey FIRED → handling global hotkey")));
        app.settings().setHotkeyKeyCode(49);
        app.settings().onHotkeyChanged();
        // One registration from the start and one from the change; startup itself is not repeated.
        QCOMPARE(hotkey.registrations, 2);
    }

    void startupEnsuresTheStashFolder()
    {
        StashStartup stash;
        StartupLinks links;
        links.stash = &stash;
        OperationalQuimoApp app(container(), links, {});
        QVERIFY(!QFileInfo::exists(home->home() + QStringLiteral("/Stash")));
        // contentShown() is not called here: completing onboarding is enough to start the work,
        // and the folder exists as soon as the setter returns.
        app.settings().setOnboardingComplete(true);
        QVERIFY(QFileInfo(home->home() + QStringLiteral("/Stash")).isDir());
    }

    // Once onboarding completes, the running application watches the inboxes
    // of the settings, follows a change of them, and hands the desktop's "ask"
    // entry and the hotkey questions to the arrival engine.
    void arrivalEngineWatchesTheInboxesOfTheSettings()
    {
        const QString downloads = home->home() + QStringLiteral("/Downloads");
        const QString desktop = home->home() + QStringLiteral("/Desktop");
        QDir().mkpath(downloads);
        QDir().mkpath(desktop);
        NotificationEngine engine;
        RecordingFlow flow;
        engine.setFlowLinks(&flow);
        engine.setHotkeyQuestions(&flow);
        ArrivalStartup arrival(engine);
        FakeHotkey hotkey;
        StartupLinks links;
        links.arrival = &arrival;
        links.hotkey = &hotkey;
        OperationalQuimoApp app(container(), links, {});
        app.contentShown();
        // The content is visible but onboarding is unfinished, so no inbox may be watched yet.
        QVERIFY(engine.services().watchers().isEmpty());

        app.settings().setOnboardingComplete(true);
        QTRY_COMPARE(engine.services().watchers().size(), 1);
        QCOMPARE(engine.services().watchers().first()->directory(), downloads);
        QCOMPARE(engine.services().modelContainer(), app.container());
        QVERIFY(engine.services().dataStore());
        // Done before the file is written, so that the watcher has settled and report.txt counts
        // as a new arrival.
        syncWatchers(engine);
        writeFile(downloads + QStringLiteral("/report.txt"));
        QTRY_COMPARE(flow.appeared, QStringList{QStringLiteral("report.txt")});

        app.settings().setInboxPaths({QStringLiteral("~/Desktop")});
        // The setter stores the list; this callback makes the running engine take it up. By its
        // return the old watcher is replaced, and "~/Desktop" has been resolved to the temporary
        // home.
        app.settings().onInboxPathsChanged();
        QCOMPARE(engine.services().watchers().size(), 1);
        QCOMPARE(engine.services().watchers().first()->directory(), desktop);
        syncWatchers(engine);
        // Written first, into the folder no longer watched. If its watcher were still alive,
        // left.txt would turn up beside photo.txt and the exact comparison would fail.
        writeFile(downloads + QStringLiteral("/left.txt"));
        writeFile(desktop + QStringLiteral("/photo.txt"));
        QTRY_COMPARE(flow.appeared, (QStringList{QStringLiteral("report.txt"), QStringLiteral("photo.txt")}));

        // The Services door takes files of the folders Quimo works in.
        const QString note = writeFile(home->home() + QStringLiteral("/Documents/note.txt"));
        test::approve({QStringLiteral("~/Documents")});
        QCOMPARE(app.fileManagerServiceHandler().askQuimo({note}), FileManagerServiceHandler::Outcome::Posted);
        QVERIFY(engine.chatRequest().request());
        QCOMPARE(engine.chatRequest().request()->filename, QStringLiteral("note.txt"));
        QCOMPARE(engine.chatRequest().request()->attachmentURLs, std::optional(QList<QUrl>{QUrl::fromLocalFile(note)}));

        // The hotkey's callback and the desktop entry take different routes through the same link:
        // the first yields "follow-up", the second "fresh".
        hotkey.action();
        arrival.startHotkey();
        QCOMPARE(flow.questions, (QStringList{QStringLiteral("follow-up"), QStringLiteral("fresh")}));
        QCOMPARE(flow.appeared.size(), 2); // nothing from the inbox that is no longer watched
    }

    // Once onboarding completes, the running application indexes the approved
    // folders; a change of the access settings re-indexes with the new scope,
    // and switching content reading off deletes the index.
    void contentIndexFollowsOnboardingAndAccessChanges()
    {
        // Indexing takes its time on a machine busy with other tests.
        constexpr int kIndexWait = 60000;
        const QString db = home->path() + QStringLiteral("/index.db");
        // Both files contain "roadmap" but only Work is approved, so a search for that one word
        // shows exactly which folders are in scope.
        test::touch(home->home() + QStringLiteral("/Work/plan.txt"), "quarterly roadmap");
        test::touch(home->home() + QStringLiteral("/Later/notes.md"), "garden roadmap");
        test::approve({QStringLiteral("~/Work")});
        UserDefaults::standard().setValue(AccessSettings::kContentAccess, true);
        ContentBed bed(db);
        ContentIndexer &indexer = bed.indexer;
        ContentPreparationMonitor &monitor = bed.monitor;
        OperationalQuimoApp app(container(), bed.links, {});
        app.contentShown();
        // Either condition is enough: the monitor may not follow yet, or no index file has been
        // written.
        QVERIFY(!monitor.isFollowing() || !QFile::exists(db));

        // Reads the index file directly, apart from the running indexer. Paths are cut to their
        // last two parts, so ".../Work/plan.txt" becomes "Work/plan.txt", and sorted, so the
        // ranking of the hits doesn't matter.
        auto found = [&db](const QString &word) {
            QStringList paths;
            for (const auto &hit : ContentIndexStore::searchReadOnly({word}, 10, db))
                paths.append(hit.path.section(QLatin1Char('/'), -2));
            paths.sort();
            return paths;
        };
        app.settings().setOnboardingComplete(true);
        QVERIFY(monitor.isFollowing());
        QTRY_COMPARE_WITH_TIMEOUT(found(QStringLiteral("roadmap")), QStringList{QStringLiteral("Work/plan.txt")}, kIndexWait);

        test::approve({QStringLiteral("~/Work"), QStringLiteral("~/Later")});
        // Changing the approved folders alone is not announced to the application by this test;
        // the callback is what brings the new scope to the indexer.
        app.settings().onContentAccessChanged();
        QTRY_COMPARE_WITH_TIMEOUT(found(QStringLiteral("roadmap")), (QStringList{QStringLiteral("Later/notes.md"), QStringLiteral("Work/plan.txt")}), kIndexWait);

        UserDefaults::standard().setValue(AccessSettings::kContentAccess, false);
        app.settings().onContentAccessChanged();
        // The deletion is part of the indexer's own work, so the file may only be checked once
        // that work has come to rest.
        indexer.waitForIdle();
        QVERIFY(!QFile::exists(db));
        QCOMPARE(indexer.progress().phase, ContentPreparationProgress::Phase::idle);
    }

    // The first run's content-access answer, written while onboarding is
    // still on screen, reaches the indexer at once: on starts it, off stops it
    // and deletes what it read.
    void firstRunContentChoiceReachesIndexer()
    {
        const QString db = home->path() + QStringLiteral("/index.db");
        test::touch(home->home() + QStringLiteral("/Work/plan.txt"), "quarterly roadmap");
        test::approve({QStringLiteral("~/Work")});
        ContentBed bed(db);
        ContentIndexer &indexer = bed.indexer;
        OperationalQuimoApp app(container(), bed.links, {});
        app.contentShown();
        QVERIFY(!app.didStartup());
        // An approved folder is not enough: without content access switched on, no index is
        // created.
        QVERIFY(!QFile::exists(db));

        app.settings().setFileContentAccessEnabled(true);
        // Checked without waiting, so the indexer must have left idle by the time the setter
        // returns. No callback is called by hand, unlike in the test above.
        QVERIFY(indexer.progress().phase != ContentPreparationProgress::Phase::idle);
        indexer.waitForIdle();
        QVERIFY(QFile::exists(db));
        // Indexing has run, yet the rest of the start-up work still waits for onboarding.
        QVERIFY(!app.didStartup());

        app.settings().setFileContentAccessEnabled(false);
        indexer.waitForIdle();
        QVERIFY(!QFile::exists(db));
        QCOMPARE(indexer.progress().phase, ContentPreparationProgress::Phase::idle);
    }

    void nothingStartsBeforeOnboardingThenStartsWhenItCompletes()
    {
        FakeHotkey hotkey;
        StartupLinks links;
        links.hotkey = &hotkey;
        OperationalQuimoApp app(container(), links, {});
        app.contentShown();
        QVERIFY(!app.didStartup());
        QCOMPARE(hotkey.registrations, 0);
        // The same application object starts late: it reacts to the change of the setting and
        // needs no second contentShown().
        app.settings().setOnboardingComplete(true);
        QVERIFY(app.didStartup());
        QCOMPARE(hotkey.registrations, 1);
    }

    void disabledHotkeyIsUnregistered()
    {
        test::LogCapture log;
        UserDefaults::standard().setValue(SettingsManager::kHotkeyEnabledKey, false);
        FakeHotkey hotkey;
        StartupLinks links;
        links.hotkey = &hotkey;
        OperationalQuimoApp app(container(), links, {});
        // Called directly, so this checks the registration step alone, with neither content nor
        // onboarding involved.
        app.registerHotkey();
        QVERIFY(log.contains(QStringLiteral("[Quimo] QuimoApp: registerHotkey called (enabled=false, mods=0x100000, keyCode=42)")));
        QVERIFY(log.contains(QStringLiteral("[Quimo] QuimoApp: hotkey disabled in settings, unregistering")));
        QCOMPARE(hotkey.registrations, 0);
        // A disabled hotkey is actively released and not just left unregistered, so a shortcut
        // held from before would be let go.
        QCOMPARE(hotkey.unregistrations, 1);
    }

    // A shortcut that could not be taken is told to the person, with the
    // way round it; one that was taken says nothing.
    void hotkeyThatCannotBeTakenIsTold_data()
    {
        QTest::addColumn<bool>("grabbed");
        QTest::newRow("taken") << true;
        QTest::newRow("not taken") << false;
    }
    void hotkeyThatCannotBeTakenIsTold()
    {
        QFETCH(bool, grabbed);
        UserDefaults::standard().setValue(SettingsManager::kHotkeyEnabledKey, true);
        FakeHotkey hotkey;
        hotkey.grabbed = grabbed;
        QStringList told;
        StartupLinks links;
        links.hotkey = &hotkey;
        // Each message adds two entries, title then text, which is why first() and last() are read
        // below.
        links.tellUser = [&](const QString &title, const QString &text) { told << title << text; };
        OperationalQuimoApp app(container(), links, {});
        app.registerHotkey();
        QCOMPARE(hotkey.registrations, 1);
        // One comparison for both rows: a taken shortcut gives an empty list and true, one not
        // taken gives a filled list and false.
        QCOMPARE(told.isEmpty(), grabbed);
        if (!grabbed) {
            QCOMPARE(told.first(), QString("Quimo's shortcut isn't active"));
            QVERIFY2(told.last().contains("\"quimo --hotkey\"") && told.last().contains("Settings"),
                     qPrintable(told.last()));
        }
    }

    void forgedOnboardingResetsOnboardingButKeepsTheFolders()
    {
        test::LogCapture log;
        UserDefaults::standard().setValue(SettingsManager::kOnboardingCompleteKey, true);
        FakeHotkey hotkey;
        StartupLinks links;
        links.hotkey = &hotkey;
        OperationalQuimoApp app(container(), links, {});
        // The folders are written into the settings without test::approve(), so the completed flag
        // stands beside folders for which no approval was given.
        app.settings().setApprovedFolders({QStringLiteral("/media/usb/Gone"), QStringLiteral("~/NeverApproved")});
        app.contentShown();
        QVERIFY(log.contains(QStringLiteral("[Quimo] QuimoApp: detected forged onboarding state — resetting to onboarding flow")));
        QVERIFY(!app.settings().onboardingComplete());
        // The reset touches the onboarding flag only; both entries stay in the list, including the
        // one on a drive that isn't there.
        QCOMPARE(app.settings().approvedFolders().size(), 2);
        QVERIFY(!app.didStartup());
        QCOMPARE(hotkey.registrations, 0);
    }

    // With no folders listed, nothing can contradict the approvals, so a fresh profile must not be
    // sent through the reset.
    void emptyFolderListIsNotForged()
    {
        OperationalQuimoApp app(container(), {}, {});
        QVERIFY(!app.hasForgedOnboardingState());
    }

    void whatsNewDecision()
    {
        // One spy spans both blocks and keeps what it has seen. The second block's check holds
        // only because the first has shown that nothing was posted.
        QSignalSpy posted(&NotificationCenter::instance(), &NotificationCenter::posted);
        {
            // First launch: the running version is recorded, nothing is shown.
            OperationalQuimoApp app(container(), {}, {});
            app.settings().setOnboardingComplete(true);
            QTRY_COMPARE(app.settings().lastSeenVersion(), std::optional(app.settings().appVersion()));
            QVERIFY(!posted.contains(QVariantList{Notifications::showWhatsNew}));
        }
        {
            // An update was installed: announce it, keep the old version.
            OperationalQuimoApp app(container(), {}, {});
            app.settings().setLastSeenVersion(QStringLiteral("0.0.1"));
            // Off and then on again, so that completing onboarding is a real change in this block,
            // whatever the first one left in the settings.
            app.settings().setOnboardingComplete(false);
            app.settings().setOnboardingComplete(true);
            QTRY_VERIFY(posted.contains(QVariantList{Notifications::showWhatsNew}));
            // The old version stays recorded after the announcement; posting the notification
            // doesn't count as having seen the notes.
            QCOMPARE(app.settings().lastSeenVersion(), std::optional(QStringLiteral("0.0.1")));
        }
    }

    // The decision waits for the start-up's update check, so the notes it
    // published are known when the sheet opens; the version compared is the
    // checker's running one.
    void whatsNewFollowsTheUpdateCheck_data()
    {
        QTest::addColumn<QString>("lastSeen");
        QTest::addColumn<bool>("shown");
        QTest::newRow("older version seen") << "1.0" << true;
        QTest::newRow("this version seen") << "1.1" << false;
    }
    void whatsNewFollowsTheUpdateCheck()
    {
        QFETCH(QString, lastSeen);
        QFETCH(bool, shown);
        QSignalSpy posted(&NotificationCenter::instance(), &NotificationCenter::posted);
        HeldUpdateCheck updates(QStringLiteral("1.1"));
        StartupLinks links;
        links.updates = &updates;
        OperationalQuimoApp app(container(), links, {});
        app.settings().setLastSeenVersion(lastSeen);
        app.settings().setOnboardingComplete(true);
        // Makes sure that the check is really under way; otherwise the silence tested next could
        // just mean that nothing had started.
        QTRY_COMPARE(updates.started, 1);
        // A decision that failed to wait for the check gets time to show itself here.
        QTest::qWait(50);
        QVERIFY(!posted.contains(QVariantList{Notifications::showWhatsNew}));
        updates.finish();
        if (shown)
            QTRY_VERIFY(posted.contains(QVariantList{Notifications::showWhatsNew}));
        else
            QTest::qWait(50);
        // An absence can't be waited for, so the row without a sheet gives the decision a fixed 50
        // ms and then looks. With "1.0" seen and "1.1" running the notes are shown; with "1.1"
        // seen they are not.
        QCOMPARE(posted.contains(QVariantList{Notifications::showWhatsNew}), shown);
        QCOMPARE(app.settings().lastSeenVersion(), std::optional(lastSeen));
    }
};

// Supplies main() with an application object, so the event loop the tasks need is there. The
// generated moc file has to be included below because the Q_OBJECT class is defined in a source
// file and not in a header.
QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
