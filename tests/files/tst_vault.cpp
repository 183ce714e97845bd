/*
 * Runs the VaultManager functions on real files: backing up, measuring, deleting, cleaning orphans
 * and clearing the whole vault. init() builds a new TempHome before every test function and data
 * row, and the tests form their paths from h and vault, so no row relies on files from an earlier
 * one. The clean-up tests do not wait for time to pass: they move the process start and the wall
 * clock through test hooks, which cleanup() puts back. One test also runs a DataStore beside the
 * vault, to check that records and files go or stay together.
 */
#include "SafekeepingFixture.h"

#include "core/AppPaths.h"
#include "core/FileOps.h"
#include "files/VaultClearing.h"
#include "files/VaultManager.h"
#include "model/ContainerFactory.h"
#include "model/VaultRecord.h"
#include "store/DataStore.h"
#include "model/Instant.h"

#include <QRegularExpression>

#include <QCoro/QCoroTask>

#include <sys/stat.h>

using namespace quimo;
using namespace quimo::test;
using namespace quimo::test::safekeeping;
namespace V = VaultManager;

namespace {

// Reads CLOCK_BOOTTIME, which counts from boot with suspended time included and does not move when
// the wall clock is set. The tests hand offsets from it to setProcessStartForTesting, so a process
// start is a point on this clock and not a calendar time.
qint64 bootNow()
{
    timespec ts {};
    ::clock_gettime(CLOCK_BOOTTIME, &ts);
    // The cast comes before the product so that it is worked out in 64 bits: 2 s and 5 ns give
    // 2'000'000'005.
    return qint64(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}
// 3'600'000'000'000 ns; the LL keeps the product out of int, which it would overflow. An hour is
// far longer than a test takes, so a start moved ahead by it lies after everything the test made.
constexpr qint64 kHour = 3600LL * 1'000'000'000;

// A file of the given size without writing its bytes.
QString sparse(const QString &path, qint64 size)
{
    // Callers name folders that no other line creates, such as Album/.hidden, so this step has to
    // make them; QFile::open would not.
    touch(path, "");
    QFile f(path);
    f.open(QIODevice::ReadWrite);
    // Growing a file this way leaves a hole on filesystems that support it, so the size is
    // reported in full while almost no disk space is used.
    f.resize(size);
    return path;
}

} // namespace

class TestVault : public QObject
{
    Q_OBJECT
private:
    // Held by pointer so that init() can build a home for each test and cleanup() can drop it at a
    // set moment.
    std::unique_ptr<TempHome> m_home;
    QString h;
    QString vault;

private slots:
    void init()
    {
        // The home has to be in place before vaultDirectory() is asked, since the vault is
        // expected under h.
        m_home = std::make_unique<TempHome>();
        h = m_home->home();
        vault = V::vaultDirectory();
        approve({"~/Work"});
    }
    void cleanup()
    {
        // Neither override belongs to the test object, so a value left behind would carry over
        // into the next test. QTest calls this slot after a failed check too, which the end of a
        // test body could not promise.
        V::setProcessStartForTesting(std::nullopt);
        V::setWallClockShiftForTesting(0);
        m_home.reset();
    }

    void vaultLivesInTheProductFolder()
    {
        QCOMPARE(vault, h + "/.local/share/Quimo/Vault");
        QVERIFY(V::ensureVaultDirectory().has_value());
        struct stat st {};
        QCOMPARE(::stat(QFile::encodeName(vault).constData(), &st), 0);
        QCOMPARE(st.st_mode & 0777, 0700u);
    }

    void backupNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("suffix"); // what follows the UUID
        // The suffix starts at the last dot, unless that dot opens the name: archive.tar.gz gives
        // .gz, while notes, odd. and .profile-copy each give a lone dot.
        QTest::newRow("extension kept with its case") << "report.PDF" << ".PDF";
        QTest::newRow("no extension keeps the dot") << "notes" << ".";
        QTest::newRow("last extension only") << "archive.tar.gz" << ".gz";
        QTest::newRow("trailing dot") << "odd." << ".";
        QTest::newRow("hidden name has no extension") << ".profile-copy" << ".";
    }
    void backupNames()
    {
        QFETCH(QString, name);
        QFETCH(QString, suffix);
        const QString file = touch(h + "/Work/" + name, "contents");
        const auto backup = V::backupFile(file);
        QVERIFY(backup.has_value());
        QVERIFY(!backup->isLargeFile);
        // Anchored at the start only, so the suffix is left to the next check. New names use
        // upper-case digits.
        static const QRegularExpression uuid("\\A[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}");
        QVERIFY(uuid.match(backup->vaultFilename).hasMatch());
        // 32 digits and 4 hyphens make 36 characters, so mid(36) is what follows the UUID.
        QCOMPARE(backup->vaultFilename.mid(36), suffix);
        QVERIFY(V::hasVaultNameForm(backup->vaultFilename));
        QCOMPARE(readAll(vault + '/' + backup->vaultFilename), QByteArray("contents"));
        QCOMPARE(readAll(file), QByteArray("contents")); // the original is untouched
    }

    void largeFileIsRecordedNotCopied()
    {
        const QString file = sparse(h + "/Work/big.iso", V::kSizeLimit + 1);
        const auto backup = V::backupFile(file);
        QVERIFY(backup.has_value());
        // The backup succeeds and still gets a vaultFilename, though no entry of that name exists.
        // A caller has to look at isLargeFile before it expects a copy.
        QVERIFY(backup->isLargeFile);
        QVERIFY(backup->vaultFilename.endsWith(".iso"));
        QVERIFY(!exists(vault + '/' + backup->vaultFilename));
    }

    // A folder's own entry is a few KiB whatever it holds: its contents count.
    void folderBackupWeighsContents()
    {
        // (kSizeLimit - 10) + 11 = kSizeLimit + 1. Neither file is over the limit alone, so the
        // result depends on adding them up and on entering the hidden folder.
        sparse(h + "/Work/Album/huge.raw", V::kSizeLimit - 10);
        sparse(h + "/Work/Album/.hidden/more.raw", 11);
        const auto large = V::backupFile(h + "/Work/Album");
        QVERIFY(large.has_value());
        QVERIFY(large->isLargeFile);
        QVERIFY(!exists(vault + '/' + large->vaultFilename));

        touch(h + "/Work/Small/a.txt", "a");
        touch(h + "/Work/Small/sub/b.txt", "bb");
        const auto small = V::backupFile(h + "/Work/Small");
        QVERIFY(small.has_value());
        QVERIFY(!small->isLargeFile);
        QCOMPARE(small->vaultFilename.mid(36), QString("."));
        QCOMPARE(readAll(vault + '/' + small->vaultFilename + "/sub/b.txt"), QByteArray("bb"));
        // 1 byte in a.txt plus 2 in sub/b.txt: contents count at both depths, and the folder
        // entries themselves add nothing.
        QCOMPARE(V::measure(h + "/Work/Small").value(), 3);
    }

    // A folder written to while it is copied leaves no backup: the copy is
    // checked against the tree it copied.
    void folderChangedWhileCopiedLeavesNoBackup_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("a file grows") << "grow";
        QTest::newRow("a file is added") << "add";
        // The control row: the hook is set but changes nothing, so the other two rows can only
        // fail through their change and not through the hook.
        QTest::newRow("untouched") << "";
    }
    void folderChangedWhileCopiedLeavesNoBackup()
    {
        QFETCH(QString, change);
        touch(h + "/Work/Trip/a.txt", "a");
        touch(h + "/Work/Trip/sub/b.txt", "bb");
        bool changed = false;
        FileOps::setStepHookForTesting([&](FileOps::Step step, const QByteArray &) {
            // The change is made at the first opening step, when the backup is already under way.
            // The flag keeps later openings from changing the tree again.
            if (step != FileOps::Step::opening || changed || change.isEmpty())
                return;
            changed = true;
            if (change == "grow") {
                QFile f(h + "/Work/Trip/sub/b.txt");
                QVERIFY(f.open(QIODevice::Append));
                f.write("still being written");
            } else {
                touch(h + "/Work/Trip/sub/c.txt", "late");
            }
        });
        const auto backup = V::backupFile(h + "/Work/Trip");
        // The hook captures locals by reference, so it must be gone before this function returns.
        // It is taken off ahead of the checks because a failed QCOMPARE returns at once.
        FileOps::setStepHookForTesting(nullptr);
        QCOMPARE(backup.has_value(), change.isEmpty());
        // Looks past the returned error: a refused copy must not leave an entry that counts as a
        // backup.
        QCOMPARE(V::vaultStats().value().fileCount, change.isEmpty() ? 1 : 0);
    }

    void refusedPathCreatesNothing_data()
    {
        QTest::addColumn<QString>("relative");
        QTest::newRow("key folder") << ".ssh/id_ed25519";
        QTest::newRow("our own data folder") << ".local/share/Quimo/quimo.store";
        QTest::newRow("config folder") << ".config/app.conf";
    }
    void refusedPathCreatesNothing()
    {
        QFETCH(QString, relative);
        const QString file = touch(h + '/' + relative, "secret");
        const auto backup = V::backupFile(file);
        QVERIFY(!backup.has_value());
        QCOMPARE(backup.error().code, FileAccessError::kReadNoPermission);
        // The refusal has to come before the vault folder is made, so even the folder is missing
        // afterwards.
        QVERIFY(!exists(vault));
    }

    void vanishedItemFails()
    {
        const auto backup = V::backupFile(h + "/Work/none.txt");
        QVERIFY(!backup.has_value());
        // Here the code is a plain errno value, while a refused path gives a FileAccessError
        // constant; both arrive in the same field.
        QCOMPARE(backup.error().code, ENOENT);
    }

    void symbolicLinkIsCopiedAsALink()
    {
        touch(h + "/Work/target.txt", "t");
        QVERIFY(QFile::link(h + "/Work/target.txt", h + "/Work/link.txt"));
        const auto backup = V::backupFile(h + "/Work/link.txt");
        QVERIFY(backup.has_value());
        // Comparing contents would not tell a copied link from a copied file, since reading
        // through the link gives the same text.
        const auto copied = FileOps::captureIdentity(vault + '/' + backup->vaultFilename);
        QVERIFY(copied && copied->isSymlink());
    }

    // Orphan clean-up removes only unknown entries of the vault's own name
    // form, and only those made before this process started.
    void orphanCleanUp()
    {
        const QString known = "11111111-2222-3333-4444-555555555555.pdf";
        const QString orphan = "AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE.txt";
        const QString orphanBare = "AAAAAAAA-BBBB-CCCC-DDDD-000000000000.";
        // Lower-case digits belong to the name form too: this entry is removed below, although
        // backupFile writes upper case.
        const QString orphanFolder = "aaaaaaaa-bbbb-cccc-dddd-111111111111.";
        // Near misses of the name form. AAAAAAAA-BBBB.txt is too short, and the last name has a
        // whole UUID but an X where the dot belongs.
        const QStringList foreign = {"notes.txt", ".hidden", "AAAAAAAA-BBBB.txt", "quimo.store",
                                     "AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEEX"};
        for (const QString &n : QStringList{known, orphan, orphanBare} + foreign)
            touch(vault + '/' + n, "v");
        touch(vault + '/' + orphanFolder + "/inner.txt", "v");

        // Everything here was made after this process started: nothing goes.
        QVERIFY(V::cleanOrphans({known}).has_value());
        for (const QString &n : QStringList{known, orphan, orphanBare, orphanFolder} + foreign)
            QVERIFY2(exists(vault + '/' + n), qPrintable(n));

        // Seen from a later process: the unknown vault-form entries go.
        V::setProcessStartForTesting(bootNow() + kHour);
        // With the start an hour ahead, all the entries count as older than the process, so only
        // the known set and the name form decide.
        QVERIFY(V::cleanOrphans({known}).has_value());
        QVERIFY(exists(vault + '/' + known));
        for (const QString &n : {orphan, orphanBare, orphanFolder})
            QVERIFY2(!exists(vault + '/' + n), qPrintable(n));
        for (const QString &n : foreign)
            QVERIFY2(exists(vault + '/' + n), qPrintable(n));

        // An empty set removes every vault-form entry.
        QVERIFY(V::cleanOrphans({}).has_value());
        QVERIFY(!exists(vault + '/' + known));
    }

    // A wall clock set back after the start makes nothing made since look
    // older than the process; a backup of this process is never an orphan,
    // even seen from a later start.
    void orphanCleanUpSparesWhatThisProcessMade()
    {
        // a.pdf enters the vault through backupFile and the loose entry is written there directly,
        // so VaultManager knows just the first as its own work.
        touch(h + "/Work/a.pdf", "a");
        const auto backup = V::backupFile(h + "/Work/a.pdf");
        QVERIFY(backup);
        const QString loose = "AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE.pdf";
        touch(vault + '/' + loose, "x");

        V::setProcessStartForTesting(bootNow() - 1'000'000'000); // started a second ago
        V::setWallClockShiftForTesting(-kHour);                  // then the clock went back an hour
        // The set is empty, so no record speaks for either entry; the loose one stays only because
        // it does not count as older than the start.
        QVERIFY(V::cleanOrphans({}).has_value());
        QVERIFY(exists(vault + '/' + loose));
        QVERIFY(exists(vault + '/' + backup->vaultFilename));

        V::setWallClockShiftForTesting(0);
        V::setProcessStartForTesting(bootNow() + kHour);
        // Age protects neither entry now. The loose one goes, and the backup stays because this
        // process made it.
        QVERIFY(V::cleanOrphans({}).has_value());
        QVERIFY(!exists(vault + '/' + loose));
        QVERIFY(exists(vault + '/' + backup->vaultFilename)); // its record may still be on its way

        V::deleteVaultFile(backup->vaultFilename);
        touch(vault + '/' + backup->vaultFilename, "again"); // the name is free once deleted
        QVERIFY(V::cleanOrphans({}).has_value());
        QVERIFY(!exists(vault + '/' + backup->vaultFilename));
    }

    void orphanCleanUpLeavesLinkTargets()
    {
        touch(h + "/Work/keep/precious.txt", "p");
        const QString name = "AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE.";
        QDir().mkpath(vault + '/' + name);
        // Removing the folder must remove this link as a link. Following it would empty keep,
        // which lies outside the vault.
        QVERIFY(QFile::link(h + "/Work/keep", vault + '/' + name + "/link"));
        V::setProcessStartForTesting(bootNow() + kHour);
        QVERIFY(V::cleanOrphans({}).has_value());
        QVERIFY(!exists(vault + '/' + name));
        QCOMPARE(readAll(h + "/Work/keep/precious.txt"), QByteArray("p"));
    }

    // Clearing takes records and files together. A backup whose record is
    // saved while the clearing runs keeps both; so does the only copy of an
    // unsettled move; names that are not the vault's own stay too.
    void clearingSparesABackupInFlight()
    {
        auto container = ContainerFactory::makeContainer(m_home->path() + "/vault.store");
        QVERIFY(container);
        DataStore store(container);
        touch(h + "/Work/a.pdf", "aaaa");
        touch(h + "/Work/b.txt", "bb");
        touch(h + "/Work/c.doc", "c");
        const auto a = V::backupFile(h + "/Work/a.pdf");
        const auto b = V::backupFile(h + "/Work/b.txt");
        QVERIFY(a && b);
        // The sizes match the bytes written above: 4 for aaaa and 2 for bb.
        QVERIFY(QCoro::waitFor(store.createVaultRecord(h + "/Work/a.pdf", a->vaultFilename, 4, false, 7)));
        QVERIFY(QCoro::waitFor(store.createVaultRecord(h + "/Work/b.txt", b->vaultFilename, 2, false, 1)));
        const QString loose = "AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE.pdf";
        touch(vault + '/' + loose, "left by an earlier run");
        touch(vault + "/notes.txt", "not ours to judge");

        // The third backup is copied before the clearing starts; its record
        // reaches the store while the clearing waits on it.
        const auto c = V::backupFile(h + "/Work/c.doc");
        QVERIFY(c);
        // The clearing is started but not awaited, so the record of c is handed over while it is
        // under way. Awaiting it here would let it finish before that record exists, and the
        // overlap would go untested.
        auto clearing = V::clearVault(store);
        auto recording = store.createVaultRecord(h + "/Work/c.doc", c->vaultFilename, 1, false, 7);
        const auto figures = QCoro::waitFor(clearing);
        // Both tasks use the local store, so both must be finished before this function returns.
        QVERIFY(QCoro::waitFor(recording));
        // error() may be read only when there is no value, and the message can be evaluated on
        // success too, hence the condition.
        QVERIFY2(figures, figures ? "" : qPrintable(figures.error()));

        QVERIFY(!exists(vault + '/' + a->vaultFilename));
        QVERIFY(!exists(vault + '/' + b->vaultFilename));
        QVERIFY(!exists(vault + '/' + loose));
        QVERIFY(exists(vault + '/' + c->vaultFilename));
        QVERIFY(exists(vault + "/notes.txt"));
        QCOMPARE(*figures, (V::Stats{1, 1})); // the file that is no backup is not counted
        const auto names = QCoro::waitFor(store.allVaultFilenames());
        QVERIFY(names);
        QCOMPARE(*names, QSet<QString>{c->vaultFilename});
    }

    void missingVaultIsEmpty()
    {
        // init() asks for the vault's path but does not create the folder. These calls must take
        // its absence as an empty vault.
        QVERIFY(V::cleanOrphans({}).has_value());
        QCOMPARE(V::vaultStats().value(), (V::Stats{0, 0}));
        V::deleteVaultFile("AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE.pdf"); // no error either
    }

    void stats()
    {
        touch(vault + "/AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEE1.a", QByteArray(10, 'x'));
        touch(vault + "/AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEE2.b", QByteArray(20, 'x'));
        touch(vault + "/AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEE3./inside.txt", QByteArray(99, 'x'));
        touch(vault + "/notes.txt", QByteArray(40, 'x')); // not a backup
        // Three entries have vault names, the folder among them, but its 99 inner bytes are not
        // added: 10 + 20 = 30. notes.txt is in neither figure.
        QCOMPARE(V::vaultStats().value(), (V::Stats{3, 30}));
    }

    void deleteVaultFile_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("safe");
        QTest::newRow("vault name") << "AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE.txt" << true;
        QTest::newRow("parent") << ".." << false;
        QTest::newRow("up and over") << "../quimo.store" << false;
        QTest::newRow("slash") << "sub/file" << false;
        QTest::newRow("absolute") << "/etc/passwd" << false;
        // Two dots are refused anywhere in a name, even where they do not form a path step of
        // their own.
        QTest::newRow("dots inside") << "a..b" << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("dot") << "." << false;
    }
    void deleteVaultFile()
    {
        QFETCH(QString, name);
        QFETCH(bool, safe);
        // The store lies one level above the vault, just where ../quimo.store would lead, so a
        // name that escaped would be noticed.
        touch(AppPaths::dataDir() + "/quimo.store", "store");
        touch(vault + "/AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE.txt", "v");
        QCOMPARE(V::isSafeVaultFilename(name), safe);
        QCOMPARE(V::pathOf(name).has_value(), safe);
        V::deleteVaultFile(name);
        QVERIFY(exists(AppPaths::dataDir() + "/quimo.store"));
        QVERIFY(exists(vault));
        // Only the first row names this file, so it must be gone there and present in the others.
        QCOMPARE(exists(vault + "/AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE.txt"), !safe);
    }
};

// Provides a QCoreApplication, and with it the event loop that QCoro::waitFor runs on, without
// needing a display.
QTEST_GUILESS_MAIN(TestVault)
#include "tst_vault.moc"
