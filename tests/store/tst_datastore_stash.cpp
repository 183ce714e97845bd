// Stash records and the journal that moves a stash item to the Trash.

#include "DataStoreFixture.h"

#include "store/DataStoreCore.h"
#include "store/StashTrashPlan.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <utime.h>

using namespace quimo;
using namespace quimo::test;

namespace {

// The value ends in digits below the second, so a store that rounded times to seconds or
// milliseconds would fail the exact comparisons of stashedAt and timestamp with kNow.
const Instant kNow = Instant{1'700'000'000'123'456'789};
using Code = DataStoreError::Code;

// Creates the parent folders first, so callers may name a file in a folder that does not exist
// yet. An existing file is truncated and keeps its inode. The QFile closes as the function
// returns, so the bytes are on disk before a caller captures the path.
QString write(const QString &path, const QByteArray &bytes = "data")
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(path));
    f.write(bytes);
    return path;
}

// root is initialised after the StoreFixture base, so the temporary home already exists when its
// path is read. The tests pass root as the stash folder that a captured file has to lie in.
struct StashFixture : StoreFixture {
    QString root = home->home() + QStringLiteral("/Stash");

    StashFixture() { QDir().mkpath(root); }

    // Writes a real file and saves the record for it, so capture has something to look at. The
    // size of 4 is the length of the default content "data"; the extension is stored as "pdf"
    // whatever the name says, and nothing is created at the ~/Downloads path.
    StashEntry addStash(const QString &name, Instant expiresAt, Instant stashedAt = kNow.addDays(-3)) const
    {
        const QString path = write(root + QLatin1Char('/') + name);
        StashEntry entry(QUuid::createUuid(), name, QStringLiteral("pdf"), 4, QStringLiteral("~/Downloads/") + name, path, stashedAt,
                         expiresAt, std::nullopt);
        writer->insert(entry);
        save();
        return entry;
    }

    // Only originalFilename and sourcePath tie this row to a stash file: filename is "renamed.pdf"
    // for each move, so code matching on the new name would find nothing in deleteOrphans.
    HistoryEntry addChatMove(const QString &fromFolder, const QString &name, Instant timestamp, bool undone = false) const
    {
        HistoryEntry::Init init;
        init.id = QUuid::createUuid();
        init.filename = QStringLiteral("renamed.pdf");
        init.originalFilename = name;
        init.sourcePath = fromFolder;
        init.destinationPath = QStringLiteral("/elsewhere");
        init.timestamp = timestamp;
        init.isUndone = undone;
        init.ruleType = JournalMarker::chatTransaction;
        init.action = HistoryAction::move;
        HistoryEntry entry(init);
        writer->insert(entry);
        save();
        return entry;
    }

    // Looks the row up by id alone, because a journal row carries the id of the stash record it
    // belongs to. An empty result means that no trash has been begun for it, or that it was
    // cancelled.
    std::optional<HistoryEntry> historyRow(const QUuid &id) const
    {
        FetchDescriptor d;
        d.predicate = Predicate::equal(QStringLiteral("id"), Value(id));
        auto rows = all<HistoryEntry>(d);
        return rows.empty() ? std::nullopt : std::optional<HistoryEntry>(rows.front());
    }
};

} // namespace

// Each test builds its own StashFixture, so no rows or files pass from one test, or one data row,
// to the next. Store calls are coroutines, and await runs each to its end before the next line
// checks the result.
class TestDataStoreStash : public QObject
{
    Q_OBJECT

private slots:
    // ------------------------------------------------------------------ plans

    void captureContainment_data()
    {
        QTest::addColumn<QString>("relative"); // to the stash folder's parent
        QTest::addColumn<int>("expected");     // -1: captured
        QTest::newRow("file in the folder") << "Stash/a.pdf" << -1;
        QTest::newRow("file in a subfolder") << "Stash/sub/b.pdf" << -1;
        QTest::newRow("a folder") << "Stash/sub" << -1;
        QTest::newRow("the stash folder itself") << "Stash" << int(Code::fileReadNoPermission);
        // "Stashed.pdf" begins with the same letters as the folder "Stash", so a comparison of
        // path prefixes without the separator would wrongly let it in.
        QTest::newRow("a file beside it") << "Stashed.pdf" << int(Code::fileReadNoPermission);
        QTest::newRow("through a linked folder") << "Stash/linked/c.pdf" << int(Code::fileReadNoPermission);
        // The link points to a.pdf, which lies in the folder itself, and is still refused: being a
        // link is enough, wherever it leads.
        QTest::newRow("a link inside") << "Stash/link.pdf" << int(Code::fileReadNoPermission);
        // Its target gone.pdf is never created. The expected code differs from the other refusals,
        // so a link that leads nowhere is told apart from one that leads to a file.
        QTest::newRow("a dangling link inside") << "Stash/dangling.pdf" << int(Code::fileReadCorruptFile);
        QTest::newRow("dot-dot escape") << "Stash/../Stashed.pdf" << int(Code::fileReadNoPermission);
    }
    // The whole tree is built for every row and the row only picks the path to capture. A refusal
    // must carry its exact code, and a captured plan must hold the cleaned path as its source.
    void captureContainment()
    {
        QFETCH(QString, relative);
        QFETCH(int, expected);
        StashFixture f;
        const QString base = f.home->home();
        write(f.root + "/a.pdf");
        write(f.root + "/sub/b.pdf");
        write(base + "/Stashed.pdf");
        write(base + "/Other/c.pdf");
        QFile::link(base + "/Other", f.root + "/linked");
        QFile::link(f.root + "/a.pdf", f.root + "/link.pdf");
        QFile::link(f.root + "/gone.pdf", f.root + "/dangling.pdf");

        const auto plan = StashTrashPlan::capture(QUuid::createUuid(), base + '/' + relative, f.root);
        if (expected < 0) {
            QVERIFY(plan);
            QCOMPARE(plan->source, QDir::cleanPath(base + '/' + relative));
        } else {
            QVERIFY(!plan);
            QCOMPARE(int(plan.error().code), expected);
        }
    }

    void captureRefusedByTheGate()
    {
        StashFixture f;
        const QString path = write(f.root + "/secret.pdf");
        // The file is an ordinary one inside the folder, which captureContainment shows to be
        // accepted, so the refusal can only come from this list.
        f.services->refused = {path};
        const auto plan = StashTrashPlan::capture(QUuid::createUuid(), path, f.root);
        QVERIFY(!plan);
        QCOMPARE(plan.error().code, Code::fileReadNoPermission);
    }

    // Takes one file through four changes and checks after each what validate says. The steps
    // build on each other: once the modification time has moved, the first plan is stale for good,
    // and the later steps need a plan of their own.
    void validate()
    {
        StashFixture f;
        const QString path = write(f.root + "/a.pdf", "1234");
        const auto plan = StashTrashPlan::capture(QUuid::createUuid(), path, f.root);
        QVERIFY(plan);

        // Only the access time changed: still the same file.
        struct timespec times[2] = {{0, 0}, {0, UTIME_OMIT}};
        // UTIME_OMIT leaves the modification time as it was while the access time goes to the
        // epoch. The call also updates the inode's change time, so a plan that compared that would
        // fail here.
        QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
        QVERIFY(plan->validate(f.root));

        // The modification time moved by a millisecond.
        struct timespec moved[2] = {{0, UTIME_OMIT}, {0, 0}};
        moved[1].tv_sec = plan->modified.nanoseconds / 1'000'000'000;
        moved[1].tv_nsec = plan->modified.nanoseconds % 1'000'000'000 + 1'000'000;
        // utimensat rejects a nanosecond part of a full second or more, so the overflow is
        // carried. With 999,500,000 ns in the plan, the added millisecond gives 1,000,500,000,
        // which becomes one more second and 500,000 ns.
        if (moved[1].tv_nsec >= 1'000'000'000) {
            moved[1].tv_sec += 1;
            moved[1].tv_nsec -= 1'000'000'000;
        }
        QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), moved, 0), 0);
        auto result = plan->validate(f.root);
        QVERIFY(!result);
        QCOMPARE(result.error().code, Code::fileReadCorruptFile);

        // Replaced by another file of the same name and size.
        const auto fresh = StashTrashPlan::capture(plan->id, path, f.root);
        QVERIFY(fresh);
        // other.pdf is written while the old file still exists, so the two cannot share an inode
        // number. Removing the old file first could let the file system hand the same number out
        // again.
        write(f.root + "/other.pdf", "5678");
        // QFile::rename does not overwrite an existing file, so the path has to be free before
        // other.pdf can take it.
        QVERIFY(QFile::remove(path));
        QVERIFY(QFile::rename(f.root + "/other.pdf", path));
        result = fresh->validate(f.root);
        QVERIFY(!result);
        QCOMPARE(result.error().code, Code::fileReadCorruptFile);

        // Gone: the capture's own failure.
        QVERIFY(QFile::remove(path));
        result = fresh->validate(f.root);
        QVERIFY(!result);
        QCOMPARE(result.error().code, Code::fileSystem);
        QCOMPARE(result.error().posixCode, ENOENT);
    }

    // ---------------------------------------------------------------- records

    void createAndExpire()
    {
        StashFixture f;
        auto store = f.makeStore(kNow);
        const auto id = await(store->createStashEntry("a.PDF", "PDF", 4, "~/Downloads/a.PDF", f.root + "/a.PDF", 3, QStringLiteral("x.org")));
        QVERIFY(id);
        const auto rows = f.all<StashEntry>();
        QCOMPARE(rows.size(), size_t(1));
        QCOMPARE(rows[0].fileExtension(), QStringLiteral("pdf"));
        QCOMPARE(rows[0].stashedAt(), kNow);
        // The life is counted in calendar days from the store's own clock, which makeStore set to
        // kNow, so the expectation goes through the same helper instead of adding a fixed number
        // of hours.
        QCOMPARE(rows[0].expiresAt(), DataStoreCore::calendarDaysAfter(kNow, 3));
        QCOMPARE(rows[0].sourceDomain(), std::optional<QString>(QStringLiteral("x.org")));

        const Instant expiry = rows[0].expiresAt();
        QCOMPARE(await(store->expiredStashIDs(expiry))->size(), size_t(0)); // equal is not expired
        const auto expired = await(store->expiredStashIDs(expiry.addSeconds(1)));
        QCOMPARE(*expired, std::vector<QUuid>{rows[0].id()});
    }

    // Covers the three answers of stashSnapshot: a record, an empty optional for an unknown id,
    // and an error. The outer result tells failure from success and the inner optional tells found
    // from not found, hence the double dereference.
    void snapshotWithForeignHistoryRow()
    {
        StashFixture f;
        const StashEntry stash = f.addStash("a.pdf", kNow.addDays(1));
        auto store = f.makeStore(kNow);
        auto snapshot = await(store->stashSnapshot(stash.id()));
        QVERIFY(snapshot && *snapshot && !(*snapshot)->pending);
        QVERIFY(!*await(store->stashSnapshot(QUuid::createUuid())));

        HistoryEntry row = f.addHistory("a.pdf", kNow);
        // Journal rows share the stash record's id, so an ordinary history row under that id
        // stands where the journal row belongs. It must be reported as corrupt and not taken for
        // an open trash.
        row.setId(stash.id());
        f.save();
        snapshot = await(store->stashSnapshot(stash.id()));
        QVERIFY(!snapshot);
        QCOMPARE(snapshot.error().code, Code::fileReadCorruptFile);
    }

    // -------------------------------------------------------------- journal

    void beginWritesTheJournalRow()
    {
        StashFixture f;
        const StashEntry stash = f.addStash("Report.PDF", kNow.addDays(1));
        auto store = f.makeStore(kNow);
        const auto plan = StashTrashPlan::capture(stash.id(), stash.stashPath(), f.root);
        QVERIFY(plan);

        // Not yet expired: nothing is written with expiredOnly.
        auto begun = await(store->beginStashTrash(*plan, true));
        // Refusing an unexpired item is no failure: the call succeeds with an empty optional, and
        // the missing history row proves that nothing was recorded.
        QVERIFY(begun && !*begun);
        QVERIFY(!f.historyRow(stash.id()));

        begun = await(store->beginStashTrash(*plan, false));
        QVERIFY(begun && *begun);
        QCOMPARE(**begun, *plan);
        const auto row = f.historyRow(stash.id());
        QVERIFY(row);
        QCOMPARE(row->filename(), QStringLiteral("Report.PDF"));
        QCOMPARE(row->originalFilename(), std::optional<QString>(QStringLiteral("Report.PDF")));
        QCOMPARE(row->fileExtension(), QStringLiteral("pdf"));
        // The source is the folder and the name is held apart in originalFilename. The destination
        // stays empty until finishStashTrash learns where the file ended up.
        QCOMPARE(row->sourcePath(), f.root);
        QCOMPARE(row->destinationPath(), QString());
        QCOMPARE(row->trigger(), RoutingTrigger::stash);
        QCOMPARE(row->ruleType(), std::optional<QString>(JournalMarker::stashTrash));
        QCOMPARE(row->action(), std::optional<HistoryAction>(HistoryAction::trash));
        QVERIFY(row->isPending());
        QCOMPARE(row->timestamp(), kNow);
        // Device, inode and modification time are stored with the row, so that an interrupted move
        // can be taken up with the plan it began with; the snapshot below gives back an equal
        // plan.
        QCOMPARE(row->identityDeviceId(), std::optional<QString>(plan->device));
        QCOMPARE(row->identityFileId(), std::optional<QString>(plan->inode));
        QCOMPARE(row->identityModifiedAt(), std::optional<Instant>(plan->modified));
        QVERIFY(!row->identityStatusRaw());

        // The snapshot reports the open row's plan.
        const auto snapshot = await(store->stashSnapshot(stash.id()));
        QCOMPARE((*snapshot)->pending, std::optional<StashTrashPlan>(*plan));
    }

    void secondBeginResumesTheFirstPlan()
    {
        StashFixture f;
        const StashEntry stash = f.addStash("a.pdf", kNow.addDays(-1));
        auto store = f.makeStore(kNow);
        const auto first = StashTrashPlan::capture(stash.id(), stash.stashPath(), f.root);
        QVERIFY(await(store->beginStashTrash(*first, true)));
        // Goes from 4 to 18 bytes in the same file, so the second capture differs from the first.
        // The store must still answer with the plan already journalled and add no second row.
        write(stash.stashPath(), "touched and longer");
        const auto second = StashTrashPlan::capture(stash.id(), stash.stashPath(), f.root);
        QVERIFY(*second != *first);
        const auto begun = await(store->beginStashTrash(*second, true));
        QCOMPARE(**begun, *first);
        QCOMPARE(f.count<HistoryEntry>(), 1);
    }

    // b.pdf is a valid file in the stash folder, so capture accepts it, but it is not the path in
    // the record. The store has to compare the two and fail before it writes a journal row.
    void beginWithAnotherSource()
    {
        StashFixture f;
        const StashEntry stash = f.addStash("a.pdf", kNow.addDays(-1));
        write(f.root + "/b.pdf");
        auto store = f.makeStore(kNow);
        const auto plan = StashTrashPlan::capture(stash.id(), f.root + "/b.pdf", f.root);
        const auto begun = await(store->beginStashTrash(*plan, false));
        QVERIFY(!begun);
        QCOMPARE(begun.error().code, Code::fileReadCorruptFile);
        QCOMPARE(f.count<HistoryEntry>(), 0);
    }

    void finishClosesTheRow()
    {
        StashFixture f;
        const StashEntry stash = f.addStash("a.pdf", kNow.addDays(-1));
        auto store = f.makeStore(kNow);

        // Without an open row there is nothing to finish.
        auto finished = await(store->finishStashTrash(stash.id(), "/trash/files/a.pdf"));
        QVERIFY(!finished);
        QCOMPARE(finished.error().code, Code::fileReadCorruptFile);

        const auto plan = StashTrashPlan::capture(stash.id(), stash.stashPath(), f.root);
        QVERIFY(await(store->beginStashTrash(*plan, true)));
        // The name in the Trash may differ from the stashed one. The full path is split into
        // folder and name for the row, while originalFilename keeps "a.pdf".
        finished = await(store->finishStashTrash(stash.id(), "/trash/files/a.2.pdf"));
        QVERIFY(finished);
        QCOMPARE(f.count<StashEntry>(), 0);
        const auto row = f.historyRow(stash.id());
        QVERIFY(!row->isPending());
        QCOMPARE(row->destinationPath(), QStringLiteral("/trash/files"));
        QCOMPARE(row->filename(), QStringLiteral("a.2.pdf"));
        QCOMPARE(row->currentFilePath(), std::optional<QString>(QStringLiteral("/trash/files/a.2.pdf")));
        QCOMPARE(row->originalFilename(), std::optional<QString>(QStringLiteral("a.pdf")));

        // Finished: the record is gone, so a snapshot finds nothing.
        QVERIFY(!*await(store->stashSnapshot(stash.id())));
    }

    // Days are added to the old expiry and not to the present: ten days ago plus three is seven
    // days ago, so an item can be extended and still be expired.
    void extend()
    {
        StashFixture f;
        const Instant expiry = kNow.addDays(-10);
        const StashEntry stash = f.addStash("a.pdf", expiry);
        auto store = f.makeStore(kNow);
        const auto plan = StashTrashPlan::capture(stash.id(), stash.stashPath(), f.root);
        QVERIFY(await(store->beginStashTrash(*plan, true)));

        QVERIFY(await(store->extendStashEntry(stash.id(), 3)));
        QVERIFY(!f.historyRow(stash.id())); // the begun trash is cancelled
        const auto rows = f.all<StashEntry>();
        QCOMPARE(rows[0].expiresAt(), DataStoreCore::calendarDaysAfter(expiry, 3));
        QVERIFY(rows[0].expiresAt() < kNow); // still expired, seven days ago

        QVERIFY(await(store->extendStashEntry(QUuid::createUuid(), 3))); // no record: nothing, no error

        // The first extension removed the journal row, so the id is free for this foreign one. The
        // refused call must leave the expiry at three days past the original, not six.
        HistoryEntry foreign = f.addHistory("a.pdf", kNow);
        foreign.setId(stash.id());
        f.save();
        const auto refused = await(store->extendStashEntry(stash.id(), 3));
        QVERIFY(!refused);
        QCOMPARE(refused.error().code, Code::fileReadCorruptFile);
        QCOMPARE(f.all<StashEntry>()[0].expiresAt(), DataStoreCore::calendarDaysAfter(expiry, 3));
    }

    // Only moved.pdf may go. A record is dropped for a chat move that is not undone, came after
    // the stashing two days ago and meets no open trash; each other entry misses one of these, and
    // vanished.pdf has no move at all.
    void deleteOrphans()
    {
        StashFixture f;
        const StashEntry movedOut = f.addStash("moved.pdf", kNow.addDays(1), kNow.addDays(-2));
        const StashEntry vanished = f.addStash("vanished.pdf", kNow.addDays(1), kNow.addDays(-2));
        const StashEntry undone = f.addStash("undone.pdf", kNow.addDays(1), kNow.addDays(-2));
        const StashEntry before = f.addStash("before.pdf", kNow.addDays(1), kNow.addDays(-2));
        const StashEntry pending = f.addStash("pending.pdf", kNow.addDays(1), kNow.addDays(-2));
        f.addChatMove(f.root, "moved.pdf", kNow.addDays(-1));
        f.addChatMove(f.root, "undone.pdf", kNow.addDays(-1), true);
        f.addChatMove(f.root, "before.pdf", kNow.addDays(-3));
        // This move would make the record an orphan just as for moved.pdf; the journal row begun
        // below is what keeps it.
        f.addChatMove(f.root, "pending.pdf", kNow.addDays(-1));
        auto store = f.makeStore(kNow);
        const auto plan = StashTrashPlan::capture(pending.id(), pending.stashPath(), f.root);
        QVERIFY(await(store->beginStashTrash(*plan, false)));

        QVERIFY(await(store->deleteOrphanedStashEntries({movedOut.id(), vanished.id(), undone.id(), before.id(), pending.id()})));
        QStringList left;
        for (const StashEntry &e : f.all<StashEntry>())
            left << e.filename();
        left.sort();
        QCOMPARE(left, (QStringList{"before.pdf", "pending.pdf", "undone.pdf", "vanished.pdf"}));
    }

    void adopt()
    {
        StashFixture f;
        const StashEntry known = f.addStash("known.pdf", kNow.addDays(1));
        const QString fresh = write(f.root + "/Fresh.TXT");
        const auto file = [&](const QString &path) {
            return UntrackedStashFile{QFileInfo(path).fileName(), QStringLiteral("TXT"), 4, path, kNow, kNow.addDays(3), std::nullopt};
        };
        auto store = f.makeStore(kNow);
        // Four files are offered and one is adopted: the second mention of fresh is a duplicate,
        // known.pdf has a record already and gone.txt does not exist. With the known record that
        // makes two rows.
        QVERIFY(await(store->adoptUntrackedStashEntries({file(fresh), file(fresh), file(known.stashPath()), file(f.root + "/gone.txt")})));
        const auto rows = f.all<StashEntry>();
        QCOMPARE(rows.size(), size_t(2));
        const auto adopted = std::find_if(rows.begin(), rows.end(), [&](const StashEntry &e) { return e.stashPath() == fresh; });
        QVERIFY(adopted != rows.end());
        QCOMPARE(adopted->fileExtension(), QStringLiteral("txt"));
        // Where an untracked file came from is not known, so its original path is left empty. The
        // expiry is taken as handed in.
        QCOMPARE(adopted->originalPath(), QString());
        QCOMPARE(adopted->expiresAt(), kNow.addDays(3));
    }
};

QTEST_GUILESS_MAIN(TestDataStoreStash)
#include "tst_datastore_stash.moc"
