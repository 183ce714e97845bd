// Stashing from every door and the drag-a-copy items of the banner, over a
// real temporary home, a real store and the real drag-copy cache.

#include "core/AppPaths.h"
#include "EngineTestAccess.h"
#include "SortFlowFixture.h"

#include "arrival/DragCopyCoordinator.h"
#include "arrival/DragCopyPreparation.h"
#include "files/DragCopyCache.h"
#include "files/StashManager.h"
#include "files/VaultManager.h"
#include "model/StashEntry.h"
#include "model/VaultRecord.h"

#include <QScopeGuard>
#include <QTest>

#include <sqlite3.h>

#include "support/ScopedMounts.h"

using namespace quimo;
using namespace quimo::test;
using namespace std::chrono_literals;

namespace {

// The banner's Stash reaches the engine's own stash, as the banner presentation wires it.
struct StashBanner : RecordingBanner {
    using RecordingBanner::RecordingBanner;
    void stash() override
    {
        RecordingBanner::stash();
        m_engine.stash();
    }
    void stashGroup(const QList<DetectedFile> &files) override
    {
        RecordingBanner::stashGroup(files);
        m_engine.stashGroup(files);
    }
};

// The result of a running task, once it has one.
template <typename T>
std::shared_ptr<std::optional<T>> collect(QCoro::Task<T> task)
{
    auto out = std::make_shared<std::optional<T>>();
    [](QCoro::Task<T> running, std::shared_ptr<std::optional<T>> into) -> QCoro::Task<void> {
        into->emplace(co_await running);
    }(std::move(task), out);
    return out;
}

std::shared_ptr<bool> finished(QCoro::Task<void> task)
{
    auto out = std::make_shared<bool>(false);
    [](QCoro::Task<void> running, std::shared_ptr<bool> into) -> QCoro::Task<void> {
        co_await running;
        *into = true;
    }(std::move(task), out);
    return out;
}

QString readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// An engine on the system clock with the real coordinator and store.
struct StashRig {
    TempHome home;
    QString h = home.home();
    QString inbox = h + QStringLiteral("/Downloads");
    NotificationEngine engine{nullptr};
    StashBanner banner{engine};
    FakeSpeech speech;
    FakeWindow window;
    std::shared_ptr<DragCopyCache> cache;
    std::unique_ptr<DragCopyCoordinator> copies;
    std::shared_ptr<ModelContainer> container;
    std::vector<std::unique_ptr<ModelContext>> readers;

    StashRig()
    {
        QDir().mkpath(inbox);
        QDir().mkpath(h + QStringLiteral("/Documents"));
        setInboxes({QStringLiteral("~/Downloads")});
        approve({QStringLiteral("~/Documents"), QStringLiteral("~/Downloads")});
        UserDefaults::standard().setValue(QStringLiteral("quimo.banner.audioEnabled"), false);
        UserDefaults::standard().setValue(QStringLiteral("quimo.arrival.mode"), QStringLiteral("wait"));
        StoreFileServices::install();
        StashManager::setStashDirectoryForTesting(std::nullopt);
        cache = DragCopyCache::create();
        // Quick settling keeps the tests short; the behaviour is the engine's own.
        copies = std::make_unique<DragCopyCoordinator>(cache, 20ms, 3s);
        container = ContainerFactory::makeContainer(home.path() + QStringLiteral("/test.store"));
        engine.setFlowLinks(&banner);
        engine.setWindow(&window);
        engine.setDragCopy(copies.get());
        engine.setSpeech(&speech);
        testAccess(engine).setDataStore(std::make_shared<DataStore>(container));
    }
    ~StashRig()
    {
        testAccess(engine).setDataStore(nullptr);
        DataStoreFileServices::install(nullptr);
    }

    DetectedFile file(const QString &name, const QByteArray &bytes = "content")
    {
        touch(inbox + u'/' + name, bytes);
        return DetectedFile::at(inbox + u'/' + name, S_IFREG);
    }
    // Puts one settled file on the banner with its copy item.
    DetectedFile onBanner(const QString &name, const QByteArray &bytes = "content")
    {
        const DetectedFile f = file(name, bytes);
        testAccess(engine).setLastDetectedFile(f);
        testAccess(engine).setCurrentFileStable(true);
        copies->activate({f}, {f.path()});
        banner.show(BannerState::awaitingChoice{f.filename, f.fileExtension, false});
        return f;
    }
    QString stashed(const QString &name) const { return StashManager::stashDirectory() + u'/' + name; }

    template <typename R>
    std::vector<R> all()
    {
        readers.push_back(*ModelContext::create(*container));
        return readers.back()->fetch<R>(FetchDescriptor()).value_or(std::vector<R>());
    }
    bool waitFor(const QString &prefix, int ms = 8000)
    {
        QElapsedTimer timer;
        timer.start();
        while (!banner.last().startsWith(prefix)) {
            if (timer.elapsed() > ms)
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            QThread::usleep(500);
        }
        return true;
    }
    DragCopyCoordinator::ItemPtr item(int i = 0) const { return copies->items().value(i); }
    bool ready(int i = 0)
    {
        return waitUntil([&] { return item(i) && item(i)->snapshot; });
    }
};

} // namespace

class TestStashDragCopy : public QObject
{
    Q_OBJECT
    bool m_ownMounts = false;

private slots:
    void initTestCase() { m_ownMounts = enterOwnMountNamespace(); }
    void init() { UserDefaults::standard().remove(DragCopyCoordinator::kEnabledKey); }

    // ---- drag-a-copy items ----

    // A settled file gets a staged copy: the copy, not the arriving file, is what can be dragged.
    // The banner's views drag from the engine's coordinator; with a stand-in
    // link they have nothing to drag.
    void bannerDragsFromTheCoordinator()
    {
        StashRig rig;
        const auto dragSource = [&] {
            return rig.engine.makeBannerCallbacks(BannerState::hotkeyListening{}, rig.engine.banner().generation(), std::nullopt, {})
                .dragCopy;
        };
        QCOMPARE(dragSource(), rig.copies.get());
        FakeDragCopy standIn;
        rig.engine.setDragCopy(&standIn);
        QCOMPARE(dragSource(), nullptr);
        rig.engine.setDragCopy(rig.copies.get());
        QCOMPARE(dragSource(), rig.copies.get());
    }

    void copyIsStagedFromTheSettledFile()
    {
        StashRig rig;
        const DetectedFile f = rig.file(QStringLiteral("report.pdf"), "the report");
        rig.copies->activate({f}, {f.path()});
        QCOMPARE(rig.copies->items().size(), 1);
        QVERIFY(rig.ready());
        QCOMPARE(rig.item()->status, DragCopyCoordinator::kReady);
        const QString staged = rig.item()->snapshot->url();
        QVERIFY(staged != f.path());
        QVERIFY(staged.startsWith(rig.cache->root() + u'/'));
        QCOMPARE(readAll(staged), QStringLiteral("the report"));
    }

    // A staged copy stands for its file where the file is now: where it
    // arrived, or sorted into an approved folder; not once the file changed,
    // and never for another file of the data folder.
    void copyStandsForItsFileWhereItIsNow_data()
    {
        QTest::addColumn<QString>("then");
        QTest::addColumn<QString>("expected");
        QTest::newRow("where it arrived") << "stays" << "Downloads/report.pdf";
        QTest::newRow("sorted into an approved folder") << "sorted" << "Documents/Invoices/report.pdf";
        QTest::newRow("changed since the copy") << "changed" << "";
        QTest::newRow("gone") << "removed" << "";
    }
    void copyStandsForItsFileWhereItIsNow()
    {
        QFETCH(QString, then);
        QFETCH(QString, expected);
        StashRig rig;
        const DetectedFile f = rig.file(QStringLiteral("report.pdf"), "the report");
        rig.copies->activate({f}, {f.path()});
        QVERIFY(rig.ready());
        const QString staged = rig.item()->snapshot->url();
        QDir().mkpath(rig.h + QStringLiteral("/Documents/Invoices"));
        if (then == QLatin1String("sorted"))
            QVERIFY(QFile::rename(f.path(), rig.h + QStringLiteral("/Documents/Invoices/report.pdf")));
        else if (then == QLatin1String("changed"))
            touch(f.path(), "another report");
        else if (then == QLatin1String("removed"))
            QVERIFY(QFile::remove(f.path()));
        const auto original = rig.copies->originalOf(staged);
        QCOMPARE(original.value_or(QString()), expected.isEmpty() ? QString() : rig.h + u'/' + expected);
        QCOMPARE(rig.copies->originalOf(f.path()), std::nullopt);
        QCOMPARE(rig.copies->originalOf(touch(rig.cache->root() + QStringLiteral("/other.pdf"), "the report")), std::nullopt);
    }

    // Which copies a sort waits for: none unless every file has an item; the order does not matter.
    void membershipOfTheFilesMoved_data()
    {
        QTest::addColumn<QStringList>("asked");
        QTest::addColumn<bool>("members");
        QTest::newRow("nothing asked") << QStringList() << false;
        QTest::newRow("a file without an item") << QStringList{"a.txt", "other.txt"} << false;
        QTest::newRow("the banner's files") << QStringList{"a.txt", "b.txt"} << true;
        QTest::newRow("the same files, other order") << QStringList{"b.txt", "a.txt"} << true;
    }
    void membershipOfTheFilesMoved()
    {
        QFETCH(QStringList, asked);
        QFETCH(bool, members);
        StashRig rig;
        UserDefaults::standard().setValue(DragCopyCoordinator::kEnabledKey, false);
        const DetectedFile a = rig.file(QStringLiteral("a.txt"));
        const DetectedFile b = rig.file(QStringLiteral("b.txt"));
        rig.copies->activate({a, b}, {});
        QList<QUrl> urls;
        for (const QString &name : asked)
            urls << QUrl::fromLocalFile(rig.inbox + u'/' + name);
        const SortCopyMembership membership = rig.copies->sortCopyMembership(urls);
        QCOMPARE(membership.kind == SortCopyMembership::Kind::members, members);
        if (members)
            QVERIFY(membership.ids == (QSet<QUuid>{rig.item(0)->id, rig.item(1)->id}));
    }

    // The setting: off makes items that start nothing; on starts them; a
    // ready copy is not staged again and a failure is not retried.
    void settingStartsAndStopsPreparations()
    {
        StashRig rig;
        UserDefaults::standard().setValue(DragCopyCoordinator::kEnabledKey, false);
        const DetectedFile f = rig.file(QStringLiteral("a.txt"));
        const DetectedFile gone = DetectedFile::at(rig.inbox + QStringLiteral("/missing.txt"), 0);
        rig.copies->activate({f, gone}, {f.path(), gone.path()});
        QCOMPARE(rig.item(0)->status, DragCopyCoordinator::kFinishingDownload);
        QVERIFY(!rig.copies->isPreparing(rig.item(0)->id));

        UserDefaults::standard().setValue(DragCopyCoordinator::kEnabledKey, true);
        rig.copies->refreshPreference();
        QVERIFY(rig.ready(0));
        QVERIFY(waitUntil([&] { return rig.item(1)->failure.has_value(); }));
        QCOMPARE(rig.item(1)->status, DragCopyFailure::kFileUnavailable);
        const auto copy = rig.item(0)->snapshot;

        UserDefaults::standard().setValue(DragCopyCoordinator::kEnabledKey, false);
        rig.copies->refreshPreference();
        UserDefaults::standard().setValue(DragCopyCoordinator::kEnabledKey, true);
        rig.copies->refreshPreference();
        QVERIFY(rig.item(0)->snapshot == copy);
        QVERIFY(!rig.copies->isPreparing(rig.item(0)->id));
        QVERIFY(!rig.copies->isPreparing(rig.item(1)->id));
        QCOMPARE(rig.item(1)->status, DragCopyFailure::kFileUnavailable);
    }

    // A new banner replaces the items: the old preparation's late outcome is
    // dropped and a join with the old ids answers false at once.
    void replacedItemsDropLateOutcomes()
    {
        StashRig rig;
        const DetectedFile a = rig.file(QStringLiteral("a.txt"));
        const DetectedFile b = rig.file(QStringLiteral("b.txt"));
        rig.copies->activate({a}, {a.path()});
        const QUuid old = rig.item()->id;
        rig.copies->activate({b}, {b.path()});
        QVERIFY(rig.ready());
        QCOMPARE(rig.copies->items().size(), 1);
        QCOMPARE(rig.item()->url, b.url);
        QTest::qWait(100);
        QCOMPARE(rig.copies->items().size(), 1);
        auto join = collect(rig.copies->finishOptionalCopyBeforeSort({a.url}, {old}, 1000ms));
        QVERIFY(waitUntil([&] { return join->has_value(); }));
        QCOMPARE(**join, false);
    }

    // A sort waits (within its budget) for a copy that is almost ready.
    void sortWaitsForTheCopy()
    {
        StashRig rig;
        const DetectedFile f = rig.file(QStringLiteral("a.txt"));
        rig.copies->activate({f}, {f.path()});
        QVERIFY(rig.copies->isPreparing(rig.item()->id));
        const SortCopyMembership membership = rig.copies->sortCopyMembership({f.url});
        auto join = collect(rig.copies->finishOptionalCopyBeforeSort({f.url}, membership.ids, 2000ms));
        QVERIFY(waitUntil([&] { return join->has_value(); }));
        QCOMPARE(**join, true);
        QVERIFY(rig.item()->snapshot);
        QCOMPARE(rig.item()->status, DragCopyCoordinator::kReady);
    }

    // A stash joins with no budget: what still runs is frozen onto the open
    // file, and no copy starts once the move has begun.
    void joinWithoutBudgetFreezesAndClosesTheItems()
    {
        StashRig rig;
        UserDefaults::standard().setValue(DragCopyCoordinator::kEnabledKey, false);
        const DetectedFile f = rig.file(QStringLiteral("a.txt"));
        rig.copies->activate({f}, {f.path()});
        const SortCopyMembership membership = rig.copies->sortCopyMembership({f.url});
        auto join = collect(rig.copies->finishOptionalCopyBeforeSort({f.url}, membership.ids, 0ms));
        QVERIFY(waitUntil([&] { return join->has_value(); }));
        QCOMPARE(**join, true);
        UserDefaults::standard().setValue(DragCopyCoordinator::kEnabledKey, true);
        rig.copies->refreshPreference();
        QCOMPARE(rig.item()->status, DragCopyCoordinator::kCopyUnavailable);
        QVERIFY(!rig.item()->snapshot);
    }

    // A file that leaves the banner while a sort waits ends the join and
    // cancels the copies it would have frozen.
    void joinEndsWhenAFileLeaves()
    {
        StashRig rig;
        const DetectedFile a = rig.file(QStringLiteral("a.txt"));
        const DetectedFile b = rig.file(QStringLiteral("b.txt"));
        // Not known to be settled and still growing: their copies keep preparing.
        QFile growing(b.path());
        QVERIFY(growing.open(QIODevice::Append));
        rig.copies->activate({a, b}, {});
        const QUuid bID = rig.item(1)->id;
        const SortCopyMembership membership = rig.copies->sortCopyMembership({a.url, b.url});
        auto join = collect(rig.copies->finishOptionalCopyBeforeSort({a.url, b.url}, membership.ids, 2000ms));
        QVERIFY(!join->has_value());
        rig.copies->retain({b.url});
        QVERIFY(waitUntil([&] {
            growing.write("x");
            growing.flush();
            return join->has_value();
        }));
        QCOMPARE(**join, false);
        QVERIFY(!rig.copies->isPreparing(bID));
    }

    // The engine's own move: its disappearance is held back while it runs,
    // and reported lost after a failed move only when it was held back.
    void ownedMovesAbsorbTheirOwnLoss_data()
    {
        QTest::addColumn<bool>("lossDuringMove");
        QTest::addColumn<bool>("succeeded");
        QTest::addColumn<bool>("reportLost");
        QTest::addColumn<bool>("absorbedAfter");
        QTest::newRow("succeeded after a loss") << true << true << false << true;
        QTest::newRow("succeeded without a loss") << false << true << false << true;
        QTest::newRow("failed after a loss") << true << false << true << false;
        QTest::newRow("failed without a loss") << false << false << false << false;
    }
    void ownedMovesAbsorbTheirOwnLoss()
    {
        QFETCH(bool, lossDuringMove);
        QFETCH(bool, succeeded);
        QFETCH(bool, reportLost);
        QFETCH(bool, absorbedAfter);
        StashRig rig;
        UserDefaults::standard().setValue(DragCopyCoordinator::kEnabledKey, false);
        const DetectedFile f = rig.file(QStringLiteral("a.txt"));
        rig.copies->activate({f}, {});
        QVERIFY(!rig.copies->handlesSourceLoss(f.url));
        const auto id = rig.copies->beginOwnedMove(f.url);
        QVERIFY(id == std::optional<QUuid>(rig.item()->id));
        if (lossDuringMove)
            QVERIFY(rig.copies->handlesSourceLoss(f.url));
        QCOMPARE(rig.copies->finishOwnedMove(id, succeeded), reportLost);
        QCOMPARE(rig.copies->handlesSourceLoss(f.url), absorbedAfter);
        QCOMPARE(rig.copies->finishOwnedMove(id, false), false);
    }

    // A download renamed over the name being copied is opened again: the copy holds the new file.
    void replacedFileIsCopiedAnew()
    {
        StashRig rig;
        const DetectedFile f = rig.file(QStringLiteral("a.txt"), "old bytes");
        auto source = std::make_shared<DragCopyPreparationSource>(f.path(), QStringList{rig.inbox}, DragCopyCoordinator::exportForbiddenRoots());
        QVERIFY(source->current());
        QCOMPARE(source->revision(), 1);
        touch(rig.inbox + QStringLiteral("/a.txt.part"), "new bytes");
        QVERIFY(QFile::remove(f.path()));
        QVERIFY(QFile::rename(rig.inbox + QStringLiteral("/a.txt.part"), f.path()));
        auto working = collect(prepareDragCopy(source, rig.cache, 20ms, 3s, {}));
        QVERIFY(waitUntil([&] { return working->has_value(); }));
        const auto &staged = **working;
        QVERIFY(staged.has_value());
        QCOMPARE(source->revision(), 2);
        QVERIFY(source->frozen());
        QCOMPARE(readAll(staged->object->url()), QStringLiteral("new bytes"));
    }

    // ---- stashing ----

    // The banner's Stash for one file: moved, three records, a done banner that closes by itself.
    void stashFromTheBanner_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QVariant>("days");
        QTest::addColumn<QString>("voice");
        QTest::newRow("a file, default life") << QByteArray("content") << QVariant() << "Stashed. Expires in 7 days.";
        QTest::newRow("a file, one day") << QByteArray("content") << QVariant(1) << "Stashed. Expires in 1 day.";
        QTest::newRow("an empty file") << QByteArray() << QVariant(3) << "Stashed. Expires in 3 days.";
    }
    void stashFromTheBanner()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QVariant, days);
        QFETCH(QString, voice);
        StashRig rig;
        UserDefaults::standard().setValue(QStringLiteral("stashLifeDays"), days);
        const DetectedFile f = rig.onBanner(QStringLiteral("notes.txt"), bytes);
        rig.banner.stash();
        QCOMPARE(rig.banner.last(), QStringLiteral("processing notes.txt: Stashing\u2026"));
        QVERIFY(rig.engine.tasks().activityTool() == std::optional<QString>(QStringLiteral("move_file")));
        QVERIFY2(rig.waitFor(QStringLiteral("done")), qPrintable(rig.banner.states.join(u'|')));
        QCOMPARE(rig.banner.last(), QStringLiteral("done notes.txt (txt) in Stash"));
        QCOMPARE(std::get<BannerState::done>(*rig.engine.banner().currentState()).voiceText, voice);
        QVERIFY(rig.banner.calls.contains(QStringLiteral("autoDismiss 4")));
        QVERIFY(!QFileInfo::exists(f.path()));
        QCOMPARE(readAll(rig.stashed(QStringLiteral("notes.txt"))), QString::fromUtf8(bytes));
        QVERIFY(rig.engine.result().stashURL() == std::optional<QUrl>(QUrl::fromLocalFile(rig.stashed(QStringLiteral("notes.txt")))));
        QVERIFY(rig.engine.stashing().paths().isEmpty());

        const auto vaults = rig.all<VaultRecord>();
        QCOMPARE(vaults.size(), std::size_t(1));
        QCOMPARE(vaults.front().originalPath(), f.path());
        const auto entries = rig.all<StashEntry>();
        QCOMPARE(entries.size(), std::size_t(1));
        QCOMPARE(entries.front().originalPath(), rig.inbox);
        const auto history = rig.all<HistoryEntry>();
        QCOMPARE(history.size(), std::size_t(1));
        QCOMPARE(history.front().sourcePath(), QStringLiteral("~/Downloads"));
        QCOMPARE(history.front().destinationPath(), QStringLiteral("~/Stash"));
        QVERIFY(history.front().trigger() == RoutingTrigger::stash);

        // A second Stash on the same banner does nothing.
        const int shown = rig.banner.states.size();
        rig.engine.stash();
        QCOMPARE(rig.banner.states.size(), shown);
    }

    // The copy of a stashed file stays usable: the engine's own move is not a lost file.
    void stashKeepsTheDragCopy()
    {
        StashRig rig;
        const DetectedFile f = rig.onBanner(QStringLiteral("photo.png"), "pixels");
        QVERIFY(rig.ready());
        const QString staged = rig.item()->snapshot->url();
        rig.banner.stash();
        QVERIFY(rig.waitFor(QStringLiteral("done")));
        // The inbox reports the file gone after the move.
        rig.engine.handleFileLost(f.url);
        QVERIFY(!rig.banner.calls.contains(QStringLiteral("dismiss")));
        QCOMPARE(rig.copies->items().size(), 1);
        QCOMPARE(readAll(staged), QStringLiteral("pixels"));
    }

    // A file that vanished before its stash: the banner says so and nothing is recorded.
    void stashOfAVanishedFile()
    {
        StashRig rig;
        const DetectedFile f = rig.onBanner(QStringLiteral("gone.txt"));
        QVERIFY(QFile::remove(f.path()));
        rig.banner.stash();
        QVERIFY(rig.waitFor(QStringLiteral("error")));
        QCOMPARE(rig.banner.last(), QStringLiteral("error gone.txt: ") + NotificationEngine::kStashFailed);
        QVERIFY(rig.engine.result().pendingErrorRetryable() == std::optional<bool>(false));
        QVERIFY(!rig.banner.calls.contains(QStringLiteral("autoDismiss 4")));
        QVERIFY(rig.all<HistoryEntry>().empty());
        QVERIFY(rig.engine.stashing().paths().isEmpty());
    }

    // A stash whose records cannot be written moves nothing: each file stays
    // in the inbox with no backup left and no record, no Retry is offered,
    // and the banner says why in the words of the sort's own refusal. One
    // file and a group; the store found damaged, the store's disk full (the
    // home, where the backup goes, has room).
    void aStashWithoutItsRecordMovesNothing_data()
    {
        QTest::addColumn<QString>("cause");
        QTest::addColumn<bool>("group");
        QTest::addColumn<QString>("why");
        QTest::newRow("store damaged, one file") << "damaged" << false << "the store file is damaged";
        QTest::newRow("store damaged, a group") << "damaged" << true << "the store file is damaged";
        QTest::newRow("disk full, one file") << "full" << false << "the disk is full";
        QTest::newRow("disk full, a group") << "full" << true << "the disk is full";
    }
    void aStashWithoutItsRecordMovesNothing()
    {
        QFETCH(QString, cause);
        QFETCH(bool, group);
        QFETCH(QString, why);
        StashRig rig;
        ScopedMounts mounts;
        const QString disk = rig.home.path() + QStringLiteral("/store-disk");
        if (cause == QLatin1String("full")) {
            if (!m_ownMounts || !mounts.tmpfs(disk))
                QSKIP("this test may not mount a file system here");
            rig.container = ContainerFactory::makeContainer(disk + QStringLiteral("/quimo.store"));
            QVERIFY(rig.container);
            testAccess(rig.engine).setDataStore(std::make_shared<DataStore>(rig.container));
        }
        QList<DetectedFile> files;
        if (group) {
            files = {rig.file(QStringLiteral("r1.txt")), rig.file(QStringLiteral("r2.txt"))};
            testAccess(rig.engine).setActiveGroup(files);
            testAccess(rig.engine).setActiveGroupStablePaths({files[0].path(), files[1].path()});
        } else {
            files = {rig.onBanner(QStringLiteral("bill.txt"))};
        }
        if (cause == QLatin1String("damaged")) {
            rig.container->health().report(QStringLiteral("a page of History read back as garbage"));
        } else {
            // Every byte of the store's disk taken, its log folded first so
            // that the records must grow it.
            (void)rig.container->foldLog();
            QVERIFY(ScopedMounts::fillUp(disk));
        }

        if (group)
            rig.banner.stashGroup(files);
        else
            rig.banner.stash();
        QVERIFY(rig.waitFor(QStringLiteral("error")));
        const QString message = QStringLiteral("Quimo couldn't record this move, so nothing was moved: %1.").arg(why);
        QCOMPARE(rig.banner.last(), QStringLiteral("error %1: %2").arg(group ? QStringLiteral("Stash") : QStringLiteral("bill.txt"), message));
        QCOMPARE(rig.engine.result().pendingErrorRetryable(), std::optional<bool>(false));
        for (const DetectedFile &f : std::as_const(files)) {
            QVERIFY(QFileInfo::exists(f.path()));
            QVERIFY(!QFileInfo::exists(rig.stashed(f.filename)));
        }
        QTRY_VERIFY(rig.engine.stashing().paths().isEmpty());
        QCOMPARE(QDir(VaultManager::vaultDirectory()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
        if (cause == QLatin1String("full")) {
            QVERIFY(rig.all<HistoryEntry>().empty());
            QVERIFY(rig.all<StashEntry>().empty());
            QVERIFY(rig.all<VaultRecord>().empty());
        }
    }

    // Between its records and its move, the file changes or the banner is
    // dismissed: the move is not made and its records go again, with the
    // backup. The store is held by another program meanwhile, so that the
    // records wait for it once the backup is made.
    void aMoveNotMadeTakesItsRecordsBack_data()
    {
        QTest::addColumn<bool>("dismissed");
        QTest::addColumn<QString>("shown");
        QTest::newRow("the file changed") << false << QStringLiteral("error late.txt: ") + NotificationEngine::kStashStillWriting;
        QTest::newRow("the banner dismissed") << true << QStringLiteral("(dismissed)");
    }
    void aMoveNotMadeTakesItsRecordsBack()
    {
        QFETCH(bool, dismissed);
        QFETCH(QString, shown);
        StashRig rig;
        const DetectedFile f = rig.onBanner(QStringLiteral("late.txt"));
        sqlite3 *holder = nullptr;
        QCOMPARE(sqlite3_open(QFile::encodeName(rig.container->path()).constData(), &holder), SQLITE_OK);
        const auto let = qScopeGuard([&] { sqlite3_close(holder); });
        QCOMPARE(sqlite3_exec(holder, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);

        rig.banner.stash();
        // Under way, and kept so until the store is let go.
        QTRY_VERIFY(!rig.engine.stashing().paths().isEmpty());
        const QDir vault(VaultManager::vaultDirectory());
        QTRY_VERIFY(!vault.entryList(QDir::Files).isEmpty());
        if (dismissed) {
            rig.banner.dismiss();
        } else {
            QFile grown(f.path());
            QVERIFY(grown.open(QIODevice::Append));
            QVERIFY(grown.write(" and more") > 0);
        }
        QCOMPARE(sqlite3_exec(holder, "ROLLBACK", nullptr, nullptr, nullptr), SQLITE_OK);

        QTRY_VERIFY(rig.engine.stashing().paths().isEmpty());
        QCOMPARE(rig.banner.last(), shown);
        QVERIFY(QFileInfo::exists(f.path()));
        QVERIFY(!QFileInfo::exists(rig.stashed(f.filename)));
        QVERIFY(rig.all<HistoryEntry>().empty());
        QVERIFY(rig.all<StashEntry>().empty());
        QVERIFY(rig.all<VaultRecord>().empty());
        QCOMPARE(vault.entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    }

    // Dismissed while the file settles: nothing is stashed and nothing is shown.
    void dismissBeforeTheMoveStashesNothing()
    {
        StashRig rig;
        const DetectedFile f = rig.onBanner(QStringLiteral("late.txt"));
        rig.banner.stash();
        const std::optional<TaskHandle> task = rig.engine.tasks().processTask();
        QVERIFY(task);
        rig.banner.dismiss();
        // Whatever the stash would have done, it has done once its task ends.
        const auto ended = finished(rig.engine.awaitTaskEnd(*task));
        QTRY_VERIFY(*ended);
        QVERIFY(QFileInfo::exists(f.path()));
        QCOMPARE(rig.banner.last(), QStringLiteral("(dismissed)"));
        QVERIFY(rig.engine.stashing().paths().isEmpty());
    }

    // Two stashes of one file at once: one moves it, the other ends silently.
    void oneStashPerFile()
    {
        StashRig rig;
        const DetectedFile f = rig.file(QStringLiteral("twice.txt"));
        auto first = collect(rig.engine.performStash(f, [] { return true; }));
        auto second = collect(rig.engine.performStash(f, [] { return true; }));
        QVERIFY(second->has_value());
        QVERIFY((**second).error().kind == StashError::Kind::cancelled);
        QVERIFY(waitUntil([&] { return first->has_value(); }));
        QVERIFY((**first).has_value());
        QVERIFY((**first)->recordsComplete);
        QCOMPARE(rig.all<StashEntry>().size(), std::size_t(1));
        QVERIFY(rig.engine.stashing().paths().isEmpty());
    }

    // The group's Stash: ready members are stashed together, the downloading
    // one waits at the head of the queue in a group of its own.
    void stashAGroup()
    {
        StashRig rig;
        const QList<DetectedFile> group{rig.file(QStringLiteral("g1.txt")), rig.file(QStringLiteral("g2.txt")),
                                        rig.file(QStringLiteral("g3.txt"))};
        rig.engine.enqueue({rig.file(QStringLiteral("later.txt"))}, std::nullopt, true, SortRequestOrigin::backgroundArrival);
        testAccess(rig.engine).setActiveGroup(group);
        testAccess(rig.engine).setActiveGroupStablePaths({group[0].path(), group[2].path()});
        testAccess(rig.engine).setActiveGroupOrigins({{group[1].path(), SortRequestOrigin::userRequest}});
        rig.copies->activate(group, {});
        rig.banner.stashGroup(group);
        QCOMPARE(rig.banner.states.last(), QStringLiteral("batchProcessing 2: Stashing\u2026"));
        QCOMPARE(rig.copies->items().size(), 2);
        QCOMPARE(rig.engine.queue().arrivalQueue().size(), 2);
        const auto head = rig.engine.queue().arrivalQueue().first();
        QCOMPARE(head.file.filename, QStringLiteral("g2.txt"));
        QVERIFY(head.groupID.has_value());
        QVERIFY(!head.stable);
        QVERIFY(head.origin == SortRequestOrigin::userRequest);
        QVERIFY(rig.waitFor(QStringLiteral("batchDone")));
        QCOMPARE(std::get<BannerState::batchDone>(*rig.engine.banner().currentState()).voiceText, QStringLiteral("Stashed 2 files."));
        QVERIFY(rig.banner.calls.contains(QStringLiteral("autoDismiss 4")));
        QVERIFY(QFileInfo::exists(rig.stashed(QStringLiteral("g1.txt"))));
        QVERIFY(QFileInfo::exists(rig.stashed(QStringLiteral("g3.txt"))));
        QVERIFY(QFileInfo::exists(group[1].path()));
        QVERIFY(!rig.engine.arrival().lastDetectedFile());
    }

    // A group with one member gone: the partial text, no Retry, no countdown.
    void groupStashedPartly()
    {
        StashRig rig;
        const QList<DetectedFile> group{rig.file(QStringLiteral("p1.txt")), rig.file(QStringLiteral("p2.txt"))};
        testAccess(rig.engine).setActiveGroup(group);
        testAccess(rig.engine).setActiveGroupStablePaths({group[0].path(), group[1].path()});
        QVERIFY(QFile::remove(group[1].path()));
        rig.banner.stashGroup(group);
        QVERIFY(rig.waitFor(QStringLiteral("error")));
        QCOMPARE(rig.banner.last(), QStringLiteral("error Stash: ") + NotificationEngine::groupStashedPartlyText(1, 2));
        QVERIFY(rig.engine.result().pendingErrorRetryable() == std::optional<bool>(false));
    }

    // No member ready: nothing moves, every member waits first in line, the banner goes soon.
    void groupStillDownloading()
    {
        StashRig rig;
        const QList<DetectedFile> group{rig.file(QStringLiteral("d1.txt")), rig.file(QStringLiteral("d2.txt"))};
        testAccess(rig.engine).setActiveGroup(group);
        rig.banner.stashGroup(group);
        QCOMPARE(rig.banner.last(), QStringLiteral("batchProcessing 0: Still downloading\u2026"));
        QVERIFY(rig.banner.calls.contains(QStringLiteral("autoDismiss 1.2")));
        QCOMPARE(rig.engine.queue().arrivalQueue().size(), 2);
        QVERIFY(rig.engine.queue().arrivalQueue()[0].groupID == rig.engine.queue().arrivalQueue()[1].groupID);
    }

    // The inbox card's Stash: the file moves with its records and the banner is left alone.
    void stashFromTheInbox()
    {
        StashRig rig;
        const DetectedFile f = rig.file(QStringLiteral("inbox.txt"));
        std::optional<std::optional<StashError>> ended;
        rig.engine.stashFromInbox(f, [&](const std::optional<StashError> &failure) { ended = failure; });
        QVERIFY(rig.banner.states.isEmpty());
        QVERIFY(waitUntil([&] { return QFileInfo::exists(rig.stashed(QStringLiteral("inbox.txt"))) && rig.engine.stashing().paths().isEmpty(); }));
        QVERIFY(rig.banner.states.isEmpty());
        QVERIFY(!rig.engine.tasks().processTask());
        QCOMPARE(rig.all<HistoryEntry>().size(), std::size_t(1));
        QVERIFY(waitUntil([&] { return ended.has_value(); }));
        QVERIFY(!*ended);
        // A file the gate refuses (one of Quimo's own) is not stashed, and whoever asked is told.
        ended.reset();
        const QString outside = AppPaths::dataDir() + QStringLiteral("/outside.txt");
        touch(outside, "kept");
        rig.engine.stashFromInbox(DetectedFile::at(outside, S_IFREG), [&](const std::optional<StashError> &failure) { ended = failure; });
        QVERIFY(ended && *ended && (*ended)->file.isRefusal());
        QVERIFY(QFileInfo::exists(outside));
        // A file already in the Stash is not stashed again.
        rig.engine.stashFromInbox(DetectedFile::at(rig.stashed(QStringLiteral("inbox.txt")), S_IFREG));
        QVERIFY(rig.engine.stashing().paths().isEmpty());
    }

    // The Stash screen's Sort: the file goes on the banner; Stash there only
    // dismisses (it lies in the Stash already) and the wait ends with the flow.
    void stashScreenSendsTheFileBack()
    {
        StashRig rig;
        QDir().mkpath(StashManager::stashDirectory());
        const DetectedFile f = DetectedFile::at(touch(rig.stashed(QStringLiteral("kept.txt")), "kept"), S_IFREG);
        auto waiting = finished(rig.engine.handleStashFileAndWait(f));
        QVERIFY(rig.waitFor(QStringLiteral("awaitingChoice kept.txt")));
        QVERIFY(!*waiting);
        rig.engine.stash();
        QVERIFY(rig.banner.calls.contains(QStringLiteral("dismiss")));
        QVERIFY(waitUntil([&] { return *waiting; }));
        QVERIFY(QFileInfo::exists(f.path()));
    }
};

QTEST_MAIN(TestStashDragCopy)
#include "tst_stashdragcopy.moc"
