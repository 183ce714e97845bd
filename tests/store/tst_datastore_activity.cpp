// Memories, history recording and pruning, and vault records of the data store.

#include "DataStoreFixture.h"

#include "support/LogCapture.h"

#include <QDateTime>


using namespace quimo;
using namespace quimo::test;

namespace {

// The odd nanoseconds are deliberate ballast for the exact comparisons: a time cut to seconds or
// milliseconds on its way through the store would no longer equal this one.
const Instant kNow = Instant{1'700'000'000'123'456'789};

// The creation time comes last here but before the last use in the MemoryEntry constructor, so
// mind the order when passing both. The text is built from the confidence, for example "c0.5".
MemoryEntry memory(float confidence, Instant lastUsedAt, qint64 useCount = 1, Instant createdAt = kNow)
{
    return MemoryEntry(QUuid::createUuid(), MemoryCategory::preference, QStringLiteral("c%1").arg(confidence), QStringLiteral("chat"),
                       confidence, createdAt, lastUsedAt, useCount);
}

// Counts back from kNow, so it fits stores whose clock is fixed there with makeStore(kNow).
Instant daysAgo(int days)
{
    return kNow.addDays(-days);
}

// A complete record whose fields a test then overrides one by one. The default destination is a
// folder the tests never create, so no file identity can be found for it. Each call draws a new
// project id, so compare with the record's own id.
FileMoveRecord move(const QString &filename, const QString &extension, HistoryAction action = HistoryAction::move,
                    const QString &destination = QStringLiteral("/nowhere"))
{
    FileMoveRecord m;
    m.filename = filename;
    m.fileExtension = extension;
    m.fileSize = 12;
    m.sourcePath = QStringLiteral("~/Downloads");
    m.destinationPath = destination;
    m.confidence = ConfidenceLevel::medium;
    m.trigger = RoutingTrigger::voice;
    m.projectId = QUuid::createUuid();
    m.projectName = QStringLiteral("Taxes");
    m.projectColor = QStringLiteral("green");
    m.ruleType = QStringLiteral("extension");
    m.voiceQuote = QStringLiteral("put it with the taxes");
    m.action = action;
    return m;
}

} // namespace

// Each test slot builds its own StoreFixture, so no rows pass from one test, or one data row, to
// the next. A slot ending in _data fills the table for the slot of the same name, which Qt Test
// then runs once for each row. The usual course is to seed through the writer, save, await the
// store and check through the reader.
class TestDataStoreActivity : public QObject
{
    Q_OBJECT

private slots:
    // ---------------------------------------------------------------- memories

    void activeMemories_data()
    {
        QTest::addColumn<int>("limit");
        QTest::addColumn<QList<float>>("confidences"); // most recently used first
        QTest::addColumn<QList<float>>("expected");
        // 0.1 falls below the floor of 0.3 and is passed over; 0.9 and 0.3 then fill the limit of
        // two, so 0.8 is left out although it is more confident than 0.3.
        QTest::newRow("confident ones in use order") << 2 << QList<float>{0.9f, 0.1f, 0.3f, 0.8f} << QList<float>{0.9f, 0.3f};
        // With a limit of one the three latest memories are looked at. All three are under 0.3, so
        // the result is empty even though the fourth has 0.9.
        QTest::newRow("only the recent three count") << 1 << QList<float>{0.1f, 0.2f, 0.29f, 0.9f} << QList<float>{};
        // Zero and negative limits must give a successful empty result, not an error, since the
        // test checks the result before its content.
        QTest::newRow("limit zero") << 0 << QList<float>{0.9f} << QList<float>{};
        QTest::newRow("negative limit") << -1 << QList<float>{0.9f} << QList<float>{};
        // The floor is inclusive: a memory at 0.3 itself is still returned.
        QTest::newRow("exactly the floor") << 1 << QList<float>{0.3f} << QList<float>{0.3f};
        QTest::newRow("fewer than asked") << 5 << QList<float>{0.4f, 0.6f} << QList<float>{0.4f, 0.6f};
    }
    // List position sets the age: position 0 was last used at kNow and position 3 thirty seconds
    // before it. The list in the table is therefore already in the order the store should return.
    void activeMemories()
    {
        QFETCH(int, limit);
        QFETCH(QList<float>, confidences);
        QFETCH(QList<float>, expected);
        StoreFixture f;
        // Inserted oldest first, so the order comes from lastUsedAt alone.
        for (qsizetype i = confidences.size() - 1; i >= 0; --i)
            f.writer->insert(memory(confidences[i], kNow.addSeconds(-10 * i), 2));
        // The store works through a context other than the writer, so the rows must be saved
        // before it is asked.
        f.save();
        // The temporary store lives until the end of this full expression, which includes the
        // await, so the task never outlives it.
        auto result = await(f.makeStore()->fetchActiveMemories(limit));
        QVERIFY(result);
        QList<float> got;
        for (const MemorySnapshot &m : *result) {
            got << m.confidence;
            QCOMPARE(m.category, QStringLiteral("preference"));
        }
        // Comparing whole lists checks the order as well as the choice of memories.
        QCOMPARE(got, expected);
        for (const MemoryEntry &m : f.all<MemoryEntry>())
            QCOMPARE(m.useCount(), 2); // reading does not mark a memory as used
    }

    void pruneMemories_data()
    {
        QTest::addColumn<int>("useCount");
        QTest::addColumn<int>("createdDaysAgo");
        QTest::addColumn<int>("lastUsedDaysAgo");
        QTest::addColumn<float>("confidence");
        QTest::addColumn<bool>("kept");
        QTest::addColumn<float>("expectedConfidence");
        // A memory with no uses is judged by its creation date: 91 days is too old and 89 is not,
        // whatever its confidence.
        QTest::newRow("never used, 91 days old") << 0 << 91 << 91 << 0.9f << false << 0.f;
        QTest::newRow("never used, 89 days old") << 0 << 89 << 89 << 0.9f << true << 0.9f;
        // The 400 idle days do not matter while the use count is zero; with only 10 days since
        // creation the memory stays and keeps its 0.25.
        QTest::newRow("never used is never decayed") << 0 << 10 << 400 << 0.25f << true << 0.25f;
        // One pass takes a single step of 0.1 off an idle memory, so 0.9 becomes 0.8. Its age of
        // 400 days does not remove it, because it has been used.
        QTest::newRow("used, idle 181 days, decays") << 1 << 400 << 181 << 0.9f << true << 0.9f - 0.1f;
        // The step would leave 0.25 - 0.1 = 0.15, which is too low to keep, so the row is deleted.
        // The 0 in the last column is not read for rows that go.
        QTest::newRow("used, idle 181 days, falls below") << 1 << 400 << 181 << 0.25f << false << 0.f;
        // Even 0.1 survives here, less than the 0.15 that is deleted above: low confidence removes
        // a memory only together with the decay for idleness.
        QTest::newRow("used, idle 179 days, untouched") << 3 << 400 << 179 << 0.1f << true << 0.1f;
    }
    void pruneMemories()
    {
        QFETCH(int, useCount);
        QFETCH(int, createdDaysAgo);
        QFETCH(int, lastUsedDaysAgo);
        QFETCH(float, confidence);
        QFETCH(bool, kept);
        QFETCH(float, expectedConfidence);
        StoreFixture f;
        f.writer->insert(memory(confidence, daysAgo(lastUsedDaysAgo), useCount, daysAgo(createdDaysAgo)));
        // It was used just now, so pruning must leave it alone; this catches a prune that hits too
        // many rows.
        f.writer->insert(memory(0.5f, kNow, 1)); // a bystander
        f.save();
        QVERIFY(await(f.makeStore(kNow)->pruneStaleMemories()));
        const auto left = f.all<MemoryEntry>();
        // One row is the bystander alone, two are the bystander and the memory under test.
        QCOMPARE(left.size(), size_t(kept ? 2 : 1));
        if (kept) {
            // The memory under test was inserted first and is expected first in the fetch, with
            // the bystander at the back.
            QCOMPARE(left.front().confidence(), expectedConfidence);
            // Decay must not count as a use. Were the last use moved to now, the next pass would
            // find the memory fresh and stop lowering it.
            QCOMPARE(left.front().lastUsedAt(), daysAgo(lastUsedDaysAgo));
        }
        QCOMPARE(left.back().confidence(), 0.5f);
    }

    // ----------------------------------------------------------------- history

    void recordFileMoveWritesAFinishedRow()
    {
        StoreFixture f;
        // Capture begins after the fixture is set up and before the store is made, so the counted
        // lines come from the store's own work.
        LogCapture log;
        auto store = f.makeStore(kNow);
        // The extension is passed in upper case to show that it is stored as "jpg", while the file
        // name keeps its case.
        FileMoveRecord m = move(QStringLiteral("Scan.JPG"), QStringLiteral("JPG"), HistoryAction::rename);
        m.originalFilename = QStringLiteral("IMG_1.JPG");
        auto id = await(store->recordFileMove(m));
        QVERIFY(id);
        auto row = f.reader->record<HistoryEntry>(*id);
        // Two checks in one: the first says the lookup worked, the second that a row was found.
        // Both must hold before the double dereference below.
        QVERIFY(row && *row);
        const HistoryEntry &e = **row;
        QCOMPARE(e.filename(), QStringLiteral("Scan.JPG"));
        QCOMPARE(e.fileExtension(), QStringLiteral("jpg"));
        QCOMPARE(e.sourcePath(), QStringLiteral("~/Downloads"));
        QCOMPARE(e.confidence(), ConfidenceLevel::medium);
        QCOMPARE(e.trigger(), RoutingTrigger::voice);
        QCOMPARE(e.projectId(), m.projectId);
        QCOMPARE(e.ruleType(), m.ruleType);
        QCOMPARE(e.voiceQuote(), m.voiceQuote);
        QCOMPARE(e.action(), std::optional<HistoryAction>(HistoryAction::rename));
        QCOMPARE(e.originalFilename(), m.originalFilename);
        QCOMPARE(e.timestamp(), kNow); // to the nanosecond
        QVERIFY(!e.isPending());
        QVERIFY(!e.isUndone());
        QVERIFY(!e.hasOriginalPending());
        QVERIFY(!e.vaultRecord());
        QVERIFY(!e.currentFilePath()); // nothing lies at the destination
        QVERIFY(!e.identityFileId());
        QVERIFY(log.contains(QStringLiteral("[Quimo] DataStore.recordFileMove: saved Scan.JPG action=rename (verified: 1 rows)")));
        // The autosave step is logged once for the whole call, even though the call both saves and
        // verifies.
        QCOMPARE(log.count(QStringLiteral("enabled autosave on background context")), 1);
    }

    void recordFileMoveCapturesIdentity()
    {
        StoreFixture f;
        // The file lies in the temporary home, which is what "~" in the destinations below stands
        // for, so the fake services can find it and read its numbers.
        const QString file = f.home->writeFile(QStringLiteral("Sorted/Taxes/bill.pdf"), "12345");
        // The hidden file brings the folder into being on disk. The missing identity further down
        // is thus due to the makeFolder action and not to a missing path.
        f.home->writeFile(QStringLiteral("Sorted/New Folder/.keep"));
        auto store = f.makeStore();
        auto moved = await(store->recordFileMove(move(QStringLiteral("bill.pdf"), QStringLiteral("pdf"), HistoryAction::move,
                                                      QStringLiteral("~/Sorted/Taxes"))));
        auto folder = await(store->recordFileMove(move(QStringLiteral("New Folder"), QString(), HistoryAction::makeFolder,
                                                       QStringLiteral("~/Sorted"))));
        QVERIFY(moved && folder);
        const HistoryEntry m = **f.reader->record<HistoryEntry>(*moved);
        QCOMPARE(m.currentFilePath(), std::optional<QString>(QStringLiteral("~/Sorted/Taxes/bill.pdf")));
        QCOMPARE(m.identityStatusRaw(), std::optional<QString>(QStringLiteral("current")));
        // The inode is chosen by the file system, so the expected value is read from the same file
        // rather than written out.
        QCOMPARE(m.identityFileId(), std::optional<QString>(QString::number(FileOps::captureIdentity(file)->inode)));
        // Five bytes, the length of "12345".
        QCOMPARE(m.identityFileSize(), std::optional<qint64>(5));
        const HistoryEntry d = **f.reader->record<HistoryEntry>(*folder);
        QVERIFY(!d.currentFilePath()); // a created folder never carries an identity
        QVERIFY(!d.identityFileId());
    }

    // A drop's moves with their vault copies, written in one save: each row
    // keeps its own fields, order and copy, and carries the identity of the
    // file where it now lies.
    void backedUpMovesAreRecordedTogether()
    {
        StoreFixture f;
        LogCapture log;
        // Of the three moved names only b.pdf exists on disk, so it is the one row that can pick
        // up an identity.
        const QString landed = f.home->writeFile(QStringLiteral("Inbox/b.pdf"), "123");
        auto store = f.makeStore(kNow);
        std::vector<BackedUpFileMove> moves;
        for (const QString &name : {QStringLiteral("a.pdf"), QStringLiteral("b.pdf"), QStringLiteral("c.txt")}) {
            FileMoveRecord record = move(name, QFileInfo(name).suffix(), HistoryAction::move, QStringLiteral("~/Inbox"));
            record.trigger = RoutingTrigger::drop;
            record.ruleType = QStringLiteral("handed_in");
            // Original path, backup name and large-file flag differ by file, with only c.txt
            // marked large, so a copy tied to the wrong move would show up.
            moves.push_back({record, QStringLiteral("/from/") + name, QStringLiteral("V-") + name, name == QLatin1String("c.txt")});
        }
        auto ids = await(store->recordBackedUpFileMoves(moves, 3));
        QVERIFY(ids);
        QCOMPARE(ids->size(), size_t(3));
        // The ids must come back in the order of the moves, because row i is compared with
        // moves[i].
        for (size_t i = 0; i < ids->size(); ++i) {
            const HistoryEntry e = **f.reader->record<HistoryEntry>(ids->at(i));
            QCOMPARE(e.filename(), moves[i].move.filename);
            QCOMPARE(e.destinationPath(), QStringLiteral("~/Inbox"));
            QCOMPARE(e.trigger(), RoutingTrigger::drop);
            QCOMPARE(e.ruleType(), std::optional<QString>(QStringLiteral("handed_in")));
            QCOMPARE(e.timestamp(), kNow);
            QVERIFY(!e.isPending());
            const VaultRecord v = *e.vaultRecord();
            QCOMPARE(v.originalPath(), moves[i].originalPath);
            QCOMPARE(v.vaultFilename(), moves[i].vaultFilename);
            QCOMPARE(v.isLargeFile(), moves[i].isLargeFile);
            QCOMPARE(v.expiresAt(), calendarDaysAfter(kNow, 3));
        }
        // Index 1 is b.pdf, the file written above.
        const HistoryEntry b = **f.reader->record<HistoryEntry>(ids->at(1));
        QCOMPARE(b.identityFileId(), std::optional<QString>(QString::number(FileOps::captureIdentity(landed)->inode)));
        QCOMPARE(f.count<VaultRecord>(), 3);
        // One line for the three rows shows that the batch was saved as a whole and not move by
        // move.
        QCOMPARE(log.count(QStringLiteral("DataStore.recordBackedUpFileMoves: saved 3 HistoryEntry rows")), 1);
        // An empty batch succeeds with an empty list; callers need not check for it first.
        auto none = await(store->recordBackedUpFileMoves({}, 3));
        QVERIFY(none && none->empty());
    }

    void recordFileMoveLinksOnlyVaultRecords()
    {
        StoreFixture f;
        auto store = f.makeStore();
        auto vault = await(store->createVaultRecord(QStringLiteral("/in/a.pdf"), QStringLiteral("V.pdf"), 5, false, 7));
        QVERIFY(vault);
        StashEntry stash(QUuid::createUuid(), QStringLiteral("s.pdf"), QStringLiteral("pdf"), 1, QStringLiteral("/in"), QStringLiteral("/stash/s.pdf"),
                         kNow, kNow, std::nullopt);
        f.writer->insert(stash);
        f.save();
        FileMoveRecord linked = move(QStringLiteral("a.pdf"), QStringLiteral("pdf"));
        linked.trigger = RoutingTrigger::stash;
        linked.vaultRecordId = *vault;
        FileMoveRecord wrongKind = linked;
        // The id names an existing row, but of another entity, so it must not be taken for a
        // backup.
        wrongKind.vaultRecordId = stash.persistentModelID();
        FileMoveRecord gone = linked;
        // Store and entity are right and just the key has no row, which leaves the lookup itself
        // as the step that finds nothing.
        gone.vaultRecordId = PersistentIdentifier{vault->storeIdentifier, vault->entityName, 999};
        auto a = await(store->recordFileMove(linked));
        auto b = await(store->recordFileMove(wrongKind));
        auto c = await(store->recordFileMove(gone));
        // An id that cannot be linked costs the link and not the move: all three calls succeed and
        // write a row.
        QVERIFY(a && b && c);
        QCOMPARE((*f.reader->record<HistoryEntry>(*a))->vaultRecord()->vaultFilename(), QStringLiteral("V.pdf"));
        QVERIFY(!(*f.reader->record<HistoryEntry>(*b))->vaultRecord());
        QVERIFY(!(*f.reader->record<HistoryEntry>(*c))->vaultRecord());
    }

    void folderSorterBatch_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("destination");
        QTest::addColumn<QString>("filename");
        QTest::addColumn<QString>("extension");
        QTest::addColumn<QString>("sourceFolder");
        QTest::addColumn<QString>("destinationFolder");
        // The batch works out the extension from the path and keeps the dot, in lower case:
        // "Report.PDF" gives ".pdf". recordFileMove stores "jpg" without one, so the two kinds of
        // row differ here.
        QTest::newRow("upper-case extension") << "/a/Report.PDF" << "/b/Report.PDF" << "Report.PDF" << ".pdf" << "/a" << "/b";
        QTest::newRow("no extension") << "/a/README" << "/b/c/README" << "README" << "" << "/a" << "/b/c";
        QTest::newRow("last extension only") << "/a/x.tar.gz" << "/b/x.tar.gz" << "x.tar.gz" << ".gz" << "/a" << "/b";
        // A leading dot starts a hidden name and not an extension, so ".env" has none.
        QTest::newRow("dot file") << "/a/.env" << "/b/.env" << ".env" << "" << "/a" << "/b";
        // The parent of "/x.txt" is "/" and must not come out as an empty string.
        QTest::newRow("top-level folder") << "/x.txt" << "/y/x.txt" << "x.txt" << ".txt" << "/" << "/y";
    }
    void folderSorterBatch()
    {
        QFETCH(QString, source);
        QFETCH(QString, destination);
        QFETCH(QString, filename);
        QFETCH(QString, extension);
        QFETCH(QString, sourceFolder);
        QFETCH(QString, destinationFolder);
        StoreFixture f;
        LogCapture log;
        auto store = f.makeStore(kNow);
        FolderSorterMoveHistoryRecord record{source, destination, 77, QStringLiteral("VAULT."), true, QUuid::createUuid(), QStringLiteral("P"),
                                             QStringLiteral("red")};
        // The same record is passed twice on purpose. The two moves must not be merged: two ids
        // come back, and two vault records are counted at the end.
        auto ids = await(store->recordFolderSorterMoves({record, record}, 3));
        QVERIFY(ids);
        QCOMPARE(ids->size(), size_t(2));
        const HistoryEntry e = **f.reader->record<HistoryEntry>(ids->front());
        QCOMPARE(e.filename(), filename);
        QCOMPARE(e.fileExtension(), extension);
        QCOMPARE(e.sourcePath(), sourceFolder);
        QCOMPARE(e.destinationPath(), destinationFolder);
        QCOMPARE(e.trigger(), RoutingTrigger::folderSorter);
        QCOMPARE(e.confidence(), ConfidenceLevel::high);
        QCOMPARE(e.ruleType(), std::optional<QString>(QStringLiteral("folder_sorter")));
        QCOMPARE(e.action(), std::optional<HistoryAction>(HistoryAction::move));
        QCOMPARE(e.projectName(), record.projectName);
        const VaultRecord v = *e.vaultRecord();
        // The backup remembers the full source path, while the history row holds folder and file
        // name apart.
        QCOMPARE(v.originalPath(), source);
        QCOMPARE(v.fileSize(), 77);
        QVERIFY(v.isLargeFile());
        QCOMPARE(v.createdAt(), kNow);
        QCOMPARE(v.expiresAt(), calendarDaysAfter(kNow, 3));
        QVERIFY(log.contains(QStringLiteral("[Quimo] DataStore.recordFolderSorterMoves: saved 2 HistoryEntry rows")));
        QCOMPARE(f.count<VaultRecord>(), 2);
    }

    void folderSorterBatchRetention_data()
    {
        QTest::addColumn<int>("retentionDays");
        QTest::addColumn<int>("days");
        // The batch replaces zero and negative day counts with seven, unlike createVaultRecord,
        // where zero days stays zero.
        QTest::newRow("zero counts as seven") << 0 << 7;
        QTest::newRow("negative counts as seven") << -3 << 7;
        QTest::newRow("given") << 30 << 30;
    }
    void folderSorterBatchRetention()
    {
        QFETCH(int, retentionDays);
        QFETCH(int, days);
        StoreFixture f;
        auto store = f.makeStore(kNow);
        // The project fields are left empty, which shows that a move without a project is recorded
        // too.
        auto ids = await(store->recordFolderSorterMoves({FolderSorterMoveHistoryRecord{QStringLiteral("/a/x"), QStringLiteral("/b/x"), 1,
                                                                                       QStringLiteral("V"), false, {}, {}, {}}},
                                                        retentionDays));
        QVERIFY(ids);
        QCOMPARE((*f.reader->record<HistoryEntry>(ids->front()))->vaultRecord()->expiresAt(), calendarDaysAfter(kNow, days));
    }

    // Day counts that reach past the dates' range (about the year 2262) stop
    // at its end instead of wrapping around into the past.
    void retentionPastTheDateRangeSaturates_data()
    {
        QTest::addColumn<int>("retentionDays");
        // 100,000 days are about 273 years. Counted from kNow in 2023 that ends near 2297, past
        // the last date that fits.
        QTest::newRow("100,000 days") << 100'000;
        // Turned into nanoseconds, this many days alone would overflow 64 bits, so the limit has
        // to be applied before or during the multiplication.
        QTest::newRow("largest integer") << std::numeric_limits<int>::max();
    }
    void retentionPastTheDateRangeSaturates()
    {
        QFETCH(int, retentionDays);
        StoreFixture f;
        auto store = f.makeStore(kNow);
        auto id = await(store->createVaultRecord(QStringLiteral("/a/x"), QStringLiteral("V"), 1, false, retentionDays));
        QVERIFY(id);
        const VaultRecord v = **f.reader->record<VaultRecord>(*id);
        QCOMPARE(v.createdAt(), kNow);
        // The result must be exactly the latest instant. A wrapped value would lie in the past and
        // mark the new backup as expired at once.
        QCOMPARE(v.expiresAt(), Instant::fromNanoseconds(Instant::kLatest));
    }

    void folderSorterEmptyBatchWritesNothing()
    {
        StoreFixture f;
        LogCapture log;
        auto ids = await(f.makeStore()->recordFolderSorterMoves({}, 7));
        QVERIFY(ids);
        QVERIFY(ids->empty());
        // Not even the autosave line appears, so the empty batch returns before the store prepares
        // a context.
        QVERIFY(log.lines().isEmpty());
    }

    // Only finished rows count toward the cap and only they are deleted,
    // oldest first by timestamp (not by the order they were written).
    void pruneHistory_data()
    {
        QTest::addColumn<int>("finished");
        QTest::addColumn<int>("pending");
        QTest::addColumn<int>("cap");
        QTest::addColumn<int>("deleted");
        QTest::newRow("at the cap") << 6 << 0 << 6 << 0;
        // Twelve rows exceed the cap of five, but just the three finished ones count, so nothing
        // is deleted.
        QTest::newRow("under the cap") << 3 << 9 << 5 << 0;
        QTest::newRow("three over") << 9 << 0 << 6 << 3;
        // Nine finished rows against a cap of six leave three to delete; the seven pending rows
        // neither add to that number nor fall to it.
        QTest::newRow("three over with pending rows") << 9 << 7 << 6 << 3;
        QTest::newRow("pending rows alone are never pruned") << 0 << 8 << 0 << 0;
        // A cap of zero is taken literally and removes every finished row, while both pending rows
        // stay.
        QTest::newRow("cap zero") << 4 << 2 << 0 << 4;
    }
    void pruneHistory()
    {
        QFETCH(int, finished);
        QFETCH(int, pending);
        QFETCH(int, cap);
        QFETCH(int, deleted);
        StoreFixture f;
        // Timestamps written out of order; pending rows are the oldest of all.
        for (int i = 0; i < finished; ++i) {
            // Stepping by seven shuffles the times: nine rows are written as 0, 7, 5, 3, 1, 8, 6,
            // 4, 2. The step visits each second once only if the count is not a multiple of seven,
            // so keep that in mind when adding a row to the table.
            const int second = (i * 7) % finished;
            f.addHistory(QStringLiteral("f%1").arg(second), at(1000 + second));
        }
        for (int i = 0; i < pending; ++i)
            f.addHistory(QStringLiteral("p%1").arg(i), at(i), true);
        f.save();
        QVERIFY(await(f.makeStore()->pruneHistory(cap)));
        QCOMPARE(f.count<HistoryEntry>(Predicate::equal(QStringLiteral("isPending"), Value(true))), pending);
        // Finished rows left over: nine less three gives the cap of six.
        QCOMPARE(f.count<HistoryEntry>(Predicate::equal(QStringLiteral("isPending"), Value(false))), finished - deleted);
        // The number in a name is also its place in time, so the deleted names must be the lowest
        // ones. With three deletions f0, f1 and f2 are gone, and f3 onward are found once each.
        for (int second = 0; second < finished; ++second)
            QCOMPARE(f.count<HistoryEntry>(Predicate::equal(QStringLiteral("filename"), Value(QStringLiteral("f%1").arg(second)))),
                     second < deleted ? 0 : 1);
    }

    void pruningKeepsTheVaultRecord()
    {
        StoreFixture f;
        VaultRecord v = f.addVault(QStringLiteral("V1."), kNow.addDays(3));
        // The backup hangs on the older entry, the one that a cap of one deletes.
        f.addHistory(QStringLiteral("old"), at(1), false, v);
        f.addHistory(QStringLiteral("new"), at(2));
        f.save();
        QVERIFY(await(f.makeStore()->pruneHistory(1)));
        QCOMPARE(f.count<HistoryEntry>(), 1);
        const auto vaults = f.all<VaultRecord>();
        QCOMPARE(vaults.size(), size_t(1));
        // The backup outlives its row and its link back is cleared, so it must not point at a
        // deleted entry.
        QVERIFY(!vaults.front().historyEntry());
    }

    // ------------------------------------------------------------------- vault

    void createVaultRecord_data()
    {
        QTest::addColumn<int>("retentionDays");
        QTest::newRow("thirty days") << 30;
        // Zero days is kept as given, so the record expires at the very instant it was created.
        QTest::newRow("zero days") << 0;
    }
    void createVaultRecord()
    {
        QFETCH(int, retentionDays);
        StoreFixture f;
        LogCapture log;
        auto store = f.makeStore(kNow);
        auto id = await(store->createVaultRecord(QStringLiteral("/in/x.pdf"), QStringLiteral("ABC.pdf"), 9, false, retentionDays));
        QVERIFY(id);
        const VaultRecord v = **f.reader->record<VaultRecord>(*id);
        QCOMPARE(v.createdAt(), kNow);
        // The expected date is worked out in local time, so that a day across a clock change is a
        // calendar day and not a fixed 24 hours.
        const QDateTime local = QDateTime::fromMSecsSinceEpoch(kNow.nanoseconds / 1'000'000, Qt::LocalTime);
        // Adding whole days must leave the part below a millisecond alone, here 456'789
        // nanoseconds. The date comparison that follows has millisecond precision and could not
        // see a loss there.
        QCOMPARE(v.expiresAt().nanoseconds % 1'000'000, kNow.nanoseconds % 1'000'000); // nothing rounded away
        QCOMPARE(v.expiresAt().toDateTime(), local.addDays(retentionDays).toUTC());
        QVERIFY(!v.historyEntry());
        QVERIFY(log.contains(QStringLiteral("[Quimo] DataStore.createVaultRecord: saved ABC.pdf")));
        // Expired one nanosecond later at the latest.
        await(store->setClockForTesting([at = v.expiresAt().nanoseconds + 1] { return Instant{at}; }));
        // The same store gets a new clock one nanosecond past the expiry. Collection needs the
        // expiry to lie strictly before now, so this is the first instant at which the record
        // qualifies.
        auto expired = await(store->collectExpiredVault());
        QCOMPARE(expired->size(), size_t(1));
    }

    // Strictly before now, no large files, and never the backup of a row that
    // is still pending.
    void collectExpired_data()
    {
        // The offset is added to kNow, the store's fixed time, so a negative value means already
        // expired.
        QTest::addColumn<qint64>("expiresOffsetNs");
        QTest::addColumn<bool>("isLargeFile");
        QTest::addColumn<QString>("row"); // "", "finished", "undone", "pending"
        QTest::addColumn<bool>("collected");
        // An expiry equal to now is not yet expired; the row with -1 nanosecond marks the other
        // side of the line.
        QTest::newRow("expires now") << qint64(0) << false << "" << false;
        QTest::newRow("one second ago") << qint64(-1'000'000'000) << false << "" << true;
        QTest::newRow("one nanosecond ago") << qint64(-1) << false << "" << true;
        QTest::newRow("in the future") << qint64(1) << false << "" << false;
        // Large files are not collected here however long ago they expired.
        QTest::newRow("large file") << qint64(-1'000'000'000) << true << "" << false;
        QTest::newRow("finished row") << qint64(-1'000'000'000) << false << "finished" << true;
        // Undoing settles a row as much as finishing does, so its backup may be collected.
        QTest::newRow("undone row") << qint64(-1'000'000'000) << false << "undone" << true;
        // The backup of a pending row is held back even after its expiry.
        QTest::newRow("pending row") << qint64(-1'000'000'000) << false << "pending" << false;
    }
    void collectExpired()
    {
        QFETCH(qint64, expiresOffsetNs);
        QFETCH(bool, isLargeFile);
        QFETCH(QString, row);
        QFETCH(bool, collected);
        StoreFixture f;
        VaultRecord v = f.addVault(QStringLiteral("V."), Instant{kNow.nanoseconds + expiresOffsetNs}, isLargeFile);
        if (!row.isEmpty()) {
            HistoryEntry e = f.addHistory(QStringLiteral("x"), at(0), row == QLatin1String("pending"), v);
            // The flag is changed on the inserted entry before save(), so the store sees the row
            // in its final state.
            e.setIsUndone(row == QLatin1String("undone"));
        }
        // A second backup that has a day left must never be collected. It explains the counts
        // below: one record remains after a purge, two if nothing was collected.
        f.addVault(QStringLiteral("fresh."), kNow.addDays(1));
        f.save();
        auto store = f.makeStore(kNow);
        auto expired = await(store->collectExpiredVault());
        QVERIFY(expired);
        QCOMPARE(expired->size(), size_t(collected ? 1 : 0));
        if (collected) {
            QCOMPARE(expired->front().filename, QStringLiteral("V."));
            QCOMPARE(expired->front().id, v.persistentModelID());
        }
        // The purge takes just the ids the collection returned. If nothing was collected the list
        // is empty and the commit must still succeed.
        std::vector<PersistentIdentifier> ids;
        for (const auto &e : *expired)
            ids.push_back(e.id);
        QVERIFY(await(store->commitVaultPurge(ids)));
        QCOMPARE(f.count<VaultRecord>(), collected ? 1 : 2);
        QCOMPARE(f.count<HistoryEntry>(), row.isEmpty() ? 0 : 1); // the row stays, without its backup
    }

    // A row that turns pending between collection and commit keeps its backup.
    void purgeSkipsRowsThatBecamePending()
    {
        StoreFixture f;
        VaultRecord settled = f.addVault(QStringLiteral("A."), kNow.addDays(-1));
        VaultRecord reopened = f.addVault(QStringLiteral("B."), kNow.addDays(-1));
        f.addHistory(QStringLiteral("a"), at(0), false, settled);
        HistoryEntry row = f.addHistory(QStringLiteral("b"), at(0), false, reopened);
        f.save();
        auto store = f.makeStore(kNow);
        auto expired = await(store->collectExpiredVault());
        // Both backups qualify at first, as their rows are still finished.
        QCOMPARE(expired->size(), size_t(2));
        // This change falls between the two steps and is saved, so the commit can notice it only
        // by looking at the row again instead of relying on the earlier collection.
        row.setIsPending(true);
        row.setRuleType(JournalMarker::chatUndoPending);
        f.save();
        // Both ids are passed on, and the commit itself leaves out the one whose row is now
        // pending. The call still succeeds and returns the file names of the records it removed.
        const auto removed = await(store->commitVaultPurge({expired->at(0).id, expired->at(1).id}));
        QVERIFY(removed);
        QCOMPARE(*removed, std::vector<QString>{QStringLiteral("A.")}); // only that backup may go
        const auto left = f.all<VaultRecord>();
        QCOMPARE(left.size(), size_t(1));
        QCOMPARE(left.front().vaultFilename(), QStringLiteral("B."));
    }

    void purgeEdges()
    {
        StoreFixture f;
        HistoryEntry h = f.addHistory(QStringLiteral("h"), at(0));
        f.save();
        // Started after the seeding save, so an empty log speaks for the store alone.
        LogCapture log;
        auto store = f.makeStore(kNow);
        QVERIFY(await(store->commitVaultPurge({})));
        QVERIFY(log.lines().isEmpty()); // no autosave step for an empty list
        // An id of a history row is no vault record: the call succeeds, deletes nothing and leaves
        // the row in place.
        QVERIFY(await(store->commitVaultPurge({h.persistentModelID()})));
        QCOMPARE(f.count<HistoryEntry>(), 1);
        // The one line belongs to the second call, since the empty list was answered before that
        // step.
        QCOMPARE(log.count(QStringLiteral("enabled autosave on background context")), 1);
    }

    void vaultFilenames()
    {
        StoreFixture f;
        auto store = f.makeStore();
        auto none = await(store->allVaultFilenames());
        // An empty vault is a success with an empty set, not an error.
        QVERIFY(none && none->isEmpty());
        f.addVault(QStringLiteral("A.pdf"), kNow);
        // This one is a large file, which expiry collection skips but the list of names must
        // include.
        f.addVault(QStringLiteral("B."), kNow, true);
        f.addVault(QStringLiteral("A.pdf"), kNow);
        f.save();
        // Three records give two names, because the set folds the repeated "A.pdf" into one.
        QCOMPARE(*await(store->allVaultFilenames()), (QSet<QString>{QStringLiteral("A.pdf"), QStringLiteral("B.")}));
    }

private:
    // Computes the expected expiry apart from the store. The days are added to the local date, and
    // just the difference in milliseconds is added to the start, so its nanoseconds survive. Three
    // days are normally 259'200'000 ms, an hour more or less across a clock change. Nothing stops
    // the sum at the end of the date range, so use it for small day counts.
    static Instant calendarDaysAfter(Instant start, int days)
    {
        const qint64 ms = start.nanoseconds / 1'000'000;
        const QDateTime local = QDateTime::fromMSecsSinceEpoch(ms, Qt::LocalTime);
        return Instant{start.nanoseconds + (local.addDays(days).toMSecsSinceEpoch() - ms) * 1'000'000};
    }
};

// Supplies an application object without a display, which the event loop inside await() needs.
QTEST_GUILESS_MAIN(TestDataStoreActivity)
#include "tst_datastore_activity.moc"
