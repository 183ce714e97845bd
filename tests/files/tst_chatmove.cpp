/*
 * Runs chat file moves on real files in a temporary home and checks both the result and what is
 * left on disk. A move has two steps: prepare checks the paths, picks a free name and stores a
 * backup, and perform checks again and renames. Many tests change the disk between the two steps,
 * or inside perform through a replaced rename function, to show that a stale move is refused and
 * leaves the file where it was. The tests share the approved roots and the FileOps test switches,
 * which are set up and put back around each test.
 */
#include "SafekeepingFixture.h"

#include "core/FileOps.h"
#include "files/ChatFileMove.h"
#include "files/VaultManager.h"

#include "support/ScopedMounts.h"

#include <QDir>

#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <fcntl.h>
#include <unistd.h>

using namespace quimo;
using namespace quimo::test;
using namespace quimo::test::safekeeping;
using Failure = ChatFileMoveError::Failure;

namespace {

// Sets access and modification time to the same whole second, so a test can give two files equal
// dates or put an old date back after an edit. A link gets the date itself, not the file it leads
// to. The change time cannot be set this way: the kernel moves it on by itself.
void setModified(const QString &path, qint64 secondsSinceEpoch)
{
    const timespec times[2] = {{secondsSinceEpoch, 0}, {secondsSinceEpoch, 0}};
    ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW);
}

// Goes straight to the system call, because the rename function of FileOps is the one being
// replaced while this runs. It returns -1 with errno set on failure, as the replaced function
// must.
int realRename(const char *from, const char *to, unsigned flags)
{
    return int(::syscall(SYS_renameat2, AT_FDCWD, from, AT_FDCWD, to, flags));
}

// Runs `before` ahead of the first rename, which then fails with EXDEV when
// `crossing`; later renames are real.
void beforeFirstRename(std::function<void()> before, bool crossing = false)
{
    // The counter is shared and on the heap because it must outlive this function, and because a
    // lambda that captures by value could not change a plain int.
    auto calls = std::make_shared<int>(0);
    FileOps::setRenameFunctionForTesting([=](const char *from, const char *to, unsigned flags) {
        // Counts before `before` runs: the first call sees 0, the second sees 1 and goes directly
        // to the real rename.
        if ((*calls)++ == 0) {
            if (before)
                before();
            if (crossing) {
                // Set after `before` has run, since file calls made in there may overwrite errno.
                errno = EXDEV;
                return -1;
            }
        }
        return realRename(from, to, flags);
    });
}

} // namespace

// Each test, and each data row, gets a new home with Work (holding report.pdf and an empty
// Invoices) and an empty Inbox, both approved. Tests add their own files and roots on top, so no
// row depends on what another left behind.
class TestChatMove : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<TempHome> m_home;
    QString h;
    // The approved folders as absolute paths, handed to prepare and perform. This list is separate
    // from the approvals stored in UserDefaults, so a test that adds a folder may have to extend
    // both. init() assigns it afresh, which drops whatever a test appended.
    QStringList roots;
    // Whether the process got a mount namespace of its own. Where it did not, the rows that need a
    // second disk are skipped instead of failing.
    bool m_mounting = false;

    // Turns a path relative to the home into an absolute one: "Work/a" becomes the home plus
    // "/Work/a".
    QString H(const QString &rel) const { return h + '/' + rel; }

private slots:
    void initTestCase() { m_mounting = enterOwnMountNamespace(); }

    void init()
    {
        m_home = std::make_unique<TempHome>();
        // Must come before the first H(), which builds on it.
        h = m_home->home();
        touch(H("Work/report.pdf"), "report");
        mkdirs(H("Work/Invoices"));
        mkdirs(H("Inbox"));
        approve({"~/Work", "~/Inbox"});
        roots = {H("Work"), H("Inbox")};
    }
    void cleanup()
    {
        // Both switches belong to the whole process. They are put back here and not at the end of
        // a test, because a failing QVERIFY returns early while cleanup() still runs; a leftover
        // hook would change the renames of the next test.
        FileOps::setRenameFunctionForTesting(nullptr);
        FileOps::setOpenat2DisabledForTesting(false);
        m_home.reset();
    }

    void validatedPath_data()
    {
        // QtTest collects the rows before init() makes the home they run in, so its path is not
        // known yet. HOME stands for it and is replaced in the test.
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("expected"); // empty: invalidPath
        QTest::newRow("inside a root") << "HOME/Work/report.pdf" << "HOME/Work/report.pdf";
        QTest::newRow("tilde") << "~/Work/report.pdf" << "HOME/Work/report.pdf";
        QTest::newRow("new name inside a root") << "HOME/Work/new.txt" << "HOME/Work/new.txt";
        QTest::newRow("redundant slashes") << "HOME/Work//Invoices/" << "HOME/Work/Invoices";
        QTest::newRow("relative") << "Work/report.pdf" << "";
        QTest::newRow("empty") << "" << "";
        // Refused for the ".." alone: resolved, it would be the same report.pdf that the first row
        // accepts.
        QTest::newRow("dot dot") << "HOME/Work/../Work/report.pdf" << "";
        QTest::newRow("through a link") << "HOME/Work/Linked/report.pdf" << "";
        QTest::newRow("outside the roots") << "HOME/Elsewhere/x.txt" << "";
        QTest::newRow("our data folder") << "HOME/.local/share/Quimo/Vault/x" << "";
        QTest::newRow("system folder") << "/etc/passwd" << "";
        // An inbox that is a link (approved as such) is the folder it leads
        // to; a link below it, or one leading outside, still refuses.
        QTest::newRow("a linked inbox by its own name") << "HOME/Downloads/x.pdf" << "HOME/Data/Downloads/x.pdf";
        QTest::newRow("a linked inbox itself") << "~/Downloads" << "HOME/Data/Downloads";
        QTest::newRow("a new name in a linked inbox") << "~/Downloads/new.pdf" << "HOME/Data/Downloads/new.pdf";
        QTest::newRow("a linked inbox by where it leads") << "HOME/Data/Downloads/x.pdf" << "HOME/Data/Downloads/x.pdf";
        QTest::newRow("a link below a linked inbox") << "HOME/Downloads/Linked/report.pdf" << "";
        // Outbox is among the roots and the stored inboxes, but no grant is recorded for it, and
        // it leads to Elsewhere, which is in neither list.
        QTest::newRow("an inbox linked outside the approved folders") << "HOME/Outbox/x.txt" << "";
        // The first run keeps an inbox that is a link as the folder it leads
        // to, and its approval by the link's name: that name stands for it too.
        QTest::newRow("a linked approved folder by its own name") << "~/Scans/x.pdf" << "HOME/Data/Scans/x.pdf";
        QTest::newRow("a link below a linked approved folder") << "HOME/Scans/Linked/report.pdf" << "";
    }
    void validatedPath()
    {
        QFETCH(QString, path);
        QFETCH(QString, expected);
        // QFile::link takes the target first and the link's name second. This link leads back into
        // an approved folder, so its refusal is about crossing a link and not about where it ends
        // up.
        QVERIFY(QFile::link(H("Work"), H("Work/Linked")));
        touch(H("Elsewhere/x.txt"));
        touch(H("Data/Downloads/x.pdf"));
        QVERIFY(QFile::link(H("Data/Downloads"), H("Downloads")));
        QVERIFY(QFile::link(H("Work"), H("Data/Downloads/Linked")));
        QVERIFY(QFile::link(H("Elsewhere"), H("Outbox")));
        touch(H("Data/Scans/x.pdf"));
        QVERIFY(QFile::link(H("Data/Scans"), H("Scans")));
        QVERIFY(QFile::link(H("Work"), H("Data/Scans/Linked")));
        // Comes after the links are made, so that the grant for ~/Scans is recorded while Scans
        // already is a link.
        approve({"~/Work", "~/Inbox", "~/Scans"});
        // Downloads gets a grant but stays out of "approvedFolders"; it counts through the inbox
        // list below. That keeps the two cases apart: Downloads is a linked inbox, Scans a linked
        // approved folder.
        ApprovedPath::recordGrant(QStringLiteral("~/Downloads"), UserDefaults::standard());
        // Scans is listed by the folder it leads to, while its approval and its root use the
        // link's name. Downloads is listed by the link's name.
        UserDefaults::standard().setValue(QStringLiteral("inboxPath"),
                                          jsonStrings({"~/Inbox", "~/Downloads", "~/Outbox", H("Data/Scans")}));
        roots << H("Downloads") << H("Outbox") << H("Scans");
        // Only HOME is replaced; a leading "~" stays, so that validatedPath has to expand it. An
        // empty `expected` stays empty and still means a refusal.
        path.replace("HOME", h);
        expected.replace("HOME", h);
        const auto result = ChatFileMove::validatedPath(path, roots);
        if (expected.isEmpty()) {
            QVERIFY(!result.has_value());
            QVERIFY(result.error().is(Failure::invalidPath));
        } else {
            // The condition inside the message keeps error() from being called on a result that
            // holds a value.
            QVERIFY2(result.has_value(), qPrintable(result ? QString() : result.error().localizedDescription()));
            QCOMPARE(*result, expected);
        }
    }

    void prepareAndPerform()
    {
        const auto move = ChatFileMove::prepare(H("Work/report.pdf"), H("Work/Invoices"), roots);
        QVERIFY2(move.has_value(), qPrintable(move ? QString() : move.error().localizedDescription()));
        QCOMPARE(move->source, H("Work/report.pdf"));
        // The destination given was an existing folder, so the file's own name is added to it.
        QCOMPARE(move->destination, H("Work/Invoices/report.pdf"));
        QCOMPARE(move->fileSize, 6);
        QCOMPARE(move->sourceSize, 6);
        QVERIFY(!move->isLargeFile);
        // Read before perform, since nothing is left at this path afterwards.
        const auto id = FileOps::captureIdentity(H("Work/report.pdf"));
        QCOMPARE(move->inode, id->inode);
        QCOMPARE(move->device, id->filesystemId);
        // The backup is already complete here, before anything has moved.
        QCOMPARE(readAll(VaultManager::vaultDirectory() + '/' + move->vaultFilename), QByteArray("report"));
        QVERIFY(exists(H("Work/report.pdf"))); // prepare moves nothing

        QVERIFY(move->perform(roots).has_value());
        QVERIFY(!exists(H("Work/report.pdf")));
        QCOMPARE(readAll(H("Work/Invoices/report.pdf")), QByteArray("report"));
    }

    // A folder flipped to a link after the checks cannot redirect the move:
    // the rename goes between the folders that were opened and checked.
    void performMovesBetweenTheCheckedFolders_data()
    {
        QTest::addColumn<QString>("flipped");
        QTest::addColumn<bool>("openat2");
        for (const bool openat2 : {true, false}) {
            // Both folders are tried with openat2 and with it switched off, so the two ways of
            // opening a folder are held to the same result.
            const char *how = openat2 ? "" : ", folders opened one by one";
            QTest::addRow("destination folder%s", how) << "Work/Invoices" << openat2;
            QTest::addRow("source folder%s", how) << "Work/Src" << openat2;
        }
    }
    void performMovesBetweenTheCheckedFolders()
    {
        QFETCH(QString, flipped);
        QFETCH(bool, openat2);
        FileOps::setOpenat2DisabledForTesting(!openat2);
        touch(H("Work/Src/doc.txt"), "mine");
        touch(H("Outside/doc.txt"), "theirs");
        const auto move = ChatFileMove::prepare(H("Work/Src/doc.txt"), H("Work/Invoices"), roots);
        QVERIFY(move.has_value());
        const QString folder = H(flipped);
        const QString aside = H("Work/aside");
        const QString outside = H("Outside");
        // Runs at the moment of the rename, after perform has done its checks. The folder is moved
        // aside and a link to Outside takes its name, so a rename by path would now reach Outside.
        beforeFirstRename([=] {
            QVERIFY(QFile::rename(folder, aside));
            QVERIFY(QFile::link(outside, folder));
        });

        QVERIFY(move->perform(roots).has_value());
        // With the source flipped, a rename by path would have taken this file instead; with the
        // destination flipped, it would have aimed at this very name.
        QCOMPARE(readAll(H("Outside/doc.txt")), QByteArray("theirs"));
        QCOMPARE(QDir(H("Outside")).entryList(QDir::Files), QStringList{"doc.txt"});
        // An opened folder stays the same folder when it is renamed. If Invoices was flipped, the
        // file lands in it under its new name, Work/aside; if Src was flipped, Invoices is
        // untouched and receives the file as usual.
        const QString landed = flipped.endsWith("Invoices") ? H("Work/aside/doc.txt") : H("Work/Invoices/doc.txt");
        QCOMPARE(readAll(landed), QByteArray("mine"));
    }

    // A link on the way to a folder refuses the move before anything moves.
    void performRefusesALinkOnTheWay()
    {
        const auto move = ChatFileMove::prepare(H("Work/report.pdf"), H("Work/Invoices"), roots);
        QVERIFY(move.has_value());
        QVERIFY(QFile::rename(H("Work/Invoices"), H("Work/Real")));
        // The link leads to a folder inside the approved Work, so the refusal comes from the link
        // itself and not from leaving the roots.
        QVERIFY(QFile::link(H("Work/Real"), H("Work/Invoices")));
        const auto result = move->perform(roots);
        QVERIFY(!result);
        QVERIFY(result.error().is(Failure::invalidPath));
        QVERIFY(exists(H("Work/report.pdf")));
    }

    // Checked moves never copy: a rename that cannot cross (a bind mount has
    // the same device but answers EXDEV) fails and changes nothing.
    void performNeverCopiesAcrossMounts()
    {
        const auto move = ChatFileMove::prepare(H("Work/report.pdf"), H("Work/Invoices"), roots);
        QVERIFY(move.has_value());
        // The empty function means nothing is done ahead of the rename; it just fails with EXDEV.
        beforeFirstRename({}, true);
        const auto result = move->perform(roots);
        QVERIFY(!result);
        QCOMPARE(result.error().code(), EXDEV);
        QCOMPARE(readAll(H("Work/report.pdf")), QByteArray("report"));
        QVERIFY(!exists(H("Work/Invoices/report.pdf")));
        // Hidden entries are listed too, so a partial copy under a dot name would show up.
        QCOMPARE(QDir(H("Work/Invoices")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{});
    }

    // A file named by the linked spelling of its inbox is sorted as the file
    // it is: into a folder of the disk the link leads to, and refused as on
    // another volume (not as a link on the way) into one of another disk.
    void linkedInboxSortsByItsOwnName_data()
    {
        QTest::addColumn<bool>("drive");       // the inbox leads to a disk of its own
        QTest::addColumn<QString>("folder");   // where the file is filed
        QTest::addColumn<int>("failure");      // -1: moved
        QTest::newRow("a folder of the home's disk, filed in ~/Work") << false << "Work/Invoices" << -1;
        QTest::newRow("a drive, filed on the drive") << true << "Drive/Archive" << -1;
        QTest::newRow("a drive, filed in ~/Work") << true << "Work/Invoices" << int(Failure::destinationUnavailable);
    }
    void linkedInboxSortsByItsOwnName()
    {
        QFETCH(bool, drive);
        QFETCH(QString, folder);
        QFETCH(int, failure);
        ScopedMounts mounts;
        // The mount is tried just for the rows with a drive; the other row runs even where
        // mounting is not allowed.
        if (drive && !(m_mounting && mounts.tmpfs(H("Drive"))))
            QSKIP("this test may not mount a file system here");
        const QString landing = H(drive ? "Drive/Downloads" : "Data/Downloads");
        touch(landing + "/x.pdf", "invoice");
        // Made after the mount, so that on the drive rows it lies on the mounted disk. Made
        // earlier, it would be hidden beneath it.
        mkdirs(H("Drive/Archive"));
        QVERIFY(QFile::link(landing, H("Downloads")));
        approve({"~/Work", "~/Inbox", "~/Downloads", "~/Drive/Archive"});
        UserDefaults::standard().setValue(QStringLiteral("inboxPath"), jsonStrings({"~/Inbox", "~/Downloads"}));
        roots << H("Downloads") << H("Drive/Archive");

        const auto move = ChatFileMove::prepare(QStringLiteral("~/Downloads/x.pdf"), H(folder), roots);
        if (failure >= 0) {
            QVERIFY(!move.has_value());
            // An error without a failure kind turns into -1, which cannot equal the expected kind,
            // so a plain system error does not pass for the right refusal.
            QCOMPARE(int(move.error().failure.value_or(Failure(-1))), failure);
            QVERIFY(exists(landing + "/x.pdf"));
            return;
        }
        QVERIFY2(move.has_value(), qPrintable(move ? QString() : move.error().localizedDescription()));
        // The prepared move holds the real location, not the ~/Downloads spelling it was asked
        // for.
        QCOMPARE(move->source, landing + "/x.pdf");
        QVERIFY(move->perform(roots).has_value());
        QCOMPARE(readAll(H(folder + "/x.pdf")), QByteArray("invoice"));
        QVERIFY(!exists(landing + "/x.pdf"));
    }

    void freeNames_data()
    {
        // In `taken`, a trailing slash stands for a folder and anything else for a file. The
        // counter goes before the extension: with report.pdf and report (1).pdf taken, the next
        // name is report (2).pdf.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("taken");
        QTest::addColumn<QString>("chosen");
        QTest::newRow("free") << "report.pdf" << QStringList{} << "report.pdf";
        QTest::newRow("counter from the target") << "report.pdf" << QStringList{"report.pdf", "report (1).pdf"}
                                                 << "report (2).pdf";
        QTest::newRow("no extension") << "notes" << QStringList{"notes"} << "notes (1)";
        QTest::newRow("a taken folder counts") << "notes" << QStringList{"notes", "notes (1)/"} << "notes (2)";
    }
    void freeNames()
    {
        QFETCH(QString, name);
        QFETCH(QStringList, taken);
        QFETCH(QString, chosen);
        touch(H("Inbox/") + name, "new");
        for (const QString &t : taken) {
            if (t.endsWith('/'))
                mkdirs(H("Work/Invoices/") + t);
            else
                touch(H("Work/Invoices/") + t, "old");
        }
        // The destination is a full path this time, not a folder to move into. Its last part may
        // be taken by a file, which makes prepare count up instead of failing.
        const auto move = ChatFileMove::prepare(H("Inbox/") + name, H("Work/Invoices/") + name, roots);
        QVERIFY(move.has_value());
        QCOMPARE(move->destination, H("Work/Invoices/") + chosen);
    }

    void destinationFolderAndExpectedFolder()
    {
        mkdirs(H("Work/Dest"));
        touch(H("Inbox/a.txt"), "a");
        // An existing folder without an expected folder: the item goes into it.
        const auto into = ChatFileMove::prepare(H("Inbox/a.txt"), H("Work/Dest"), roots);
        QCOMPARE(into.value().destination, H("Work/Dest/a.txt"));
        QVERIFY(!into->expectedDirectoryIdentity);
        // With an expected folder the destination is the full path: it gets a free name beside the folder.
        const auto beside = ChatFileMove::prepare(H("Inbox/a.txt"), H("Work/Dest"), roots, H("Work"));
        QCOMPARE(beside.value().destination, H("Work/Dest (1)"));
        QCOMPARE(beside->expectedDirectoryIdentity->path, H("Work"));
        // The destination's parent must be the expected folder.
        const auto wrong = ChatFileMove::prepare(H("Inbox/a.txt"), H("Work/Dest/a.txt"), roots, H("Work"));
        // The parent of Work/Dest/a.txt is Work/Dest, one level below the expected Work.
        QVERIFY(wrong.error().is(Failure::destinationUnavailable));
        // The expected folder replaced after prepare.
        QVERIFY(QDir(H("Work/Dest")).removeRecursively());
        const auto moved = ChatFileMove::prepare(H("Inbox/a.txt"), H("Work/Dest/a.txt"), roots, H("Work/Dest"));
        QVERIFY(!moved.has_value()); // the folder is gone: its attributes cannot be read
        mkdirs(H("Work/Dest"));
        auto ok = ChatFileMove::prepare(H("Inbox/a.txt"), H("Work/Dest/a.txt"), roots, H("Work/Dest"));
        QVERIFY(ok.has_value());
        // The old folder is renamed and not deleted, so it keeps its inode and the new Dest is
        // sure to be a different folder at the same path. Perform has to notice this by identity,
        // as the path alone still looks right.
        QVERIFY(QDir().rename(H("Work/Dest"), H("Work/Dest-old")));
        mkdirs(H("Work/Dest"));
        QVERIFY(ok->perform(roots).error().is(Failure::destinationUnavailable));
        QVERIFY(exists(H("Inbox/a.txt")));
    }

    void refusals_data()
    {
        // Both paths are relative to the home, and the test builds everything they refer to for
        // each row.
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("destination");
        QTest::addColumn<int>("failure");
        QTest::newRow("an approved folder itself") << "Work" << "Inbox/Work" << int(Failure::invalidPath);
        // Sub exists, so the row is refused for moving a folder into itself and not for a missing
        // parent.
        QTest::newRow("a folder into its own subfolder") << "Work/Invoices" << "Work/Invoices/Sub/Invoices"
                                                          << int(Failure::invalidPath);
        QTest::newRow("a folder onto itself") << "Work/Invoices" << "Work/Invoices" << int(Failure::invalidPath);
        QTest::newRow("source through a link") << "Work/Linked/report.pdf" << "Inbox/r.pdf" << int(Failure::invalidPath);
        QTest::newRow("destination outside") << "Work/report.pdf" << "Elsewhere/r.pdf" << int(Failure::invalidPath);
        QTest::newRow("missing parent") << "Work/report.pdf" << "Work/Nope/r.pdf" << int(Failure::destinationUnavailable);
        QTest::newRow("parent is a file") << "Work/report.pdf" << "Work/plain.txt/r.pdf" << int(Failure::destinationUnavailable);
        // A name taken by another file would get a counter, but the file's own path is refused.
        // For a folder the same request is an invalid path, as the row above shows.
        QTest::newRow("onto itself") << "Work/report.pdf" << "Work/report.pdf" << int(Failure::destinationUnavailable);
        QTest::newRow("a pipe") << "Work/pipe" << "Inbox/pipe" << int(Failure::unsupportedFile);
        // A folder carries everything inside it along.
        QTest::newRow("a folder holding an inbox") << "Work/Shared" << "Inbox/Shared" << int(Failure::invalidPath);
        QTest::newRow("a folder holding a key file") << "Work/Keys" << "Inbox/Keys" << int(Failure::invalidPath);
        QTest::newRow("a folder holding a key file deep inside") << "Work/Deep" << "Inbox/Deep" << int(Failure::invalidPath);
    }
    void refusals()
    {
        QFETCH(QString, source);
        QFETCH(QString, destination);
        QFETCH(int, failure);
        QVERIFY(QFile::link(H("Work"), H("Work/Linked")));
        mkdirs(H("Work/Invoices/Sub"));
        touch(H("Work/plain.txt"));
        touch(H("Elsewhere/x"));
        // A named pipe is neither a regular file nor a folder. Opening one plainly for reading
        // blocks until a writer comes, so a prepare that tried to read it would hang here.
        QCOMPARE(::mkfifo(QFile::encodeName(H("Work/pipe")).constData(), 0600), 0);
        mkdirs(H("Work/Shared/Downloads"));
        touch(H("Work/Keys/id_ed25519"), "private");
        touch(H("Work/Deep/a/b/server.pem"), "private");
        // Makes the inner folder a root of its own, so that moving Work/Shared would carry an
        // approved folder away with it.
        roots << H("Work/Shared/Downloads");
        const auto move = ChatFileMove::prepare(H(source), H(destination), roots);
        QVERIFY(!move.has_value());
        QCOMPARE(int(move.error().failure.value_or(Failure(-1))), failure);
        QCOMPARE(VaultManager::vaultStats().value().fileCount, 0); // refused before any backup
    }

    void folderMove()
    {
        touch(H("Work/Album/a.jpg"), "aaaa");
        touch(H("Work/Album/.meta/b"), "bb");
        const auto move = ChatFileMove::prepare(H("Work/Album"), H("Inbox"), roots);
        QVERIFY(move.has_value());
        // The sizes of all files in the tree are added up, hidden folders included: 4 bytes in
        // a.jpg and 2 in .meta/b.
        QCOMPARE(move->fileSize, 6);
        QCOMPARE(move->destination, H("Inbox/Album"));
        QVERIFY(move->perform(roots).has_value());
        QCOMPARE(readAll(H("Inbox/Album/.meta/b")), QByteArray("bb"));
        // The backup of a folder is itself a folder with the same names inside, and it stays in
        // the vault after the move.
        QCOMPARE(readAll(VaultManager::vaultDirectory() + '/' + move->vaultFilename + "/a.jpg"), QByteArray("aaaa"));
    }

    void largeFileMovesWithoutBackup()
    {
        touch(H("Inbox/big.iso"), "");
        QFile f(H("Inbox/big.iso"));
        // One byte over the limit is the smallest size that counts as large. Resizing sets the
        // length without writing that much data.
        QVERIFY(f.open(QIODevice::ReadWrite) && f.resize(VaultManager::kSizeLimit + 1));
        f.close();
        const auto move = ChatFileMove::prepare(H("Inbox/big.iso"), H("Work"), roots);
        QVERIFY(move.has_value());
        QVERIFY(move->isLargeFile);
        // A vault name is set even though nothing is stored under it, and it does not carry the
        // .iso extension.
        QCOMPARE(move->vaultFilename.size(), 36);
        QVERIFY(!move->vaultFilename.contains('.'));
        QCOMPARE(VaultManager::vaultStats().value().fileCount, 0);
        QVERIFY(move->perform(roots).has_value());
        QVERIFY(exists(H("Work/big.iso")));
    }

    void sourceChangedBeforePerform_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("rewritten, same size, new date") << "rewrite";
        QTest::newRow("rewritten in place, same size, its date put back") << "rewrite in place";
        QTest::newRow("replaced by another file") << "replace";
        QTest::newRow("grown") << "grow";
        QTest::newRow("deleted and written again on the same inode") << "reborn";
    }
    void sourceChangedBeforePerform()
    {
        QFETCH(QString, change);
        // A fixed date before prepare, so that the changes below can put back exactly the date
        // that was recorded.
        setModified(H("Work/report.pdf"), 1'600'000'000);
        const auto move = ChatFileMove::prepare(H("Work/report.pdf"), H("Inbox"), roots);
        QVERIFY(move.has_value());
        if (change == "rewrite") {
            touch(H("Work/report.pdf"), "REPORT");
            // Still 6 bytes, but one second later than prepared.
            setModified(H("Work/report.pdf"), 1'600'000'001);
        } else if (change == "rewrite in place") {
            // As touch -r after an edit: inode, size, date and birth as prepared.
            touch(H("Work/report.pdf"), "REPORT");
            setModified(H("Work/report.pdf"), 1'600'000'000);
            const auto rewritten = FileOps::captureIdentity(H("Work/report.pdf"));
            QVERIFY(rewritten.has_value());
            QCOMPARE(rewritten->inode, move->inode);
            // Inode, size and date all match by now, so the change time is what gives the edit
            // away. Where the clock of the file system is too coarse to tell the two writes apart,
            // the row would prove nothing.
            if (rewritten->changeTimeNs == move->changeTimeNs)
                QSKIP("this file system gave the rewrite the change time it had");
        } else if (change == "replace") {
            // Both files exist at once, so the new one must have another inode, though bytes and
            // date are equal.
            touch(H("Work/other"), "report");
            setModified(H("Work/other"), 1'600'000'000);
            // The system's rename replaces the existing file; QFile::rename would refuse to.
            QCOMPARE(::rename(QFile::encodeName(H("Work/other")).constData(),
                              QFile::encodeName(H("Work/report.pdf")).constData()), 0);
        } else if (change == "reborn") {
            // As cp -p or tar x do: the same bytes and time, and the file
            // system hands the freed inode straight out again. Names that
            // got another inode are kept, so that it comes round.
            bool sameInode = false;
            // The first round deletes the prepared file and frees its inode. Each later round
            // moves the file with the wrong inode aside, which keeps that inode in use, and
            // creates another. After 64 rounds without a match the row is skipped.
            for (int attempt = 0; attempt < 64 && !sameInode; ++attempt) {
                if (attempt > 0)
                    QVERIFY(QFile::rename(H("Work/report.pdf"), H("Work/aside-%1").arg(attempt)));
                else
                    QVERIFY(QFile::remove(H("Work/report.pdf")));
                touch(H("Work/report.pdf"), "report");
                setModified(H("Work/report.pdf"), 1'600'000'000);
                const auto reborn = FileOps::captureIdentity(H("Work/report.pdf"));
                QVERIFY(reborn.has_value());
                sameInode = reborn->inode == move->inode;
                if (sameInode && !reborn->birthTimeNs)
                    QSKIP("this file system keeps no birth time");
            }
            if (!sameInode)
                QSKIP("this file system gave the freed inode to no new file");
        } else {
            // Grows from 6 to 14 bytes with the old date put back, so the date does not reveal it.
            touch(H("Work/report.pdf"), "report, longer");
            setModified(H("Work/report.pdf"), 1'600'000'000);
        }
        const auto done = move->perform(roots);
        QVERIFY(!done.has_value());
        QVERIFY(done.error().is(Failure::sourceChanged));
        QVERIFY(exists(H("Work/report.pdf")));
        QVERIFY(!exists(H("Inbox/report.pdf")));
    }

    // Another process takes the chosen name: the rename fails with EEXIST and
    // neither item changes.
    void destinationAppearsBeforePerform()
    {
        const auto move = ChatFileMove::prepare(H("Work/report.pdf"), H("Inbox"), roots);
        QVERIFY(move.has_value());
        // Written after prepare found the name free. Perform does not count up to another name; it
        // keeps to the prepared one and fails.
        touch(H("Inbox/report.pdf"), "someone else's");
        const auto done = move->perform(roots);
        QVERIFY(!done.has_value());
        QCOMPARE(done.error().code(), EEXIST);
        // No failure kind is set: this is the system's own error, passed on with its errno, and
        // not one of the refusals.
        QVERIFY(!done.error().failure);
        QCOMPARE(readAll(H("Inbox/report.pdf")), QByteArray("someone else's"));
        QCOMPARE(readAll(H("Work/report.pdf")), QByteArray("report"));
    }

    void missingSourceAtPerform()
    {
        const auto move = ChatFileMove::prepare(H("Work/report.pdf"), H("Inbox"), roots);
        QVERIFY(QFile::remove(H("Work/report.pdf")));
        const auto done = move->perform(roots);
        // A source that is gone is reported as the system's "not found" and not as a changed
        // source.
        QCOMPARE(done.error().code(), ENOENT);
    }

    void rootsNarrowedBeforePerform()
    {
        const auto move = ChatFileMove::prepare(H("Work/report.pdf"), H("Inbox"), roots);
        // Perform checks against the roots it is given and not those prepare saw. With Inbox
        // dropped from the list, the prepared destination is no longer allowed.
        QVERIFY(move->perform({H("Work")}).error().is(Failure::invalidPath));
        QVERIFY(exists(H("Work/report.pdf")));
    }

    void descriptions()
    {
        // The texts are compared in full, so a change of wording has to be made here as well.
        QCOMPARE(ChatFileMoveError::of(Failure::invalidPath).localizedDescription(),
                 QString("Move refused: the path is outside the approved folders or crosses a symbolic link."));
        QCOMPARE(ChatFileMoveError::of(Failure::sourceChanged).localizedDescription(),
                 QString("Move refused: the source changed while preparing its backup."));
        QCOMPARE(ChatFileMoveError::of(Failure::destinationUnavailable).localizedDescription(),
                 QString("Move refused: the destination is unavailable or on another volume."));
        QCOMPARE(ChatFileMoveError::of(Failure::unsupportedFile).localizedDescription(),
                 QString("Move refused: select individual regular files for this operation."));
    }
};

// Runs the tests with a core application and no GUI, so no display is needed.
QTEST_GUILESS_MAIN(TestChatMove)
#include "tst_chatmove.moc"
