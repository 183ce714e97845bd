// The stash folder: readiness, stashing a file, the lifecycle of stash items
// (expiry, trash journal, claims) and the folder watcher.

#include "SafekeepingFixture.h"

#include "support/LogCapture.h"

#include "core/AppPaths.h"
#include "core/NotificationCenter.h"
#include "files/StashLifecycle.h"
#include "files/StashManager.h"
#include "files/StashWatcher.h"
#include "files/StoreFileServices.h"
#include "files/VaultManager.h"
#include "model/HistoryEntry.h"
#include "model/ModelContainer.h"
#include "model/ModelContext.h"
#include "model/QuimoMigrationPlan.h"
#include "model/Schemas.h"
#include "model/StashEntry.h"
#include "model/VaultRecord.h"
#include "store/DataStore.h"
#include "store/OwnJournalRows.h"

#include <QSignalSpy>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>

using namespace quimo;
using namespace quimo::test;
using namespace quimo::test::safekeeping;
using namespace std::chrono_literals;

namespace {

// Runs an event loop until the task ends, so that a test can be written as plain steps. Nothing
// after the call runs meanwhile: a task sleeping on a manual clock must have had that clock
// advanced before this is called, or it never ends.
template <typename T>
T await(QCoro::Task<T> &&task)
{
    return QCoro::waitFor(std::move(task));
}

// A fixed moment in nanoseconds. Every expiry in these tests is set relative to it, so that
// results do not depend on the real time.
const Instant kNow = Instant{1'700'000'000'000'000'000};

// A manual clock that counts the waits running at once.
class CountingClock final : public Clock
{
public:
    // Open to the tests, which advance time through it. This class only counts and leaves the
    // waiting to it.
    ManualClock inner;
    std::atomic<int> running{0};
    // The highest value running has reached. It never goes down, so a test may read it after the
    // waits are over.
    std::atomic<int> peak{0};

    Duration now() const override { return inner.now(); }
    QCoro::Task<bool> sleep(Duration duration, CancellationToken token) override
    {
        // The new count, with this wait included.
        const int now = ++running;
        // Raises peak to this count, and never lowers it. When the exchange fails, seen is loaded
        // again and the test repeated: with a count of 2 and a peak of 1 the peak becomes 2, but
        // if another wait has made it 3 meanwhile, the loop ends and 3 stays.
        for (int seen = peak.load(); now > seen && !peak.compare_exchange_weak(seen, now);) {
        }
        auto wait = inner.sleep(duration, token);
        const bool elapsed = co_await wait;
        // Counted down only once the inner wait has returned, whether its time elapsed or it was
        // cancelled. A cancelled wait that has not yet returned still counts as running.
        --running;
        co_return elapsed;
    }
};

QStringList vaultEntries()
{
    // Folders and hidden names are listed too, so that a test expecting an empty vault also fails
    // on leftovers that a plain listing would pass over.
    return QDir(VaultManager::vaultDirectory()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
}

} // namespace

// Each test, and each row of a test with data, gets a temporary home with its own Stash and
// Downloads folders and its own store, made by init and dropped by cleanup. What is switched
// process-wide for a test has to be put back, because all tests share one process.
class TestStash : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<TempHome> m_home;
    QString h;
    QString stash;
    QString downloads;
    // Stays null until a test first asks for container(), so tests of files alone open no store.
    std::shared_ptr<ModelContainer> m_container;
    // The context addStash inserts through. It is made together with the container, so a test has
    // to call container() or addStash before using it.
    std::unique_ptr<ModelContext> m_writer;

    // Opens the store on first use and hands out the same container afterwards, so that addStash,
    // the lifecycle and the tests' DataStore objects all work on one store. The store file lies in
    // the temporary home and goes with it. A failure ends the process, since the QVERIFY macros
    // cannot be used in a function that returns a value.
    std::shared_ptr<ModelContainer> container()
    {
        if (!m_container) {
            auto opened = ModelContainer::open(SchemaV8::schema(), &QuimoMigrationPlan::plan(),
                                               ModelConfiguration{m_home->path() + QStringLiteral("/quimo.store"), true});
            if (!opened)
                qFatal("store did not open");
            m_container = *opened;
            m_writer = std::move(*m_container->makeContext());
        }
        return m_container;
    }

    // Puts a file in the stash folder and a matching row in the store, without going through
    // stashFile: no backup, no history row, and nothing at the Downloads path the row names. The
    // caller picks the expiry, which may lie in the past; the other date is three days before it.
    // The extension is "pdf" whatever the name.
    StashEntry addStash(const QString &name, Instant expiresAt, const QByteArray &bytes = "data")
    {
        const QString path = touch(stash + '/' + name, bytes);
        // Called for its side effect: it creates m_writer, which is used below.
        container();
        StashEntry entry(QUuid::createUuid(), name, QStringLiteral("pdf"), bytes.size(), downloads + '/' + name, path, expiresAt.addDays(-3),
                         expiresAt, std::nullopt);
        m_writer->insert(entry);
        if (!m_writer->save())
            qFatal("save failed");
        return entry;
    }

    // What the store holds now, read by a fresh context.
    template <typename R>
    std::vector<R> stored()
    {
        // DataStore and the lifecycle write without going through m_writer, so the rows are read
        // anew instead of relying on what that context holds.
        auto reader = std::move(*container()->makeContext());
        return *reader->fetch<R>();
    }

    // A lifecycle whose clock stands still at the given moment. Each call makes a new one, so
    // tests that reserve an item and release it later keep one object for both.
    std::unique_ptr<StashLifecycle> lifecycle(Instant now = kNow)
    {
        auto l = std::make_unique<StashLifecycle>();
        l->setClockForTesting([now] { return now; });
        return l;
    }

    // Moves the file into a folder of the test's own, as the Trash would.
    StashLifecycle::Operation fakeTrash()
    {
        // Made once, when the operation is created. The lambda holds its own copy of the path, so
        // it can outlive this function.
        const QString bin = mkdirs(m_home->path() + "/bin");
        return [bin](QString path) -> QCoro::Task<std::expected<QString, FileAccessError>> {
            const QString target = bin + '/' + QFileInfo(path).fileName();
            // A failed move is handed back as the operation's error. On success the caller gets
            // the new path, which the history row later shows as the file's current place.
            if (auto moved = FileOps::moveNoReplace(path, target); !moved)
                co_return std::unexpected(FileAccessError::fromFileOp(moved.error()));
            co_return target;
        };
    }

private slots:
    // Qt Test runs this before every test function and again before every data row, so no row sees
    // files or rows left by another.
    void init()
    {
        m_home = std::make_unique<TempHome>();
        h = m_home->home();
        stash = h + "/Stash";
        downloads = mkdirs(h + "/Downloads");
        // Points the manager at this test's folder. The path is the same as the default one in the
        // temporary home, which folderIsFixedInHome checks by clearing the override.
        StashManager::setStashDirectoryForTesting(stash);
        mkdirs(stash);
        approve({"~/Downloads"}); // the stash folder is a root without a grant of its own
        StoreFileServices::install();
    }
    // Runs after a failed test as well. Switches that outlive a test function are therefore put
    // back here and not at the end of the test that set them.
    void cleanup()
    {
        // Only killedBetweenRecordsAndMove turns this on. Left on, later tests would have their
        // own running stashes treated as those of a killed run.
        OwnJournalRows::stashings().setRecoversOwnForTesting(false);
        DataStoreFileServices::install(nullptr);
        ChatMoveJournalServices::install(nullptr);
        StashManager::setStashDirectoryForTesting(std::nullopt);
        // The reverse of the order of creation: the context before the container it came from, and
        // both before the home that holds the store file.
        m_writer.reset();
        m_container.reset();
        m_home.reset();
    }

    // ------------------------------------------------------------ the folder

    void folderIsFixedInHome()
    {
        // With the override from init still in place the comparison below would hold by itself, so
        // it is cleared first.
        StashManager::setStashDirectoryForTesting(std::nullopt);
        QCOMPARE(StashManager::stashDirectory(), h + "/Stash");
        QDir(stash).removeRecursively();
        // The first call makes the removed folder, the second finds it there. Both have to
        // succeed, as callers may ask again at any time.
        QVERIFY(StashManager::ensureStashDirectory());
        QVERIFY(StashManager::ensureStashDirectory()); // existing: fine
        QVERIFY(QFileInfo(stash).isDir());
    }

    // A plain file under the folder's name is neither replaced nor taken for the folder: the call
    // fails with ENOTDIR.
    void folderBlockedByAFile()
    {
        QDir(stash).removeRecursively();
        touch(stash);
        const auto made = StashManager::ensureStashDirectory();
        QVERIFY(!made);
        QCOMPARE(made.error().code, ENOTDIR);
    }

    // -------------------------------------------------------------- readiness

    void readinessOfKinds_data()
    {
        QTest::addColumn<QString>("kind");
        // Also decides whether the test advances the clock: rows that are not ready must be
        // refused without any wait.
        QTest::addColumn<bool>("ready");
        QTest::newRow("regular file") << "file" << true;
        QTest::newRow("empty file") << "empty" << true;
        QTest::newRow("symbolic link") << "link" << false;
        QTest::newRow("folder") << "folder" << false;
        QTest::newRow("missing") << "missing" << false;
        QTest::newRow("refused place") << "dotfolder" << false;
        QTest::newRow("relative path") << "relative" << false;
    }
    void readinessOfKinds()
    {
        QFETCH(QString, kind);
        QFETCH(bool, ready);
        // The "missing" row matches none of the branches below, so nothing is ever made at this
        // path.
        QString path = downloads + "/item";
        if (kind == "file")
            touch(path, "abc");
        else if (kind == "empty")
            touch(path, "");
        else if (kind == "link")
            QFile::link(touch(downloads + "/target", "abc"), path);
        else if (kind == "folder")
            mkdirs(path);
        else if (kind == "dotfolder")
            path = touch(h + "/.ssh/item", "abc");
        else if (kind == "relative")
            path = "Downloads/item";

        // Time moves only when the test advances it. The limit of 60 seconds passed below is never
        // reached, so no row can end by running out of time.
        ManualClock clock;
        auto task = StashReadiness::wait(path, 250ms, 60s, {}, &clock);
        // Three identical samples: the first at once, then two intervals.
        for (int i = 0; i < 2 && ready; ++i) {
            // The task has to be asleep before time is moved. Advancing earlier would count for
            // nothing, as the sleep would start from the later time and the wait would then hang.
            QTRY_COMPARE(clock.pendingSleepers(), 1);
            clock.advance(250ms);
        }
        // For the refused kinds the clock was never advanced, so the call returns only if the
        // refusal came at the first look. A wait there would block the test.
        const auto result = await(std::move(task));
        QCOMPARE(result.has_value(), ready);
        if (ready) {
            const QFileInfo info(path);
            QCOMPARE(result->size, info.size());
            // The inode is compared with that of a separate capture, so the result is known to
            // describe this very file and not just one of the same size.
            QCOMPARE(result->inode, FileOps::captureIdentity(path)->inode);
        } else {
            QCOMPARE(result.error(), StashReadiness::Failure::unavailable);
        }
    }

    void readinessDeviceIsSixtyFourBits()
    {
        static_assert(sizeof(StashReadiness::device) == 8);
        const QString path = touch(downloads + "/a.pdf");
        struct stat st {};
        QCOMPARE(::lstat(QFile::encodeName(path).constData(), &st), 0);
        // Compared with the raw value from lstat, so that a device number cut to fewer bits on its
        // way would show.
        QCOMPARE(StashReadiness::read(path)->device, quint64(st.st_dev));
    }

    // The limit of one second equals four intervals of 250 ms. The file has 1 byte at the first
    // sample, then 5, 9, 13 and 17, so no two samples agree. The result has to be stillWriting and
    // not unavailable, since the file was readable all along.
    void growingFileNeverSettles()
    {
        const QString path = touch(downloads + "/growing.bin", "a");
        ManualClock clock;
        auto task = StashReadiness::wait(path, 250ms, 1s, {}, &clock);
        for (int i = 0; i < 4; ++i) {
            QTRY_COMPARE(clock.pendingSleepers(), 1);
            // Written while the task sleeps, so that the sample taken when the clock moves on sees
            // a larger file.
            QFile f(path);
            f.open(QIODevice::Append);
            f.write("more");
            f.close();
            clock.advance(250ms);
        }
        const auto result = await(std::move(task));
        QVERIFY(!result);
        QCOMPARE(result.error(), StashReadiness::Failure::stillWriting);
    }

    // Samples in order: "a", "a", "bb", "bb", "bb". The third differs and becomes the first of a
    // new run, so the wait takes four intervals instead of two.
    void changeRestartsTheCount()
    {
        const QString path = touch(downloads + "/a.bin", "a");
        ManualClock clock;
        auto task = StashReadiness::wait(path, 250ms, 60s, {}, &clock);
        QTRY_COMPARE(clock.pendingSleepers(), 1);
        clock.advance(250ms); // agrees once
        QTRY_COMPARE(clock.pendingSleepers(), 1);
        touch(path, "bb");
        clock.advance(250ms); // differs: counting again
        for (int i = 0; i < 2; ++i) {
            QTRY_COMPARE(clock.pendingSleepers(), 1);
            // Were the agreement from before the change still counted, the task would already be
            // done in one of these two passes.
            QVERIFY(!task.isReady());
            clock.advance(250ms);
        }
        const auto result = await(std::move(task));
        QVERIFY(result);
        // Two bytes: the result describes the file as it settled, not as it was first seen.
        QCOMPARE(result->size, 2);
    }

    // The clock is never advanced, so only the cancellation can end the sleep. It is reported as a
    // failure of its own, apart from stillWriting.
    void cancelledWait()
    {
        const QString path = touch(downloads + "/a.bin", "a");
        ManualClock clock;
        CancellationToken token;
        auto task = StashReadiness::wait(path, 250ms, 60s, token, &clock);
        QTRY_COMPARE(clock.pendingSleepers(), 1);
        token.cancel();
        const auto result = await(std::move(task));
        QCOMPARE(result.error(), StashReadiness::Failure::cancelled);
    }

    // -------------------------------------------------------------- stashing

    void freeNames_data()
    {
        QTest::addColumn<QString>("name");
        // Names that already lie in the stash folder. One that starts with "@" is made as a link
        // to a target that does not exist, under the name after the "@".
        QTest::addColumn<QStringList>("present");
        QTest::addColumn<QString>("expected");
        QTest::newRow("free") << "report.pdf" << QStringList{} << "report.pdf";
        QTest::newRow("numbered") << "report.pdf" << QStringList{"report.pdf", "report (1).pdf"} << "report (2).pdf";
        QTest::newRow("no extension") << "notes" << QStringList{"notes"} << "notes (1)";
        // The number goes before the last dot, so "archive.tar" counts as the base name and "gz"
        // as the extension.
        QTest::newRow("last extension only") << "archive.tar.gz" << QStringList{"archive.tar.gz"} << "archive.tar (1).gz";
        // A leading dot does not start an extension, so the number goes at the very end and not in
        // front of ".env".
        QTest::newRow("dot file") << ".env" << QStringList{".env"} << ".env (1)";
        // A check that follows links would report this name as free, as the target is missing. The
        // link itself takes up the name, so the next number is due.
        QTest::newRow("dangling link takes the name") << "a.txt" << QStringList{"@a.txt"} << "a (1).txt";
    }
    void freeNames()
    {
        QFETCH(QString, name);
        QFETCH(QStringList, present);
        QFETCH(QString, expected);
        for (const QString &p : present) {
            if (p.startsWith('@'))
                QFile::link(stash + "/gone", stash + '/' + p.mid(1));
            else
                touch(stash + '/' + p);
        }
        QCOMPARE(StashManager::freeDestination(stash, name), stash + '/' + expected);
    }

    void stashMovesWithABackup()
    {
        const QString source = touch(downloads + "/report.pdf", "report body");
        touch(stash + "/report.pdf", "older");
        // One reading without the wait, standing for a settled result. stashFile gets it to
        // compare with the file it finds.
        const auto ready = StashReadiness::read(source);
        const auto stashed = StashManager::stashFile(source, *ready);
        QVERIFY2(stashed, qPrintable(stashed.error().description()));
        QCOMPARE(stashed->destination, stash + "/report (1).pdf");
        // "report body" is 11 bytes long. The size is that of the stashed file, not of the 5-byte
        // "older" that already has the plain name.
        QCOMPARE(stashed->fileSize, 11);
        QVERIFY(!stashed->isLargeFile);
        QCOMPARE(readAll(stashed->destination), QByteArray("report body"));
        QCOMPARE(readAll(stash + "/report.pdf"), QByteArray("older"));
        QVERIFY(!exists(source));
        // The backup is a second copy in the vault, which vaultFilename leads to. It is there in
        // addition to the file in the stash folder.
        QCOMPARE(readAll(*VaultManager::pathOf(stashed->vaultFilename)), QByteArray("report body"));
    }

    // A size of zero is a valid size and not a sign of a failed reading, so the file is stashed
    // like any other.
    void emptyFileIsStashed()
    {
        const QString source = touch(downloads + "/empty.txt", "");
        const auto stashed = StashManager::stashFile(source, *StashReadiness::read(source));
        QVERIFY(stashed);
        QCOMPARE(stashed->fileSize, 0);
        QVERIFY(exists(stash + "/empty.txt"));
    }

    void wholeNumberedRangeTakenNeverOverwrites()
    {
        // Its content differs from that of every file below, each of which holds "plain" or its
        // own number, so any overwriting would show up in the bytes.
        const QString source = touch(downloads + "/report.pdf", "new");
        touch(stash + "/report.pdf", "plain");
        for (int n = 1; n <= StashManager::kNumberedNames; ++n)
            touch(stash + QStringLiteral("/report (%1).pdf").arg(n), QByteArray::number(n));
        // No reading is passed here, as that argument may be left out.
        const auto stashed = StashManager::stashFile(source);
        QVERIFY(!stashed);
        QCOMPARE(stashed.error().kind, StashError::Kind::file);
        // The code is an errno value. The description names the file as the user knows it, not one
        // of the numbered names that were tried.
        QCOMPARE(stashed.error().file.code, EEXIST);
        QCOMPARE(stashed.error().description(), QStringLiteral("no free name for \"report.pdf\" in the stash folder"));
        QCOMPARE(readAll(source), QByteArray("new"));
        QCOMPARE(readAll(stash + "/report.pdf"), QByteArray("plain"));
        QCOMPARE(readAll(stash + "/report (99).pdf"), QByteArray("99"));
        QVERIFY(vaultEntries().isEmpty()); // the backup was taken back
    }

    void changedSinceReadyIsRefusedBeforeTheBackup()
    {
        const QString source = touch(downloads + "/a.pdf", "a");
        const auto ready = *StashReadiness::read(source);
        // The file grows from 1 byte to 8, so it no longer matches the reading taken just before.
        touch(source, "appended");
        const auto stashed = StashManager::stashFile(source, ready);
        QCOMPARE(stashed.error().kind, StashError::Kind::stillWriting);
        QVERIFY(exists(source));
        QVERIFY(vaultEntries().isEmpty());
    }

    // Another process swaps the file for a different one right before the
    // move: what reached the stash folder is not the file held, so it goes
    // back, the backup of the original goes, and nothing is stashed.
    void fileSwappedBeforeTheMoveGoesBack()
    {
        const QString source = touch(downloads + "/a.pdf", "original");
        const QString aside = downloads + "/moved-away.pdf";
        bool swapped = false;
        // The rename goes between held folders, named /proc/self/fd/N/a.pdf.
        FileOps::setRenameFunctionForTesting([&](const char *from, const char *to, unsigned flags) {
            // Acts once, on the first rename of a.pdf. The way back from the stash folder also
            // starts from a name ending in "/a.pdf"; without the flag that rename would swap the
            // files a second time.
            if (!swapped && QByteArray(from).endsWith("/a.pdf")) {
                swapped = true;
                // The original is moved aside before a new file is written under its name. Both
                // files then exist at once and cannot share an inode, which makes the replacement
                // a different file beyond doubt.
                QFile::rename(source, aside);
                touch(source, "replacement");
            }
            // The names given are absolute, so AT_FDCWD plays no part in finding them. The flags
            // are passed on unchanged to keep the real call's behaviour.
            return ::renameat2(AT_FDCWD, from, AT_FDCWD, to, flags);
        });
        const auto stashed = StashManager::stashFile(source, *StashReadiness::read(source));
        // Taken out before the first check: a failing QVERIFY leaves the function at once, and the
        // hook refers to its local variables.
        FileOps::setRenameFunctionForTesting(nullptr);

        QVERIFY(swapped);
        QVERIFY(!stashed);
        QCOMPARE(stashed.error().kind, StashError::Kind::stillWriting);
        // The replacement is back under the name it was taken from, with its own bytes. The
        // original stays where the other process put it.
        QCOMPARE(readAll(source), QByteArray("replacement"));
        QCOMPARE(readAll(aside), QByteArray("original"));
        QVERIFY(!exists(stash + "/a.pdf"));
        QVERIFY(vaultEntries().isEmpty());
    }

    // An inbox on another file system: the stash is a checked copy, then the
    // original's removal. Nothing is ever copied back; an original written
    // to during the copy stays and the copy goes.
    void acrossFileSystemsIsACheckedCopy_data()
    {
        QTest::addColumn<bool>("writtenDuringCopy");
        QTest::newRow("unchanged") << false;
        QTest::newRow("written to during the copy") << true;
    }
    void acrossFileSystemsIsACheckedCopy()
    {
        QFETCH(bool, writtenDuringCopy);
        const QString source = touch(downloads + "/a.pdf", "original");
        int renames = 0;
        FileOps::setRenameFunctionForTesting([&](const char *from, const char *to, unsigned flags) {
            ++renames;
            // Only a rename away from the name a.pdf is refused. The copy is put in place from a
            // different name, so its rename goes through to the real call.
            if (QByteArray(from).endsWith("/a.pdf")) {
                errno = EXDEV; // the stash folder lies on another file system
                return -1;
            }
            return ::renameat2(AT_FDCWD, from, AT_FDCWD, to, flags);
        });
        // In the second row the original grows from 8 bytes to 18 when the copy is about to be put
        // in place. The stash has to notice this before it removes the original.
        FileOps::setStepHookForTesting([&](FileOps::Step step, const QByteArray &) {
            if (step == FileOps::Step::placing && writtenDuringCopy)
                touch(source, "original, and more");
        });
        const auto stashed = StashManager::stashFile(source, *StashReadiness::read(source));
        FileOps::setRenameFunctionForTesting(nullptr);
        FileOps::setStepHookForTesting(nullptr);

        QCOMPARE(renames, 2); // the refused rename and the copy put in place; never one back
        QCOMPARE(stashed.has_value(), !writtenDuringCopy);
        if (writtenDuringCopy) {
            QCOMPARE(stashed.error().kind, StashError::Kind::stillWriting);
            QCOMPARE(readAll(source), QByteArray("original, and more"));
            QVERIFY(!exists(stash + "/a.pdf"));
            QVERIFY(vaultEntries().isEmpty());
        } else {
            QCOMPARE(stashed->destination, stash + "/a.pdf");
            QCOMPARE(readAll(stash + "/a.pdf"), QByteArray("original"));
            QVERIFY(!exists(source));
            // A copy is a new file with another inode. The identity returned has to be that of the
            // copy, as the original no longer exists.
            QCOMPARE(stashed->identity, StashFileIdentity::of(*FileOps::captureIdentity(stash + "/a.pdf")));
        }
    }

    // The backup comes from the file that was checked, and the stashed
    // file's identity is the one now in the stash folder.
    void backupAndIdentityAreOfTheStashedFile()
    {
        const QString source = touch(downloads + "/b.txt", "body");
        // Captured before the stash. Within one file system the move is a rename, which keeps the
        // inode, so the same identity must come back afterwards.
        const auto before = FileOps::captureIdentity(source);
        const auto stashed = StashManager::stashFile(source, *StashReadiness::read(source));
        QVERIFY(stashed);
        QCOMPARE(stashed->identity, StashFileIdentity::of(*before));
        const QString backup = *VaultManager::pathOf(stashed->vaultFilename);
        QCOMPARE(readAll(backup), QByteArray("body"));
        // The backup carries the modification time of the file it was made from, not the time at
        // which it was written.
        QCOMPARE(QFileInfo(backup).lastModified(), QFileInfo(stashed->destination).lastModified());
    }

    // The caller's text of a name holding a byte that is not UTF-8 spells a
    // sibling: nothing is stashed, neither file moves.
    void nameThatLostBytesIsRefused()
    {
        // The byte 0xFF never occurs in valid UTF-8. Decoding turns it into the replacement
        // character, and the way back to the real name is lost.
        const QByteArray real = QFile::encodeName(downloads) + "/r\xFF.pdf";
        ::close(::open(real.constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644));
        // This file really has the replacement character in its name. Two files in one folder thus
        // read the same as text, though their bytes differ.
        const QString sibling = touch(downloads + "/r" + QString(QChar::ReplacementCharacter) + ".pdf", "sibling");
        const QString given = QFile::decodeName(real);
        // Confirms the trap: the text decoded from the first file's name is exactly the path of
        // the second.
        QCOMPARE(given, sibling);
        const auto stashed = StashManager::stashFile(given);
        QVERIFY(!stashed);
        QCOMPARE(stashed.error().kind, StashError::Kind::unavailable);
        QCOMPARE(readAll(sibling), QByteArray("sibling"));
        // Asked with the raw bytes, since the decoded text would lead to the sibling instead.
        QVERIFY(::access(real.constData(), F_OK) == 0);
        QVERIFY(QDir(stash).isEmpty());
    }

    // The place is a dot folder in the home and outside the approved Downloads, so reading is
    // refused. The error is carried in the file part of the StashError, and the source stays.
    void refusedSource()
    {
        const QString source = touch(h + "/.config/secret.txt", "x");
        const auto stashed = StashManager::stashFile(source);
        QCOMPARE(stashed.error().file, FileAccessError::readNoPermission());
        QVERIFY(exists(source));
    }

    // The folder made by init is removed first, so stashFile has to make it again before it can
    // move anything.
    void folderMadeAgainWhenDeleted()
    {
        QDir(stash).removeRecursively();
        const QString source = touch(downloads + "/a.pdf", "a");
        QVERIFY(StashManager::stashFile(source));
        QVERIFY(exists(stash + "/a.pdf"));
    }

    // -------------------------------------------------------------- lifecycle

    void expiryWithInjectedClock()
    {
        const StashEntry entry = addStash("a.pdf", kNow);
        auto c = container();

        // Expiring exactly now: not yet.
        QVERIFY(await(lifecycle(kNow)->trash(entry.id(), c, true, stash, fakeTrash())));
        // The call returned true although nothing was moved: an item that is not yet due counts as
        // no failure. The file and the record stay, and no history row is begun.
        QVERIFY(exists(entry.stashPath()));
        QCOMPARE(stored<StashEntry>().size(), size_t(1));
        QCOMPARE(stored<HistoryEntry>().size(), size_t(0));

        // A nanosecond later it goes.
        const Instant later{kNow.nanoseconds + 1};
        QVERIFY(await(lifecycle(later)->trash(entry.id(), c, true, stash, fakeTrash())));
        // An item is due only when the clock is strictly past its expiry; one nanosecond is
        // enough.
        QVERIFY(!exists(entry.stashPath()));
        QVERIFY(exists(m_home->path() + "/bin/a.pdf"));
        QCOMPARE(stored<StashEntry>().size(), size_t(0));
        const auto rows = stored<HistoryEntry>();
        QCOMPARE(rows.size(), size_t(1));
        // The history row of the trashing has the same id as the stash entry it replaces.
        QCOMPARE(rows[0].id(), entry.id());
        QVERIFY(!rows[0].isPending());
        // The path the trash operation returned is what the row records, so the file can be found
        // again in its new place.
        QCOMPARE(rows[0].currentFilePath(), std::optional<QString>(m_home->path() + "/bin/a.pdf"));

        // Gone: nothing to do.
        QVERIFY(await(lifecycle(later)->trash(entry.id(), c, true, stash, fakeTrash())));
    }

    // No trash operation is passed here, so the lifecycle's own one runs. Items two days and one
    // second past expiry both go; the one with two days left stays.
    void purgeTrashesExpiredOnes()
    {
        const StashEntry old1 = addStash("old1.pdf", kNow.addDays(-2));
        const StashEntry old2 = addStash("old2.pdf", kNow.addSeconds(-1));
        const StashEntry fresh = addStash("fresh.pdf", kNow.addDays(2));
        auto l = lifecycle();
        QVERIFY(await(l->purge(container())));
        QVERIFY(!exists(old1.stashPath()));
        QVERIFY(!exists(old2.stashPath()));
        QVERIFY(exists(fresh.stashPath()));
        QCOMPARE(stored<StashEntry>().size(), size_t(1));
        // Into the freedesktop Trash of the (temporary) home.
        QVERIFY(exists(h + "/.local/share/Trash/files/old1.pdf"));
        QVERIFY(exists(h + "/.local/share/Trash/info/old1.pdf.trashinfo"));
        QVERIFY(await(l->purge(container()))); // nothing expired: true
    }

    void purgeGoesOnPastAHeldItem()
    {
        const StashEntry held = addStash("held.pdf", kNow.addDays(-1));
        const StashEntry other = addStash("other.pdf", kNow.addDays(-1));
        auto l = lifecycle();
        QVERIFY(await(l->reserveForSort(held.id(), container())));
        // The result is false because one item could not be trashed, yet the other was still dealt
        // with: a refusal does not end the run.
        QVERIFY(!await(l->purge(container())));
        QVERIFY(exists(held.stashPath()));
        QVERIFY(!exists(other.stashPath()));
        // The claim holds whichever value the third argument has, so the item cannot be trashed on
        // this way either.
        QVERIFY(!await(l->trash(held.id(), container(), false, stash, fakeTrash())));
        // Once the claim is given back the same item can be trashed, and the next purge reports
        // success.
        await(l->release(held.id(), container()));
        QVERIFY(await(l->purge(container())));
        QVERIFY(!exists(held.stashPath()));
    }

    void replacedFileIsNotTrashed()
    {
        const StashEntry entry = addStash("a.pdf", kNow.addDays(-1));
        auto l = lifecycle();
        DataStore store(container());
        // The store has a clock of its own besides the lifecycle's. Both are set to the same
        // moment, by which the item is a day past its expiry.
        await(store.setClockForTesting([] { return kNow; }));
        // The journal was begun, then the file was swapped for another.
        const auto plan = StashTrashPlan::capture(entry.id(), entry.stashPath(), stash);
        QVERIFY(await(store.beginStashTrash(*plan, true)));
        // The new file gets the same name and the same four bytes, so neither size nor content
        // tells it from the old one. Only the identity held in the plan can.
        QVERIFY(QFile::remove(entry.stashPath()));
        touch(entry.stashPath(), "data");

        LogCapture log;
        QVERIFY(!await(l->trash(entry.id(), container(), true, stash, fakeTrash())));
        QVERIFY(log.contains(QStringLiteral("[Quimo] Stash Trash retained for retry or review (%1)")
                                 .arg(entry.id().toString(QUuid::WithoutBraces).toUpper())));
        QVERIFY(exists(entry.stashPath()));
        // File and record both stay, and the log names the item by its id in capitals, without
        // braces.
        QCOMPARE(stored<StashEntry>().size(), size_t(1));
    }

    // A record made when stashing knows its file: at expiry a later file put
    // under the same name (after the first was moved out by hand) is left
    // alone and only the record goes; the file itself expires as before.
    void expiryActsOnlyOnTheStashedFile_data()
    {
        QTest::addColumn<bool>("replaced");
        QTest::newRow("same file") << false;
        QTest::newRow("another file under its name") << true;
    }

    void expiryActsOnlyOnTheStashedFile()
    {
        QFETCH(bool, replaced);
        const QString source = touch(downloads + "/a.pdf", "first");
        const auto stashed = StashManager::stashFile(source);
        QVERIFY(stashed);
        DataStore store(container());
        // The entry is made eight days before kNow and lives for seven, so at kNow it is one day
        // past its expiry.
        await(store.setClockForTesting([] { return kNow.addDays(-8); }));
        QVERIFY(await(store.createStashEntry("a.pdf", "pdf", 5, source, stashed->destination, 7, std::nullopt, stashed->identity)));
        if (replaced) {
            // Moved rather than deleted: the first file lives on in Downloads and keeps its inode,
            // so the new file in the stash folder cannot be given the same one.
            QVERIFY(FileOps::moveNoReplace(stashed->destination, source));
            touch(stashed->destination, "second");
        }

        // The purge succeeds in both rows. Finding another file under the name is a settled case,
        // not a failure: the record goes and the file stays.
        QVERIFY(await(lifecycle()->purge(container())));
        QCOMPARE(stored<StashEntry>().size(), size_t(0));
        QCOMPARE(exists(stashed->destination), replaced);
        QCOMPARE(exists(h + "/.local/share/Trash/files/a.pdf"), !replaced);
        if (replaced) {
            QCOMPARE(readAll(stashed->destination), QByteArray("second"));
            QCOMPARE(readAll(source), QByteArray("first"));
            QCOMPARE(stored<HistoryEntry>().size(), size_t(0)); // no trash journal begun
        }
    }

    // An open journal whose file is missing cannot be decided, so the item is held: trashing,
    // extending and reserving are all refused. Once the file is back in its place, a later trash
    // call finishes what the journal began.
    void crashAfterTheMoveHoldsTheItem()
    {
        const StashEntry entry = addStash("a.pdf", kNow.addDays(-1));
        auto l = lifecycle();
        DataStore store(container());
        await(store.setClockForTesting([] { return kNow; }));
        const auto plan = StashTrashPlan::capture(entry.id(), entry.stashPath(), stash);
        QVERIFY(await(store.beginStashTrash(*plan, true)));
        // The file reached the Trash, the journal was never closed.
        const QString away = mkdirs(m_home->path() + "/away") + "/a.pdf";
        QVERIFY(FileOps::moveNoReplace(entry.stashPath(), away));

        QVERIFY(!await(l->trash(entry.id(), container(), true, stash, fakeTrash())));
        QVERIFY(!await(l->extend(entry.id(), 3, container(), stash)));
        QVERIFY(!await(l->reserveForSort(entry.id(), container())));
        // A missing file alone must not make reconcile drop the record while the trash journal is
        // open. Row and expiry are checked to be as before.
        await(l->reconcile({entry.id()}, container()));
        QCOMPARE(stored<StashEntry>().size(), size_t(1));
        QCOMPARE(stored<StashEntry>()[0].expiresAt(), entry.expiresAt());

        // Put back from the Trash: the journalled move completes, once.
        QVERIFY(FileOps::moveNoReplace(away, entry.stashPath()));
        // The file is again the one captured in the plan, so the move goes through and the record
        // is removed. The repeated call below finds no record and returns true without moving
        // anything.
        QVERIFY(await(l->trash(entry.id(), container(), true, stash, fakeTrash())));
        QVERIFY(!exists(entry.stashPath()));
        QCOMPARE(stored<StashEntry>().size(), size_t(0));
        QVERIFY(await(l->trash(entry.id(), container(), true, stash, fakeTrash())));
    }

    // A run killed between a stash's records and its move: the next start
    // settles them from where the file lies. Still in the inbox, nothing
    // of the stash stays; in the Stash, the stash is as if it had finished,
    // and History's row knows the file where it now is. A stash of the
    // running process is never taken for one a killed run left. Moved
    // across file systems and killed between the copy and the original's
    // removal, the copy goes and the original stays; a file of another's
    // at the picked name is not the copy, and stays.
    void killedBetweenRecordsAndMove_data()
    {
        QTest::addColumn<QString>("killed");
        // Whether the history, stash and vault rows are still there after settling. The three
        // stand or fall together.
        QTest::addColumn<bool>("recorded");
        QTest::addColumn<bool>("pending");
        QTest::addColumn<bool>("inStash");
        // Whether anything lies at the name chosen for the stash. It differs from inStash in the
        // last row, where the file there belongs to someone else.
        QTest::addColumn<bool>("atPickedName");
        QTest::newRow("before the move") << "before" << false << false << false << false;
        QTest::newRow("after the move") << "after" << true << false << true << true;
        QTest::newRow("before the move, then the file was deleted") << "deleted" << false << false << false << false;
        QTest::newRow("not killed: still this run's") << "running" << true << true << false << false;
        QTest::newRow("copied across, the original not yet removed") << "copied" << false << false << false << false;
        QTest::newRow("another file at the picked name") << "other" << false << false << false << true;
    }
    void killedBetweenRecordsAndMove()
    {
        QFETCH(QString, killed);
        QFETCH(bool, recorded);
        QFETCH(bool, pending);
        QFETCH(bool, inStash);
        QFETCH(bool, atPickedName);
        const QString source = touch(downloads + "/bill.pdf", "bill");
        // Does the part of a stash that comes before the move: the file is checked, backed up and
        // given a destination. The file itself stays in the inbox until finishStash.
        auto prepared = StashManager::prepareStash(source, *StashReadiness::read(source));
        QVERIFY2(prepared, qPrintable(prepared.error().description()));
        // Taken as a copy now, because prepared is moved from further down while the checks still
        // need the destination and the identity.
        const StashManager::StashedFile planned = prepared->planned();
        StashingRecords records;
        records.backup.move.filename = QStringLiteral("bill.pdf");
        records.backup.move.fileExtension = QStringLiteral("pdf");
        records.backup.move.fileSize = planned.fileSize;
        records.backup.move.sourcePath = QStringLiteral("~/Downloads");
        records.backup.move.destinationPath = QStringLiteral("~/Stash");
        records.backup.move.trigger = RoutingTrigger::stash;
        records.backup.move.action = HistoryAction::move;
        records.backup.move.originalFilename = QStringLiteral("bill.pdf");
        records.backup.originalPath = source;
        // Ties the records to the backup already made, so that settling can find it.
        records.backup.vaultFilename = planned.vaultFilename;
        records.vaultRetentionDays = 7;
        records.stashName = QStringLiteral("bill.pdf");
        records.fileExtension = QStringLiteral("pdf");
        records.fromFolder = downloads;
        records.stashPath = planned.destination;
        records.lifeDays = 7;
        records.identity = planned.identity;
        DataStore store(container());
        // Writes the history, vault and stash rows in one call before the file is moved. Nothing
        // below closes them, which is the state a killed run leaves.
        QVERIFY(await(store.beginStashing(records)));
        if (killed == "after") {
            QVERIFY(StashManager::finishStash(std::move(*prepared)));
        } else {
            // Moved into a local that ends with this block, without finishStash: the prepared
            // stash is given up and the source is not moved.
            const StashManager::PreparedStash unmoved = std::move(*prepared);
            if (killed == "deleted")
                QVERIFY(QFile::remove(source));
            // A copy across file systems is another inode with the
            // original's bytes and time; another's file has bytes of its own.
            if (killed == "copied" || killed == "other") {
                QVERIFY(QFile::copy(source, planned.destination));
                if (killed == "other")
                    touch(planned.destination, "someone else's bill");
                // The times are set last, after any rewriting, as a write would change them again.
                // In the "other" row the modification time therefore agrees with the original's,
                // and only the bytes, "bill" against a longer text, show that the file is not the
                // copy.
                struct stat original {};
                QCOMPARE(::stat(QFile::encodeName(source).constData(), &original), 0);
                const struct timespec times[2] = {original.st_atim, original.st_mtim};
                QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(planned.destination).constData(), times, 0), 0);
            }
        }

        // The next start.
        if (killed != "running")
            OwnJournalRows::stashings().setRecoversOwnForTesting(true);
        // With the switch on, this process's own records are settled as those of a killed run. In
        // the "running" row it stays off, so the records must come through untouched and still
        // pending.
        await(lifecycle()->settleInterrupted(container()));
        const auto rows = stored<HistoryEntry>();
        const auto entries = stored<StashEntry>();
        // The bool becomes 1 or 0: one row of each kind, or none at all.
        QCOMPARE(rows.size(), size_t(recorded));
        QCOMPARE(entries.size(), size_t(recorded));
        QCOMPARE(stored<VaultRecord>().size(), size_t(recorded));
        QCOMPARE(exists(planned.destination), atPickedName);
        // The source is gone only when it was moved to the stash folder or deleted by the test. In
        // every other case it must still be there, the copied one included.
        QCOMPARE(exists(source), !inStash && killed != "deleted");
        if (inStash) {
            const auto there = FileOps::captureIdentity(planned.destination);
            QVERIFY(there);
            QVERIFY(!rows[0].isPending());
            // The rule type serves as the journal's marker while the move is open. A settled row
            // has none left.
            QCOMPARE(rows[0].ruleType(), std::nullopt);
            // The identity is stored as the inode in decimal text. History and stash row both have
            // to name the file that now lies in the stash folder.
            QCOMPARE(rows[0].identityFileId(), QString::number(there->inode));
            QCOMPARE(entries[0].identityFileId(), QString::number(there->inode));
            QCOMPARE(entries[0].stashPathOnDisk(), planned.destination);
        } else if (recorded) {
            QCOMPARE(rows[0].isPending(), pending);
        }
    }

    void extendFromThePresentExpiry()
    {
        const StashEntry entry = addStash("a.pdf", kNow.addDays(-5));
        auto l = lifecycle();
        // Three days are added to the stored expiry, not to the present time: five days past
        // becomes two days past. Counted from now, the item would have been good for three more
        // days.
        QVERIFY(await(l->extend(entry.id(), 3, container(), stash)));
        const Instant extended = stored<StashEntry>()[0].expiresAt();
        QVERIFY(extended < kNow); // still expired
        // The bounds on both sides, three days ago and now, hold the expected two days ago, so
        // neither an unchanged expiry nor one counted from now would pass.
        QVERIFY(extended > kNow.addDays(-3));
        QVERIFY(await(l->purge(container())));
        QVERIFY(!exists(entry.stashPath()));
        QVERIFY(await(l->extend(entry.id(), 3, container(), stash))); // gone: nothing to do
    }

    // A claim is given only for an item whose file is there, and only once. While it is held, a
    // second claim and an extension are refused, even through the same lifecycle object.
    void reserveForSort()
    {
        const StashEntry entry = addStash("a.pdf", kNow.addDays(2));
        const StashEntry missing = addStash("missing.pdf", kNow.addDays(2));
        QVERIFY(QFile::remove(missing.stashPath()));
        auto l = lifecycle();
        QVERIFY(!await(l->reserveForSort(missing.id(), container())));
        QVERIFY(await(l->reserveForSort(missing.id(), container())) == false); // left free, still refused
        QVERIFY(await(l->reserveForSort(entry.id(), container())));
        QVERIFY(!await(l->reserveForSort(entry.id(), container())));
        QVERIFY(!await(l->extend(entry.id(), 1, container(), stash)));
        await(l->release(entry.id(), container()));
        QVERIFY(await(l->extend(entry.id(), 1, container(), stash)));
    }

    void reconcileSkipsClaimedItems()
    {
        const StashEntry claimed = addStash("claimed.pdf", kNow.addDays(2));
        const StashEntry free = addStash("free.pdf", kNow.addDays(2));
        // Both left the Stash through a chat move after they were stashed.
        for (const StashEntry &e : {claimed, free}) {
            // Only the history says that the files were moved; on disk they stay where they are.
            // The entries expire two days after kNow and so date from a day before it, which puts
            // a move at kNow after the stashing.
            HistoryEntry::Init init;
            init.id = QUuid::createUuid();
            init.filename = e.filename();
            init.sourcePath = stash;
            init.destinationPath = downloads;
            init.timestamp = kNow;
            init.ruleType = JournalMarker::chatTransaction;
            init.action = HistoryAction::move;
            m_writer->insert(HistoryEntry(init));
        }
        QVERIFY(m_writer->save());
        auto l = lifecycle();
        QVERIFY(await(l->reserveForSort(claimed.id(), container())));
        await(l->reconcile({claimed.id(), free.id()}, container()));
        const auto left = stored<StashEntry>();
        // The free item's record went, as the history accounts for its leaving. The claimed one is
        // passed over and keeps its record, for whoever holds the claim may still be working on
        // it.
        QCOMPARE(left.size(), size_t(1));
        QCOMPARE(left[0].id(), claimed.id());
        // The reconcile's own claims are gone again.
        QVERIFY(await(l->reserveForSort(QUuid::createUuid(), container())) == false);
        await(l->release(claimed.id(), container()));
    }

    // A file that lies in the stash folder without a record gets one, with the dates given here.
    void adoptThroughTheLifecycle()
    {
        const QString path = touch(stash + "/loose.txt", "x");
        auto l = lifecycle();
        await(l->adopt({UntrackedStashFile{"loose.txt", "txt", 1, path, kNow, kNow.addDays(7), std::nullopt}}, container()));
        QCOMPARE(stored<StashEntry>().size(), size_t(1));
    }

    // ---------------------------------------------------------------- watcher

    void watcherDebouncesABurst()
    {
        ManualClock clock;
        // Set up before the watcher, so that a notice posted too early is caught as well.
        QSignalSpy spy(&NotificationCenter::instance(), &NotificationCenter::posted);
        StashWatcher watcher(&clock);
        watcher.start();
        watcher.start(); // a second start changes nothing
        // Files made before the watch is in place would go unseen and the count below would never
        // reach ten.
        QTRY_VERIFY(watcher.isWatching());
        for (int i = 0; i < 10; ++i)
            touch(stash + QStringLiteral("/file%1").arg(i));
        // One change for each new file, although making a file involves several steps such as
        // creating, writing and closing.
        QTRY_COMPARE(watcher.changesSeen(), 10);
        QTRY_COMPARE(clock.pendingSleepers(), 1); // each change restarted the wait
        clock.advance(299ms);
        // Lets pending events run, so that a notice sent after only 299 ms would be seen. The last
        // millisecond then completes the quiet time of 300 ms.
        QTest::qWait(20);
        QCOMPARE(spy.count(), 0);
        clock.advance(1ms);
        QTRY_COMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).toString(), QStringLiteral("app.quimo.stashDirectoryChanged"));
    }

    // A burst of hundreds of changes holds one wait (one timer) at a time,
    // not one per change, and still gives one notice after the quiet time.
    void watcherBurstHoldsOneWait()
    {
        CountingClock clock;
        QSignalSpy spy(&NotificationCenter::instance(), &NotificationCenter::posted);
        StashWatcher watcher(&clock);
        watcher.start();
        QTRY_VERIFY(watcher.isWatching());
        for (int i = 0; i < 300; ++i)
            touch(stash + QStringLiteral("/burst%1").arg(i));
        QTRY_COMPARE(watcher.changesSeen(), 300);
        QTest::qWait(20);
        // Were a new wait begun for each change while the earlier ones still ran, the peak would
        // rise towards 300. As it keeps the highest value, even a brief overlap would show here.
        QCOMPARE(clock.peak.load(), 1);
        clock.inner.advance(300ms);
        QTRY_COMPARE(spy.count(), 1);
        // Time for a second notice to arrive, which would mean that more than one wait had
        // survived the burst.
        QTest::qWait(20);
        QCOMPARE(spy.count(), 1);
    }

    void watcherIgnoresContentsAndAttributes()
    {
        // Made before the watcher starts, so that its creation is not counted among the changes.
        const QString file = touch(stash + "/kept.txt", "a");
        ManualClock clock;
        StashWatcher watcher(&clock);
        watcher.start();
        QTRY_VERIFY(watcher.isWatching());
        QVERIFY(QFile::setPermissions(file, QFileDevice::ReadOwner));
        // Sets the access and modification times to the epoch, which changes attributes only.
        struct timespec times[2] = {{0, 0}, {0, 0}};
        QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(file).constData(), times, 0), 0);
        // The owner's write permission has to come back before the contents can be rewritten.
        QVERIFY(QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        touch(file, "rewritten contents");
        ::setxattr(QFile::encodeName(file).constData(), "user.test", "v", 1, 0); // ENOTSUP is fine here
        // Events arrive in order: the marker is the first one seen.
        touch(stash + "/marker");
        // The marker is the only new name. A count of one therefore means that everything done to
        // the kept file before it was ignored.
        QTRY_COMPARE(watcher.changesSeen(), 1);
        QTest::qWait(20);
        QCOMPARE(watcher.changesSeen(), 1);
    }

    void watcherOfAMissingFolder()
    {
        // The folder is missing when the watcher starts, so opening it fails with one line in the
        // log. The watcher does not try again: a folder made later, and a file in it, bring
        // neither a change nor a notice.
        QDir(stash).removeRecursively();
        LogCapture log;
        ManualClock clock;
        QSignalSpy spy(&NotificationCenter::instance(), &NotificationCenter::posted);
        StashWatcher watcher(&clock);
        watcher.start();
        QTRY_VERIFY(log.contains(QStringLiteral("[Quimo] StashWatcher: failed to open %1").arg(stash)));
        mkdirs(stash);
        touch(stash + "/late");
        QTest::qWait(20);
        // Well past the 300 ms of quiet time, so a wait begun by the late file would have ended
        // and posted its notice.
        clock.advance(1s);
        QTest::qWait(20);
        QCOMPARE(spy.count(), 0);
        QCOMPARE(watcher.changesSeen(), 0);
        QCOMPARE(log.count(QStringLiteral("StashWatcher")), 1);
    }
};

// Runs the tests with a QCoreApplication, without a GUI. Its event loop is what await, the QTRY
// macros and the watcher's notices depend on.
QTEST_GUILESS_MAIN(TestStash)
#include "tst_stash.moc"
