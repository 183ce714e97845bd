/*
 * Drives a chat move through its stages and checks three things as it goes: the history row, the
 * file on disk and the vault backup. The usual path is begin, perform, finishChatMove,
 * chatMoveForUndo, perform on the reverse move, then finishChatUndo. Crash tests stop partway
 * along it and call recoverPendingChatMoves in place of a restart. The journal works on the
 * container's main context, while rows are read back through separate contexts. Static switches
 * and installed services are shared by the whole process, so init sets them up and cleanup takes
 * them down.
 */
#include "SafekeepingFixture.h"

#include "core/AppPaths.h"
#include "core/FileOps.h"
#include "files/ChatFileMove.h"
#include "files/HistoryFileResolver.h"
#include "files/StoreFileServices.h"
#include "files/VaultManager.h"
#include "model/ContainerFactory.h"
#include "model/ModelContext.h"
#include "model/VaultRecord.h"
#include "store/ChatMoveJournal.h"

using namespace quimo;
using namespace quimo::test;
using namespace quimo::test::safekeeping;
using Code = ChatMoveJournalError::Code;

// Qt Test runs init and cleanup around each test function and each of its data rows, so a row such
// as "vanished" starts with its own home, store and journal.
class TestJournal : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<TempHome> m_home;
    // Owns the store behind the journal's context and the readers, so both must be released before
    // it.
    std::shared_ptr<ModelContainer> m_container;
    std::unique_ptr<ChatMoveJournalCore> m_journal;
    QString h;
    // Absolute paths of the two approved folders, handed to prepare and to perform.
    QStringList roots;

    QString H(const QString &rel) const { return h + '/' + rel; }
    ModelContext &ctx() { return m_container->mainContext(); }

    // Looks the row up through a new context on the same container, not the main context the
    // journal writes with. Each call therefore fetches afresh, and an entry kept from an earlier
    // call should not be expected to show later journal steps.
    std::optional<HistoryEntry> row(const QUuid &id)
    {
        auto fresh = *ModelContext::create(*m_container);
        // The context is kept until cleanup, so the returned entry can still be used, for instance
        // for its vaultRecord, after this function has ended.
        m_readers.push_back(std::move(fresh));
        FetchDescriptor d;
        d.predicate = Predicate::equal("id", Value(id));
        auto rows = m_readers.back()->fetch<HistoryEntry>(d);
        // A failed fetch and a missing row both come back as nullopt.
        return rows && !rows->empty() ? std::optional<HistoryEntry>(rows->front()) : std::nullopt;
    }
    qint64 vaultRecords()
    {
        // A failed count becomes -1, which can't match the 0 or 1 the tests expect.
        return ctx().fetchCount<VaultRecord>().value_or(-1);
    }
    std::vector<std::unique_ptr<ModelContext>> m_readers;

    // Prepares and journals a move, as the move runner does.
    ChatFileMove begin(const QString &source, const QString &destination)
    {
        // When this returns, the row and backup exist but the file is still at its source; the
        // caller runs perform. Failures use qFatal because QVERIFY leaves with a bare return,
        // which a function returning a value can't have.
        auto move = ChatFileMove::prepare(source, destination, roots);
        if (!move)
            qFatal("%s", qPrintable(move.error().localizedDescription()));
        if (!m_journal->beginChatMove(*move, std::nullopt))
            qFatal("begin failed");
        return *move;
    }

private slots:
    void init()
    {
        m_home = std::make_unique<TempHome>();
        h = m_home->home();
        touch(H("Inbox/invoice.pdf"), "invoice");
        // Moves aimed at this existing folder keep the file's name, so H("Work/Invoices") ends up
        // as Work/Invoices/invoice.pdf.
        mkdirs(H("Work/Invoices"));
        approve({"~/Work", "~/Inbox"});
        roots = {H("Work"), H("Inbox")};
        UserDefaults::standard().setValue(QStringLiteral("inboxPath"), jsonStrings({"~/Inbox"}));
        // Installed before the container is made, and taken out again in cleanup.
        StoreFileServices::install();
        m_container = ContainerFactory::makeContainer(m_home->path() + "/test.store");
        QVERIFY(m_container);
        m_journal = std::make_unique<ChatMoveJournalCore>(ctx());
        // Rows begun in a test count as begun by the process before the "next start".
        ChatMoveJournalCore::setRecoversOwnMovesForTesting(true);
    }
    void cleanup()
    {
        // The switch is static and would otherwise carry over into whatever runs next in this
        // process.
        ChatMoveJournalCore::setRecoversOwnMovesForTesting(false);
        DataStoreFileServices::install(nullptr);
        ChatMoveJournalServices::install(nullptr);
        // Teardown runs against the order of building: the journal and the readers use the
        // container, and the container's store file lies inside the temporary home, which goes
        // last.
        m_journal.reset();
        m_readers.clear();
        m_container.reset();
        m_home.reset();
    }

    void beginWritesTheRowAndItsBackup()
    {
        // A retention of 0 days still gives the backup one day: expiry minus creation is checked
        // below as 86400 s times 1,000,000,000 ns, or 86,400,000,000,000 ns.
        UserDefaults::standard().setValue("vaultRetentionDays", 0);
        // Both folder and name change here, and the action is still move. The new name ends in
        // .PDF, while the row is expected to hold the extension in lower case.
        const ChatFileMove move = begin(H("Inbox/invoice.pdf"), H("Work/Invoices/Invoice.PDF"));
        const auto r = row(move.id);
        QVERIFY(r);
        QVERIFY(r->isPending());
        QCOMPARE(r->ruleType(), QString("chat_transaction"));
        QCOMPARE(r->action(), HistoryAction::move);
        QCOMPARE(r->fileExtension(), QString("pdf"));
        // The source folder is stored as an absolute path, but the current path is shortened with
        // a tilde. It still names the inbox, since nothing has been renamed yet.
        QCOMPARE(r->sourcePath(), H("Inbox"));
        QCOMPARE(r->originalFilename(), QString("invoice.pdf"));
        QCOMPARE(r->currentFilePath(), QString("~/Inbox/invoice.pdf"));
        QCOMPARE(r->identityFileId(), QString::number(move.inode));
        const auto vault = r->vaultRecord();
        QVERIFY(vault);
        QCOMPARE(vault->vaultFilename(), move.vaultFilename);
        QCOMPARE(vault->originalPath(), H("Inbox/invoice.pdf"));
        QCOMPARE(vault->expiresAt().nanoseconds - vault->createdAt().nanoseconds, qint64(86400) * 1'000'000'000);
        QCOMPARE(readAll(VaultManager::vaultDirectory() + '/' + move.vaultFilename), QByteArray("invoice"));
    }

    void renameIsRecordedAsRename()
    {
        // The folder stays the same and only the name differs, which is what makes the action
        // rename.
        const ChatFileMove move = begin(H("Inbox/invoice.pdf"), H("Inbox/2024-invoice.pdf"));
        QCOMPARE(row(move.id)->action(), HistoryAction::rename);
    }

    // The journal's crash points: where the process stopped, and what the next
    // start's recovery makes of the row, the file and the vault record.
    void crashPoints_data()
    {
        // The text in this column selects the steps the test body runs. The pending column is
        // false in each row, because recovery is expected to settle or remove whatever it finds.
        QTest::addColumn<QString>("stoppedAfter");
        QTest::addColumn<bool>("rowExists");
        QTest::addColumn<bool>("pending");
        QTest::addColumn<QString>("fileAt");
        QTest::addColumn<qint64>("records");
        // The file never left, so recovery drops the row and its vault record; only the backup
        // file remains on disk.
        QTest::newRow("begin") << "begin" << false << false << "Inbox/invoice.pdf" << qint64(0);
        QTest::newRow("rename") << "rename" << true << false << "Work/Invoices/invoice.pdf" << qint64(1);
        QTest::newRow("finish") << "finish" << true << false << "Work/Invoices/invoice.pdf" << qint64(1);
        // Neither place holds the file as journalled: the place holding the
        // same item tells whether it moved; no row is ever left open, and a
        // backup that may be the only copy of the file as it was stays.
        QTest::newRow("rename, then the file changed") << "changed" << true << false << "Work/Invoices/invoice.pdf" << qint64(1);
        QTest::newRow("begin, then the file changed") << "changedAtSource" << false << false << "Inbox/invoice.pdf" << qint64(1);
        // An empty place means there is no file to look for, and the body skips that check.
        QTest::newRow("rename, then the file vanished") << "vanished" << false << false << "" << qint64(1);
    }
    void crashPoints()
    {
        QFETCH(QString, stoppedAfter);
        QFETCH(bool, rowExists);
        QFETCH(bool, pending);
        QFETCH(QString, fileAt);
        QFETCH(qint64, records);
        const ChatFileMove move = begin(H("Inbox/invoice.pdf"), H("Work/Invoices"));
        // The two cases named here stop with the file still at its source; the other four carry
        // out the rename first.
        if (stoppedAfter != "begin" && stoppedAfter != "changedAtSource")
            QVERIFY(move.perform(roots).has_value());
        if (stoppedAfter == "finish")
            QVERIFY(m_journal->finishChatMove(move.id).has_value());
        // The new text is 16 bytes against the 7 of "invoice", so the file differs from the
        // journalled one in size and not just in its modification time.
        if (stoppedAfter == "changed")
            touch(H("Work/Invoices/invoice.pdf"), "INVOICE and more");
        if (stoppedAfter == "changedAtSource")
            touch(H("Inbox/invoice.pdf"), "INVOICE and more");
        if (stoppedAfter == "vanished")
            QVERIFY(QFile::remove(H("Work/Invoices/invoice.pdf")));

        // Recovery takes up a row begun moments ago in this same process only because init turned
        // the testing switch on.
        QVERIFY(m_journal->recoverPendingChatMoves().has_value());
        const auto r = row(move.id);
        QCOMPARE(r.has_value(), rowExists);
        if (r) {
            QCOMPARE(r->isPending(), pending);
            if (!pending)
                QCOMPARE(r->currentFilePath(), QString("~/Work/Invoices/invoice.pdf"));
            // A settled row knows its file as it is now: the undo finds it.
            QVERIFY(ChatMoveJournalCore::chatMoveIdentityMatches(H("Work/Invoices/invoice.pdf"), *r));
        }
        if (!fileAt.isEmpty())
            QVERIFY(exists(H(fileAt)));
        QCOMPARE(vaultRecords(), records);
        // The backup itself is only removed by the vault's expiry or clean-up.
        QVERIFY(exists(VaultManager::vaultDirectory() + '/' + move.vaultFilename));
    }

    void recoveryLeavesMovesOfThisProcess()
    {
        // Turns off what init set, so the row counts as this process's own and must stay pending
        // with its vault record.
        ChatMoveJournalCore::setRecoversOwnMovesForTesting(false);
        const ChatFileMove move = begin(H("Inbox/invoice.pdf"), H("Work/Invoices"));
        QVERIFY(m_journal->recoverPendingChatMoves().has_value());
        QVERIFY(row(move.id)->isPending()); // the runner may be about to rename it
        QCOMPARE(vaultRecords(), 1);
    }

    // The crashed run's wall clock was ahead of this one's: its row still
    // belongs to another process and is settled.
    void recoverySettlesAnEarlierRunWhenTheClockWentBack()
    {
        // The row is written with a clock two hours ahead (7200 s). The override is removed before
        // recovery, which then meets a row begun later than its own present.
        m_journal->setNow([] { return Instant::now().addSeconds(7200); });
        const ChatFileMove move = begin(H("Inbox/invoice.pdf"), H("Work/Invoices"));
        QVERIFY(move.perform(roots).has_value());
        m_journal->setNow({});
        QVERIFY(m_journal->recoverPendingChatMoves().has_value());
        QVERIFY(!row(move.id)->isPending());
    }

    void destinationTakenBeforePerform()
    {
        const ChatFileMove move = begin(H("Inbox/invoice.pdf"), H("Work/Invoices"));
        // The name is taken only after prepare and begin have succeeded, so the clash first shows
        // in perform. It must fail with EEXIST and leave both files as they were.
        touch(H("Work/Invoices/invoice.pdf"), "someone else's");
        QCOMPARE(move.perform(roots).error().code(), EEXIST);
        // With the file still at its source, cancelling removes the row altogether.
        QVERIFY(m_journal->cancelChatMove(move.id).has_value());
        QVERIFY(!row(move.id));
        QCOMPARE(readAll(H("Work/Invoices/invoice.pdf")), QByteArray("someone else's"));
        QCOMPARE(readAll(H("Inbox/invoice.pdf")), QByteArray("invoice"));
    }

    void finishAndCancelRefusals()
    {
        const ChatFileMove move = begin(H("Inbox/invoice.pdf"), H("Work/Invoices"));
        // Finishing checks the disk: while the file has not arrived, the call fails and the row
        // stays open, so the same id can be finished later.
        QCOMPARE(m_journal->finishChatMove(move.id).error().code, Code::fileReadCorruptFile); // not moved yet
        QCOMPARE(m_journal->finishChatMove(QUuid::createUuid()).error().code, Code::fileNoSuchFile);
        QVERIFY(move.perform(roots).has_value());
        // Success here does not mean the row was removed. Once the file has moved, the row is the
        // record of where it went, so cancel leaves it pending for finishChatMove.
        QVERIFY(m_journal->cancelChatMove(move.id).has_value()); // the file left: the row stays
        QVERIFY(row(move.id)->isPending());
        QVERIFY(m_journal->finishChatMove(move.id).has_value());
        // A row that is already finished gives the same error as an unknown id.
        QCOMPARE(m_journal->finishChatMove(move.id).error().code, Code::fileNoSuchFile);
        QVERIFY(m_journal->cancelChatMove(move.id).has_value()); // a finished row: nothing changes
        QVERIFY(m_journal->cancelChatMove(QUuid::createUuid()).has_value());
        QVERIFY(!row(move.id)->isPending());
    }

    void annotate()
    {
        const ChatFileMove move = begin(H("Inbox/invoice.pdf"), H("Work/Invoices"));
        // A repeated id is accepted, and the quote is trimmed at both ends: "  filed it \n" is
        // stored as "filed it". The row may still be pending.
        QVERIFY(m_journal->annotateChatMoves({move.id, move.id}, RoutingTrigger::voice, ConfidenceLevel::low, QString("  filed it \n")).has_value());
        QCOMPARE(row(move.id)->voiceQuote(), QString("filed it"));
        QCOMPARE(row(move.id)->trigger(), RoutingTrigger::voice);
        // A quote of blanks alone trims to nothing and clears the one stored before, leaving
        // nullopt and not an empty string.
        QVERIFY(m_journal->annotateChatMoves({move.id}, RoutingTrigger::auto_, ConfidenceLevel::high, QString("   ")).has_value());
        QCOMPARE(row(move.id)->voiceQuote(), std::nullopt);
    }

    // ---- undo --------------------------------------------------------------------

    void undoPutsTheFileBack()
    {
        const ChatFileMove move = begin(H("Inbox/invoice.pdf"), H("Work/Invoices"));
        QVERIFY(move.perform(roots).has_value());
        QVERIFY(m_journal->finishChatMove(move.id).has_value());
        touch(H("Inbox/invoice.pdf"), "a newer invoice"); // the old name is taken now

        const auto reverse = m_journal->chatMoveForUndo(move.id);
        // Two layers are checked: the outer one tells whether the call failed, the inner one
        // whether there is anything to undo.
        QVERIFY(reverse.has_value() && reverse->has_value());
        // The undo must not overwrite the newer file, so the reverse move picks the next free
        // name, "invoice (1).pdf".
        QCOMPARE((*reverse)->destination, H("Inbox/invoice (1).pdf"));
        QCOMPARE((*reverse)->vaultFilename, move.vaultFilename);
        // Asking for the undo already changes the row: this rule type marks it as under way until
        // finishChatUndo or recovery puts "chat_transaction" back.
        QCOMPARE(row(move.id)->ruleType(), QString("chat_undo_pending"));
        // A second undo is kept out while the first runs.
        QCOMPARE(m_journal->chatMoveForUndo(move.id).value(), std::nullopt);

        QVERIFY(ChatFileMove(**reverse).perform(roots).has_value());
        // Run after the file is back, this marks the row undone and points its current path at the
        // name actually used.
        QVERIFY(m_journal->finishChatUndo(move.id).has_value());
        const auto r = row(move.id);
        QVERIFY(r->isUndone() && !r->isPending());
        QCOMPARE(r->ruleType(), QString("chat_transaction"));
        QCOMPARE(r->currentFilePath(), QString("~/Inbox/invoice (1).pdf"));
        QCOMPARE(readAll(H("Inbox/invoice (1).pdf")), QByteArray("invoice"));
        QCOMPARE(readAll(H("Inbox/invoice.pdf")), QByteArray("a newer invoice"));
        QCOMPARE(m_journal->chatMoveForUndo(move.id).value(), std::nullopt); // never twice
    }

    // A moved folder stays the same folder while things are filed into it
    // and taken out again: its move can still be undone; a folder made anew
    // under its name cannot.
    void folderMoveUndoneAfterFilingIntoIt_data()
    {
        QTest::addColumn<QString>("meanwhile");
        QTest::addColumn<bool>("undoable");
        QTest::newRow("untouched") << "" << true;
        QTest::newRow("a file filed in and taken out again") << "filedAndUndone" << true;
        QTest::newRow("a file filed in") << "filed" << true;
        QTest::newRow("replaced by a new folder") << "replaced" << false;
    }
    void folderMoveUndoneAfterFilingIntoIt()
    {
        QFETCH(QString, meanwhile);
        QFETCH(bool, undoable);
        touch(H("Inbox/Trip/ticket.pdf"), "ticket");
        const ChatFileMove move = begin(H("Inbox/Trip"), H("Work"));
        QVERIFY(move.perform(roots).has_value());
        QVERIFY(m_journal->finishChatMove(move.id).has_value());
        // Without the pause, filing into the folder could fall within the same timestamp as the
        // move, and the test would not show that a newer modification time is tolerated.
        QTest::qWait(20); // a later modification time for the folder
        // The prefix matches both "filed" and "filedAndUndone"; the next condition takes the file
        // out again for the second only.
        if (meanwhile.startsWith("filed"))
            QVERIFY(QFile::rename(H("Inbox/invoice.pdf"), H("Work/Trip/invoice.pdf")));
        if (meanwhile == "filedAndUndone")
            QVERIFY(QFile::rename(H("Work/Trip/invoice.pdf"), H("Inbox/invoice.pdf")));
        if (meanwhile == "replaced") {
            // The moved folder is renamed, not deleted, so it still exists and its inode can't be
            // reused. The new Trip has the same name and content but is a different item.
            QVERIFY(QFile::rename(H("Work/Trip"), H("Work/Old trip")));
            touch(H("Work/Trip/ticket.pdf"), "ticket");
        }
        const auto reverse = m_journal->chatMoveForUndo(move.id);
        QVERIFY(reverse.has_value());
        // A replaced folder gives an empty result, not an error.
        QCOMPARE(reverse->has_value(), undoable);
        if (undoable) {
            QVERIFY(ChatFileMove(**reverse).perform(roots).has_value());
            QCOMPARE(readAll(H("Inbox/Trip/ticket.pdf")), QByteArray("ticket"));
        }
    }

    void undoInterruptedIsSettledByRecovery_data()
    {
        QTest::addColumn<bool>("movedBack");
        QTest::newRow("stopped before moving back") << false;
        QTest::newRow("stopped after moving back") << true;
    }
    void undoInterruptedIsSettledByRecovery()
    {
        QFETCH(bool, movedBack);
        const ChatFileMove move = begin(H("Inbox/invoice.pdf"), H("Work/Invoices"));
        QVERIFY(move.perform(roots).has_value());
        QVERIFY(m_journal->finishChatMove(move.id).has_value());
        const auto reverse = m_journal->chatMoveForUndo(move.id).value();
        if (movedBack)
            QVERIFY(ChatFileMove(*reverse).perform(roots).has_value());
        // Recovery decides by where the file is. Still in Work/Invoices, the row returns to a
        // finished move that is not undone; back in the inbox, it becomes undone. Both ways the
        // undo marker is cleared.
        QVERIFY(m_journal->recoverPendingChatMoves().has_value());
        const auto r = row(move.id);
        QVERIFY(!r->isPending());
        QCOMPARE(r->isUndone(), movedBack);
        QCOMPARE(r->ruleType(), QString("chat_transaction"));
        QVERIFY(exists(movedBack ? H("Inbox/invoice.pdf") : H("Work/Invoices/invoice.pdf")));
    }

    // The process stopped right after the file moved (or moved back), and
    // its log was lost: only the store file came through (a backup of that
    // file alone, or a hand that deleted the log). The row written before the
    // file was touched is in that file, and the next start's recovery over it
    // knows where the file is.
    void aLostLogKeepsTheRecordOfAFileThatMoved_data()
    {
        QTest::addColumn<bool>("undo");
        QTest::newRow("moved") << false;
        QTest::newRow("moved back by an undo") << true;
    }
    void aLostLogKeepsTheRecordOfAFileThatMoved()
    {
        QFETCH(bool, undo);
        const ChatFileMove move = begin(H("Inbox/invoice.pdf"), H("Work/Invoices"));
        QVERIFY(move.perform(roots).has_value());
        if (undo) {
            QVERIFY(m_journal->finishChatMove(move.id).has_value());
            const auto reverse = m_journal->chatMoveForUndo(move.id).value();
            QVERIFY(reverse);
            QVERIFY(ChatFileMove(*reverse).perform(roots).has_value());
        }
        // The store folds its log once the journal is quiet; the loss comes after.
        QTRY_VERIFY_WITH_TIMEOUT(m_container->holdsFoldedRecords(), 20000);

        // Only the main store file is copied, without the "-wal" log that SQLite keeps beside it.
        // The copy thus holds just what was folded in before this point.
        const QString copy = m_home->path() + "/alone.store";
        QVERIFY(QFile::copy(m_home->path() + "/test.store", copy));
        QVERIFY(!exists(copy + "-wal"));
        auto alone = ContainerFactory::makeContainer(copy);
        QVERIFY(alone);
        // A second journal over the copied store plays the next start. The testing switch is
        // static, so it applies to this journal too.
        QVERIFY(ChatMoveJournalCore(alone->mainContext()).recoverPendingChatMoves().has_value());
        FetchDescriptor d;
        d.predicate = Predicate::equal("id", Value(move.id));
        const auto rows = alone->mainContext().fetch<HistoryEntry>(d);
        QVERIFY(rows);
        // The row must have reached the store file before the rename was made; otherwise the copy
        // would have nothing to tell recovery about the move.
        QCOMPARE(rows->size(), size_t(1));
        const HistoryEntry &r = rows->front();
        QVERIFY(!r.isPending());
        QCOMPARE(r.isUndone(), undo);
        const QString at = undo ? H("Inbox/invoice.pdf") : H("Work/Invoices/invoice.pdf");
        QVERIFY(exists(at));
        if (!undo)
            QVERIFY(ChatMoveJournalCore::chatMoveIdentityMatches(at, r));
        QVERIFY(r.vaultRecord());
        QVERIFY(exists(VaultManager::vaultDirectory() + '/' + r.vaultRecord()->vaultFilename()));
    }

    // The undo works from where the move put the file. A file the user moved
    // on is found again by the resolver, but offers no undo; a file that has
    // gone offers none either, and nothing changes.
    void undoAfterTheFileMovedOrWent_data()
    {
        QTest::addColumn<QString>("where");
        QTest::newRow("moved on") << "Work/Elsewhere/invoice.pdf";
        QTest::newRow("edited in place") << "edited";
        QTest::newRow("gone") << "";
    }
    void undoAfterTheFileMovedOrWent()
    {
        QFETCH(QString, where);
        const ChatFileMove move = begin(H("Inbox/invoice.pdf"), H("Work/Invoices"));
        QVERIFY(move.perform(roots).has_value());
        QVERIFY(m_journal->finishChatMove(move.id).has_value());
        if (where == "edited") {
            // The path is unchanged, but 13 bytes now stand where 7 were, so the file no longer
            // matches the row and no undo is offered.
            touch(H("Work/Invoices/invoice.pdf"), "invoice, paid");
        } else if (!where.isEmpty()) {
            mkdirs(QFileInfo(H(where)).path());
            QVERIFY(QFile::rename(H("Work/Invoices/invoice.pdf"), H(where)));
        } else {
            QVERIFY(QFile::remove(H("Work/Invoices/invoice.pdf")));
        }
        // Having nothing to undo is a normal, empty answer. The row must not be left marked as an
        // undo under way, which the checks below confirm.
        QCOMPARE(m_journal->chatMoveForUndo(move.id).value(), std::nullopt);
        const auto r = row(move.id);
        QVERIFY(!r->isPending() && !r->isUndone());
        QCOMPARE(r->ruleType(), QString("chat_transaction"));
        QCOMPARE(vaultRecords(), 1); // the backup stays for the user
        if (where.startsWith("Work/")) {
            HistoryEntry entry = *row(move.id);
            // The reader at the back is the one the row call just above created, so the entry and
            // the context passed here belong together. Another row call in between would break
            // that pairing.
            const auto found = HistoryFileResolver::resolve(entry, m_readers.back().get(), HistoryFileResolveMode::thorough);
            QCOMPARE(found.url, std::optional<QString>(H(where)));
            QCOMPARE(found.status, HistoryFileIdentityStatus::relocated);
        }
    }

    void undoRefusedOutsideTheRoots()
    {
        const ChatFileMove move = begin(H("Inbox/invoice.pdf"), H("Work/Invoices"));
        QVERIFY(move.perform(roots).has_value());
        QVERIFY(m_journal->finishChatMove(move.id).has_value());
        // The file itself lies in Work, which is still approved; it is the place the undo would
        // return it to that is not. The inbox setting is changed as well, since init had pointed
        // it at the same folder.
        approve({"~/Work"}); // the inbox is no longer approved
        UserDefaults::standard().setValue(QStringLiteral("inboxPath"), jsonStrings({"~/Other"}));
        // Unlike a file that has gone, this is reported as an error, and the row keeps its rule
        // type so no undo is left half started.
        QCOMPARE(m_journal->chatMoveForUndo(move.id).error().code, Code::invalidPath);
        QCOMPARE(row(move.id)->ruleType(), QString("chat_transaction"));
    }

    void undoFilesAndMarks()
    {
        const ChatFileMove first = begin(H("Inbox/invoice.pdf"), H("Work/Invoices"));
        QVERIFY(first.perform(roots).has_value());
        QVERIFY(m_journal->finishChatMove(first.id).has_value());
        // The second move starts where the first ended, so two finished rows describe one file and
        // only the later one holds its present path.
        const ChatFileMove second = begin(H("Work/Invoices/invoice.pdf"), H("Work/Invoices/paid.pdf"));
        QVERIFY(second.perform(roots).has_value());
        QVERIFY(m_journal->finishChatMove(second.id).has_value());
        touch(H("Inbox/other.pdf"), "o");
        // This move is neither performed nor finished, which leaves its row pending.
        const ChatFileMove open = begin(H("Inbox/other.pdf"), H("Work"));

        // Same file twice: the later row only. Open rows are left out.
        const auto files = m_journal->notificationUndoFiles({first.id, second.id, open.id});
        QVERIFY(files.has_value());
        QCOMPARE(files->size(), size_t(1));
        QCOMPARE(files->front().path, H("Work/Invoices/paid.pdf"));
        QCOMPARE(files->front().inode, second.inode);

        // An unknown id is accepted without error. A pending row can be marked undone as well,
        // without being finished first.
        QVERIFY(m_journal->markUndone(QUuid::createUuid()).has_value());
        QVERIFY(m_journal->markUndone(open.id).has_value());
        QVERIFY(row(open.id)->isUndone());
    }
};

// Runs the tests under a QCoreApplication with no GUI, which gives qWait and the QTRY macro an
// event loop to work with.
QTEST_GUILESS_MAIN(TestJournal)
#include "tst_journal.moc"
