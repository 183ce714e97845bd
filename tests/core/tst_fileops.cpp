/*
 * Checks on real files in a temporary folder that moves and copies neither overwrite nor lose
 * data, even when something changes halfway. Tests steer FileOps through static hooks: a rename
 * that pretends to cross file systems, a callback at named steps of the walk, and a readdir that
 * fails on cue. A typical test writes files, installs a hook, calls moveNoReplace or copyNoFollow,
 * then compares the error, both ends and any hidden leftovers. The hooks outlive a test function,
 * so cleanup() must reset them. Cases that need a namespace, another user or a crash run in forked
 * children that answer through their exit code.
 */
#include "core/AppPaths.h"
#include "core/FileOps.h"
#include "support/TempHome.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <future>

#include <dirent.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <grp.h>
#include <fcntl.h>
#include <unistd.h>

using namespace quimo;

namespace {

// Creates missing parent folders and truncates a file that is already there. A failing QVERIFY
// marks the test as failed but returns only from this helper, so the calling test goes on.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// A file that cannot be opened reads as empty, just like an empty one, so tests that care about
// the difference check existence separately.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Has the signature of the rename hook and reports as the system call does, with -1 and errno. The
// flags must be passed on unchanged, because the refusal to replace a destination travels in them.
int realRename(const char *from, const char *to, unsigned flags)
{
    return int(::syscall(SYS_renameat2, AT_FDCWD, from, AT_FDCWD, to, flags));
}

// Uses lstat, so the link itself is judged and a dangling link still counts as one.
bool isLink(const QString &path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISLNK(st.st_mode);
}

// The names start with a dot, so without QDir::Hidden the list would always be empty and the
// leftover checks would prove nothing.
QStringList hiddenLeftovers(const QString &dir)
{
    return QDir(dir).entryList({QStringLiteral(".quimo-move-*")}, QDir::AllEntries | QDir::Hidden | QDir::System);
}

// Makes the first rename look like it crossed file systems; later renames are
// real unless `beforeSecond` says otherwise.
struct CrossDevice {
    // Despite its name this runs before every rename after the first, so a hook must bear being
    // called more than once if a move renames again.
    std::function<void()> beforeSecond;
    CrossDevice(std::function<void()> hook = {}) : beforeSecond(std::move(hook))
    {
        // The counter is shared because std::function may copy the lambda, and the copies must
        // count together. The lambda holds no pointer to this object.
        auto calls = std::make_shared<int>(0);
        auto before = beforeSecond;
        FileOps::setRenameFunctionForTesting([calls, before](const char *from, const char *to, unsigned flags) {
            // Call 1 fails with EXDEV and touches nothing, which sends the move down its copying
            // path; call 2, which puts the finished hidden copy in place, is real.
            if ((*calls)++ == 0) {
                errno = EXDEV;
                return -1;
            }
            if (before)
                before();
            return realRename(from, to, flags);
        });
    }
    // Restores the real rename. There is one hook for the whole process, so two of these objects
    // must not overlap: the end of either would switch off both.
    ~CrossDevice() { FileOps::setRenameFunctionForTesting(nullptr); }
};

void appendFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::Append));
    f.write(bytes);
}

// Runs `action` once, the first time the walk reaches `step` at a path ending
// in `suffix`.
void onStep(FileOps::Step step, const QByteArray &suffix, std::function<void()> action)
{
    // Shared by copies of the hook, so the action stays limited to one run however often the
    // callable is copied. Installing this hook replaces any step hook set before.
    auto done = std::make_shared<bool>(false);
    FileOps::setStepHookForTesting([=](FileOps::Step s, const QByteArray &path) {
        if (s == step && path.endsWith(suffix) && !*done) {
            *done = true;
            action();
        }
    });
}

// Runs `body` in a child process with its own user and mount namespaces, where
// it may bind-mount. The child's exit code, or 77 where namespaces are refused.
int inMountNamespace(const std::function<int()> &body)
{
    // Read before unshare: in a new user namespace without a mapping the process would see the
    // overflow ids instead of its own.
    const uid_t uid = ::getuid();
    const gid_t gid = ::getgid();
    const pid_t pid = ::fork();
    if (pid == 0) {
        // The child leaves through _exit throughout, so it runs none of the exit handlers and
        // static destructors it inherited from the test process.
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
            ::_exit(77);
        auto put = [](const char *file, const QByteArray &text) {
            const int fd = ::open(file, O_WRONLY);
            const bool ok = fd >= 0 && ::write(fd, text.constData(), size_t(text.size())) == text.size();
            if (fd >= 0)
                ::close(fd);
            return ok;
        };
        // The kernel lets an unprivileged process write gid_map only after setgroups is denied, so
        // this must come first. The result is not checked, since a refusal that matters shows in
        // the gid_map write.
        put("/proc/self/setgroups", "deny");
        // A line such as "0 1000 1" maps one id: root inside is user 1000 outside, which gives the
        // child the right to mount in its own namespace. Making the mount tree private keeps its
        // mounts from spreading to the parent's.
        if (!put("/proc/self/uid_map", "0 " + QByteArray::number(uid) + " 1") ||
            !put("/proc/self/gid_map", "0 " + QByteArray::number(gid) + " 1") ||
            ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            ::_exit(77);
        ::_exit(body());
    }
    int status = 0;
    // A failed fork is tested first, because waitpid(-1) would wait for any child. A child killed
    // by a signal also gives -1, which no exit code can equal.
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

} // namespace

class TestFileOps : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;
    QString path(const QString &name) const { return dir.path() + QLatin1Char('/') + name; }

private slots:
    void init() { QVERIFY(dir.isValid()); }
    // Runs after every test function and data row, also when a check failed and returned early, so
    // no hook reaches the next one.
    void cleanup()
    {
        FileOps::setRenameFunctionForTesting(nullptr);
        FileOps::setStepHookForTesting(nullptr);
        FileOps::setReadDirFunctionForTesting(nullptr);
        FileOps::setOpenat2DisabledForTesting(false);
        QDir(dir.path()).removeRecursively();
        // removeRecursively deletes the folder itself too, so it is made again under the same
        // name. Its mode then comes from the umask, not from QTemporaryDir.
        QDir().mkpath(dir.path());
    }

    void moveWithinOneFileSystem()
    {
        writeFile(path("a.txt"), "alpha");
        QVERIFY(FileOps::moveNoReplace(path("a.txt"), path("b.txt")));
        QVERIFY(!QFile::exists(path("a.txt")));
        QCOMPARE(readFile(path("b.txt")), QByteArray("alpha"));
    }

    void neverOverwritesAnExistingDestination_data()
    {
        QTest::addColumn<bool>("crossDevice");
        QTest::newRow("same file system") << false;
        QTest::newRow("across file systems") << true;
    }

    void neverOverwritesAnExistingDestination()
    {
        QFETCH(bool, crossDevice);
        writeFile(path("a.txt"), "source");
        writeFile(path("b.txt"), "precious");
        // Being optional, it leaves the real rename in force for the first row; in the second it
        // stays installed until the slot returns.
        std::optional<CrossDevice> xdev;
        if (crossDevice)
            xdev.emplace();
        const auto moved = FileOps::moveNoReplace(path("a.txt"), path("b.txt"));
        QVERIFY(!moved);
        QCOMPARE(moved.error().code, EEXIST);
        QCOMPARE(readFile(path("a.txt")), QByteArray("source"));
        QCOMPARE(readFile(path("b.txt")), QByteArray("precious"));
        // If the crossing got as far as a hidden copy, the refusal must have taken it away again.
        QVERIFY(hiddenLeftovers(dir.path()).isEmpty());
    }

    void destinationCreatedDuringTheMoveIsKept_data()
    {
        QTest::addColumn<bool>("crossDevice");
        QTest::newRow("same file system") << false;
        QTest::newRow("across file systems, between copy and rename") << true;
    }

    void destinationCreatedDuringTheMoveIsKept()
    {
        QFETCH(bool, crossDevice);
        writeFile(path("a.txt"), "source");
        const QString dst = path("b.txt");
        auto createDestination = [dst] { writeFile(dst, "arrived meanwhile"); };
        std::optional<CrossDevice> xdev;
        if (crossDevice) {
            // Called before the second rename, so the destination appears when the copy is
            // finished but has not yet got its final name.
            xdev.emplace(createDestination);
        } else {
            // The destination appears inside the rename call, later than any check made beforehand
            // could see it. Only the flag passed to the kernel can still protect the file.
            FileOps::setRenameFunctionForTesting([createDestination](const char *from, const char *to, unsigned flags) {
                createDestination();
                return realRename(from, to, flags);
            });
        }
        const auto moved = FileOps::moveNoReplace(path("a.txt"), dst);
        QVERIFY(!moved);
        QCOMPARE(moved.error().code, EEXIST);
        QCOMPARE(readFile(dst), QByteArray("arrived meanwhile"));
        QCOMPARE(readFile(path("a.txt")), QByteArray("source"));
        QVERIFY(hiddenLeftovers(dir.path()).isEmpty());
    }

    void crossDeviceMoveCopiesThenRemoves()
    {
        // The odd 17 bytes keep the size from being a multiple of any usual buffer or block, so
        // the copy has to handle a short last piece.
        QByteArray big(3 * 1024 * 1024 + 17, '\0');
        for (int i = 0; i < big.size(); ++i)
            big[i] = char(i * 31);
        // The factor 31 is odd, so the pattern runs through all 256 byte values before repeating;
        // a piece lost or put in the wrong place is likely to show.
        writeFile(path("in/report.pdf"), big);
        QFile::setPermissions(path("in/report.pdf"), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        const QByteArray src = QFile::encodeName(path("in/report.pdf"));
        // Some file systems refuse user attributes. The result is kept so that the check at the
        // end applies only where the attribute was really set.
        const bool hasXattr = ::setxattr(src.constData(), "user.xdg.origin.url", "https://example.org/r", 21, 0) == 0;
        // The first entry is the access time, the second the modification time. The nanoseconds
        // reveal a copy that keeps whole seconds only.
        const timespec old[2] = {{1000000000, 0}, {1000000000, 123456789}};
        ::utimensat(AT_FDCWD, src.constData(), old, AT_SYMLINK_NOFOLLOW);

        CrossDevice xdev;
        QVERIFY(FileOps::moveNoReplace(path("in/report.pdf"), path("out.pdf")));
        QVERIFY(!QFile::exists(path("in/report.pdf")));
        QCOMPARE(readFile(path("out.pdf")), big);
        QVERIFY(hiddenLeftovers(dir.path()).isEmpty());
        const auto id = FileOps::captureIdentity(path("out.pdf"));
        QVERIFY(id);
        // 1000000000 s times 10^9 plus 123456789 gives 1000000000123456789 ns, which needs 64-bit
        // arithmetic.
        QCOMPARE(id->modificationTimeNs, 1000000000LL * 1000000000LL + 123456789LL);
        // The mask drops the file type bits; owner read and write leave 0600.
        QCOMPARE(id->mode & 0777, 0600u);
        if (hasXattr) {
            char value[64] = {};
            const ssize_t n = ::getxattr(QFile::encodeName(path("out.pdf")).constData(), "user.xdg.origin.url", value, sizeof value);
            QCOMPARE(QByteArray(value, int(n)), QByteArray("https://example.org/r"));
        }
    }

    void crossDeviceMoveOfAFolder()
    {
        writeFile(path("tree/a.txt"), "a");
        writeFile(path("tree/sub/b.txt"), "b");
        // The relative target is stored as written, so the link still points at its neighbour once
        // the whole folder has moved.
        QVERIFY(QFile::link(QStringLiteral("sub/b.txt"), path("tree/link")));
        CrossDevice xdev;
        QVERIFY(FileOps::moveNoReplace(path("tree"), path("moved")));
        QVERIFY(!QFile::exists(path("tree")));
        QCOMPARE(readFile(path("moved/a.txt")), QByteArray("a"));
        QCOMPARE(readFile(path("moved/sub/b.txt")), QByteArray("b"));
        QVERIFY(isLink(path("moved/link")));
    }

    // Whatever is written to the source after it was copied stays at the
    // source: only entries unchanged since their copy are removed. When
    // nothing of the original could go, the copy is taken back and the move
    // fails with everything as it was.
    void crossDeviceMoveKeepsWhatChangedDuringTheCopy_data()
    {
        QTest::addColumn<QString>("moved");
        QTest::addColumn<QString>("changed");      // appended to, or created when "new"
        QTest::addColumn<QStringList>("removed");  // gone from the source afterwards
        QTest::newRow("file appended") << "log.txt" << "log.txt" << QStringList{};
        QTest::newRow("file in a folder appended") << "tree" << "tree/log.txt" << QStringList{"tree/other.txt"};
        // The added file was never copied, so it must stay and keep its folder alive, while both
        // copied files may go.
        QTest::newRow("file added to a folder") << "tree" << "tree/new.txt" << QStringList{"tree/other.txt", "tree/log.txt"};
    }
    void crossDeviceMoveKeepsWhatChangedDuringTheCopy()
    {
        QFETCH(QString, moved);
        QFETCH(QString, changed);
        QFETCH(QStringList, removed);
        writeFile(path("log.txt"), "line 1\n");
        writeFile(path("tree/log.txt"), "line 1\n");
        writeFile(path("tree/other.txt"), "other");
        const QString target = path(changed);
        // Between the copy and its final rename, as a log writer would.
        CrossDevice xdev([target] { appendFile(target, "line 2\n"); });

        const auto result = FileOps::moveNoReplace(path(moved), path("moved"));
        QVERIFY(!result);
        const bool nothingWent = removed.isEmpty();
        // sourceKept says that the copy stands at the destination while part of the original
        // remains. In the single-file row nothing was removed, so it is false and the copy is
        // gone; in both folder rows it is true.
        QCOMPARE(result.error().sourceKept, !nothingWent);
        QCOMPARE(result.error().originalChanged, true);
        QCOMPARE(readFile(target), QByteArray("line 2\n").prepend(changed.endsWith("new.txt") ? "" : "line 1\n"));
        if (nothingWent)
            QVERIFY(!QFile::exists(path("moved")));
        else
            QCOMPARE(readFile(path("moved/log.txt")), QByteArray("line 1\n"));
        for (const QString &gone : removed)
            QVERIFY2(!QFile::exists(path(gone)), qPrintable(gone));
        QVERIFY(hiddenLeftovers(dir.path()).isEmpty());
    }

    // The removal walks held folders and never follows a folder swapped in
    // for one it copied, so nothing outside the moved folder is touched.
    void removalStaysInsideTheMovedFolder_data()
    {
        QTest::addColumn<bool>("asLink");
        QTest::addColumn<bool>("duringRemoval");
        QTest::newRow("another folder moved in before the removal") << false << false;
        QTest::newRow("another folder moved in during the removal") << false << true;
        QTest::newRow("a link to another folder during the removal") << true << true;
    }
    void removalStaysInsideTheMovedFolder()
    {
        QFETCH(bool, asLink);
        QFETCH(bool, duringRemoval);
        writeFile(path("tree/sub/a.txt"), "a");
        writeFile(path("tree/b.txt"), "b");
        writeFile(path("private/secret.txt"), "another user's");
        const QString sub = path("tree/sub");
        const QString other = path("private");
        const QString aside = path("aside");
        // Puts the real folder aside and gives its name to the other folder, or to a link to it.
        // Everything is captured by value, as the hook keeps the lambda.
        auto swap = [=] {
            QVERIFY(QFile::rename(sub, aside));
            if (asLink)
                QVERIFY(QFile::link(other, sub));
            else
                QVERIFY(QFile::rename(other, sub));
        };
        std::optional<CrossDevice> xdev;
        // During the removal the swap waits for the step at tree/sub; otherwise it runs before the
        // second rename, when the copy is complete and the removal has not begun.
        if (duringRemoval) {
            xdev.emplace();
            onStep(FileOps::Step::removing, "tree/sub", swap);
        } else {
            xdev.emplace(swap);
        }

        const auto result = FileOps::moveNoReplace(path("tree"), path("moved"));
        QVERIFY(!result);
        QVERIFY(result.error().sourceKept);
        QCOMPARE(readFile(path("moved/sub/a.txt")), QByteArray("a"));
        // With a link the file still lies in its own folder; without one that folder itself now
        // bears the name tree/sub, so the file is looked up there.
        QCOMPARE(readFile(asLink ? path("private/secret.txt") : path("tree/sub/secret.txt")), QByteArray("another user's"));
        // The copied folder went aside under another name, and its contents must not be removed
        // there either.
        QCOMPARE(readFile(path("aside/a.txt")), QByteArray("a"));
        // The unchanged file beside the swapped folder was still removed, which is why the copy
        // has to stay and sourceKept is true.
        QVERIFY(!QFile::exists(path("tree/b.txt")));
    }

    // A folder that cannot be read to its end is not taken for complete.
    void folderReadErrorsFailTheWalk_data()
    {
        QTest::addColumn<bool>("whileRemoving");
        QTest::newRow("while copying") << false;
        QTest::newRow("while removing the original") << true;
    }
    void folderReadErrorsFailTheWalk()
    {
        QFETCH(bool, whileRemoving);
        for (int i = 0; i < 10; ++i)
            writeFile(path(QStringLiteral("tree/%1.txt").arg(i)), QByteArray::number(i));
        // Armed from the start to hit the copying walk; otherwise the hook before the second
        // rename arms it, so that the failure falls into the removal.
        auto armed = std::make_shared<bool>(!whileRemoving);
        auto calls = std::make_shared<int>(0);
        // readdir returns null both at the end and on an error, and errno alone tells them apart.
        // Calls count only while armed, and just the fifth fails, so a later walk that takes the
        // copy back can read to its end.
        FileOps::setReadDirFunctionForTesting([armed, calls](DIR *d) -> dirent * {
            if (*armed && ++*calls == 5) {
                errno = EIO;
                return nullptr;
            }
            return ::readdir(d);
        });
        CrossDevice xdev([armed] { *armed = true; });

        const auto result = FileOps::moveNoReplace(path("tree"), path("moved"));
        QVERIFY(!result);
        QCOMPARE(result.error().code, EIO);
        // QDir does not go through the hook, so this count shows what is really there.
        QCOMPARE(QDir(path("tree")).entryList(QDir::Files).size(), 10);
        // The original could not be listed, so nothing of it went: the copy
        // is taken back as well.
        QVERIFY(!result.error().sourceKept);
        QVERIFY(!QFile::exists(path("moved")));
        QVERIFY(hiddenLeftovers(dir.path()).isEmpty());
    }

    // A move across file systems that could only copy, because the original
    // may not be removed from its folder, changes nothing: refused before the
    // copy in a shared sticky folder holding another user's file, and its
    // copy taken back when the removal is refused after the copy. Run by a
    // child that is another user without privileges, as the person is.
    void crossDeviceMoveThatCannotRemoveTheOriginalChangesNothing_data()
    {
        QTest::addColumn<bool>("othersFileInStickyFolder");
        QTest::addColumn<int>("code");
        QTest::newRow("another user's file in a sticky shared folder") << true << int(EPERM);
        QTest::newRow("its folder refuses the removal after the copy") << false << int(EACCES);
    }
    void crossDeviceMoveThatCannotRemoveTheOriginalChangesNothing()
    {
        QFETCH(bool, othersFileInStickyFolder);
        QFETCH(int, code);
        // Changing a file's owner takes root, as does becoming another user in the child.
        if (::geteuid() != 0)
            QSKIP("needs root to give a file to another user");
        constexpr uid_t person = 65533;
        constexpr uid_t other = 65534;
        // The other user must be able to pass through the temporary folder to reach the files
        // below it.
        QCOMPARE(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
        const QString shared = path("shared");
        const QString mine = path("mine");
        QVERIFY(QDir().mkpath(shared) && QDir().mkpath(mine));
        writeFile(shared + "/notes.txt", "their notes");
        const QByteArray folder = QFile::encodeName(shared);
        const QByteArray file = QFile::encodeName(shared + "/notes.txt");
        // In a sticky folder open to everyone, a file may be removed only by its owner, the
        // folder's owner or root, hence EPERM. In the other row the person owns both, and the
        // folder later loses its write permission, hence EACCES.
        if (othersFileInStickyFolder) {
            QCOMPARE(::chmod(folder.constData(), 01777), 0);
            QCOMPARE(::chown(file.constData(), other, other), 0);
        } else {
            QCOMPARE(::chown(folder.constData(), person, person), 0);
            QCOMPARE(::chown(file.constData(), person, person), 0);
        }
        // Readable by everyone, so the copy itself would succeed and only the removal stands in
        // the way.
        QCOMPARE(::chmod(file.constData(), 0644), 0);
        QCOMPARE(::chown(QFile::encodeName(mine).constData(), person, person), 0);

        // Privileges given up cannot be taken back, so a child gives them up and the test process
        // stays root.
        const pid_t pid = ::fork();
        if (pid == 0) {
            // Groups and group id go first: once the user id is no longer root, the process may
            // not change them.
            if (::setgroups(0, nullptr) != 0 || ::setresgid(person, person, person) != 0 ||
                ::setresuid(person, person, person) != 0)
                ::_exit(90);
            bool copied = false;
            if (!othersFileInStickyFolder) {
                // The person's own folder turns read-only once the copy is in place.
                onStep(FileOps::Step::removing, "notes.txt", [&] {
                    // Records that the destination was already in place when the removal began,
                    // which shows that the refusal came after the copy and not before it.
                    copied = QFile::exists(mine + "/notes.txt");
                    ::chmod(folder.constData(), 0555);
                });
            }
            CrossDevice xdev;
            const auto result = FileOps::moveNoReplace(shared + "/notes.txt", mine + "/notes.txt");
            // Exit codes tell the parent what went wrong: 1 the move succeeded, 2 wrong error or
            // sourceKept set, 3 no copy was seen, 90 the change of user failed.
            if (result)
                ::_exit(1);
            if (result.error().code != code || result.error().sourceKept)
                ::_exit(2);
            if (!othersFileInStickyFolder && !copied)
                ::_exit(3);
            ::_exit(0);
        }
        int status = 0;
        QCOMPARE(::waitpid(pid, &status, 0), pid);
        QVERIFY(WIFEXITED(status));
        QCOMPARE(WEXITSTATUS(status), 0);
        // As it was: the original in place, nothing at the destination, no
        // hidden copy beside it.
        QCOMPARE(readFile(shared + "/notes.txt"), QByteArray("their notes"));
        // Hidden entries are included because a forgotten copy would have a dot name.
        QVERIFY(QDir(mine).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
        ::chmod(folder.constData(), 0755);
    }

    // A pipe swapped in after the look neither blocks the copy nor is copied.
    void pipeSwappedInIsRefusedWithoutBlocking()
    {
        writeFile(path("a.txt"), "file");
        const QByteArray fifo = QFile::encodeName(path("a.txt"));
        // The opening step comes after the source was looked at and before it is opened, so the
        // copy expects a regular file and meets a pipe.
        onStep(FileOps::Step::opening, "a.txt", [fifo] {
            ::unlink(fifo.constData());
            QCOMPARE(::mkfifo(fifo.constData(), 0600), 0);
        });
        // Runs on another thread so that a blocked open shows up as a timeout instead of hanging
        // the test.
        auto copy = std::async(std::launch::async, [this] { return FileOps::copyNoFollow(path("a.txt"), path("b.txt")); });
        if (copy.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
            // Opening the write end releases a reader stuck in open. Without it the future's
            // destructor would wait for the copy for ever.
            const int unblock = ::open(fifo.constData(), O_WRONLY); // lets the blocked open return
            ::close(unblock);
            copy.wait();
            QFAIL("the copy blocked on a pipe");
        }
        const auto result = copy.get();
        QVERIFY(!result);
        QCOMPARE(result.error().code, EAGAIN);
        QVERIFY(!QFile::exists(path("b.txt")));
    }

    // A failed copy removes what it made, and nothing it did not make.
    void failedCopyRemovesOnlyWhatItMade_data()
    {
        QTest::addColumn<bool>("sourceVanishes");
        QTest::newRow("source vanishes as a destination appears") << true;
        QTest::newRow("a pipe inside the copied folder") << false;
    }
    void failedCopyRemovesOnlyWhatItMade()
    {
        QFETCH(bool, sourceVanishes);
        const QString destination = path("b");
        if (sourceVanishes) {
            writeFile(path("a"), "source");
            // The source goes and a stranger's file appears at the destination in one step, so the
            // copy fails with a file at its target that it did not make.
            onStep(FileOps::Step::opening, "/a", [this, destination] {
                QFile::remove(path("a"));
                writeFile(destination, "someone else's");
            });
        } else {
            writeFile(path("a/one.txt"), "1");
            QCOMPARE(::mkfifo(QFile::encodeName(path("a/pipe")).constData(), 0600), 0);
        }
        const auto result = FileOps::copyNoFollow(path("a"), destination);
        QVERIFY(!result);
        // A vanished source gives ENOENT; a pipe met inside the folder cannot be copied and gives
        // EOPNOTSUPP. In that second case the destination folder must be gone, along with anything
        // already copied into it.
        QCOMPARE(result.error().code, sourceVanishes ? ENOENT : EOPNOTSUPP);
        if (sourceVanishes)
            QCOMPARE(readFile(destination), QByteArray("someone else's"));
        else
            QVERIFY(!QFileInfo::exists(destination));
    }

    // Holes stay holes when the data is copied.
    void sparseFileStaysSparse_data()
    {
        QTest::addColumn<bool>("move");
        QTest::newRow("copy") << false;
        QTest::newRow("move across file systems") << true;
    }
    void sparseFileStaysSparse()
    {
        QFETCH(bool, move);
        constexpr off_t size = 64 << 20;
        {
            const int fd = ::open(QFile::encodeName(path("sparse")).constData(), O_RDWR | O_CREAT | O_EXCL, 0600);
            QVERIFY(fd >= 0);
            // Extends the empty file to 64 MiB without allocating data. The two short writes then
            // fill only the blocks at 0 and at 32 MiB.
            QCOMPARE(::ftruncate(fd, size), 0);
            QCOMPARE(::pwrite(fd, "head", 4, 0), 4);
            QCOMPARE(::pwrite(fd, "middle", 6, size / 2), 6);
            ::close(fd);
        }
        std::optional<CrossDevice> xdev;
        if (move)
            xdev.emplace();
        QVERIFY(move ? FileOps::moveNoReplace(path("sparse"), path("copy")) : FileOps::copyNoFollow(path("sparse"), path("copy")));
        struct stat st {};
        QCOMPARE(::stat(QFile::encodeName(path("copy")).constData(), &st), 0);
        QCOMPARE(st.st_size, size);
        // st_blocks counts units of 512 bytes. Fully written, 64 MiB would take 131072 of them;
        // the limit of 1 MiB (1 << 20, as the shift binds before the comparison) leaves room for
        // the two pieces of data.
        QVERIFY2(st.st_blocks * 512 < 1 << 20, qPrintable(QString::number(st.st_blocks)));
        QFile copy(path("copy"));
        QVERIFY(copy.open(QIODevice::ReadOnly));
        QCOMPARE(copy.read(4), QByteArray("head"));
        // Starts two bytes before the middle, so the eight bytes read are two zeros from the hole
        // and the six letters. This also shows that the data kept its offset.
        QVERIFY(copy.seek(size / 2 - 2));
        QCOMPARE(copy.read(8), QByteArray("\0\0middle", 8));
    }

    // Across a bind mount the file system is the same but a rename is not
    // possible: the refusing mode fails with EXDEV and copies nothing.
    void refusingModeStopsAtABindMount()
    {
        writeFile(path("a.txt"), "source");
        QVERIFY(QDir().mkpath(path("real")));
        QVERIFY(QDir().mkpath(path("mount")));
        const QString from = path("a.txt");
        const QString real = path("real");
        const QString mounted = path("mount");
        // The body runs in the child, so it uses no test macros and returns numbers: 1 when the
        // refusing mode did not stop cleanly, 2 when the default mode failed to copy across, 77
        // for a skip.
        const int code = inMountNamespace([=] {
            if (::mount(QFile::encodeName(real).constData(), QFile::encodeName(mounted).constData(), nullptr, MS_BIND,
                        nullptr) != 0)
                return 77;
            const auto refused = FileOps::moveNoReplace(from, mounted + "/a.txt", FileOps::AcrossFileSystems::refuse);
            if (refused || refused.error().code != EXDEV || !QFile::exists(from) || QFile::exists(mounted + "/a.txt"))
                return 1;
            return FileOps::moveNoReplace(from, mounted + "/a.txt") ? 0 : 2;
        });
        if (code == 77)
            QSKIP("no user and mount namespaces here; the checked moves' tests cover the mode with a simulated EXDEV");
        QCOMPARE(code, 0);
        // The mount existed only in the child's namespace, so the parent finds the file through
        // the folder that was mounted.
        QCOMPARE(readFile(path("real/a.txt")), QByteArray("source"));
    }

    void refusingModeWithASimulatedCrossing()
    {
        writeFile(path("a.txt"), "source");
        CrossDevice xdev;
        // The first rename reports EXDEV, and in this mode that error must come back to the caller
        // instead of starting a copy.
        const auto moved = FileOps::moveNoReplace(path("a.txt"), path("b.txt"), FileOps::AcrossFileSystems::refuse);
        QVERIFY(!moved);
        QCOMPARE(moved.error().code, EXDEV);
        QCOMPARE(readFile(path("a.txt")), QByteArray("source"));
        QVERIFY(!QFile::exists(path("b.txt")));
    }

    // Everything copied is on disk before its name appears, and the name
    // before the first entry of the original goes.
    void crossDeviceMoveSyncsBeforeRemoving()
    {
        writeFile(path("tree/a.txt"), "a");
        writeFile(path("tree/sub/b.txt"), "b");
        auto events = std::make_shared<QList<QByteArray>>();
        FileOps::setStepHookForTesting([events, base = QFile::encodeName(dir.path())](FileOps::Step s, const QByteArray &p) {
            // Indexed by the number of the step, so the order of these names must match the order
            // of the values in FileOps::Step.
            static const char *names[] = {"opening", "synced", "placing", "removing"};
            // Opening steps are left out; the count and the positions checked below rely on that.
            if (s != FileOps::Step::opening)
                events->append(QByteArray(names[int(s)]) + ' ' + QByteArray(p).replace(base, ""));
        });
        CrossDevice xdev;
        QVERIFY(FileOps::moveNoReplace(path("tree"), path("moved")));
        QCOMPARE(events->size(), 10); // four syncs, placing, a sync, four removals
        const QList<QByteArray> copied = events->mid(0, 4);
        // The order in which a folder lists its entries is not defined, so the four are compared
        // as a set. What must hold is checked next: a file before its folder, and the top folder
        // last.
        QCOMPARE(QSet<QByteArray>(copied.begin(), copied.end()),
                 (QSet<QByteArray>{"synced /tree/a.txt", "synced /tree/sub/b.txt", "synced /tree/sub", "synced /tree"}));
        QVERIFY(copied.indexOf("synced /tree/sub/b.txt") < copied.indexOf("synced /tree/sub"));
        QCOMPARE(copied.last(), QByteArray("synced /tree"));
        QCOMPARE(events->at(4), QByteArray("placing /moved"));
        // Cutting the base path from the destination's folder leaves nothing after the space.
        QCOMPARE(events->at(5), QByteArray("synced ")); // the destination's folder
        QVERIFY(events->at(6).startsWith("removing /tree"));
    }

    // A move that stopped between its copy and the final rename leaves a
    // hidden copy; the next start removes it only where the original is
    // provably whole and no move still runs.
    void interruptedMoveLeftoversAreCleaned_data()
    {
        QTest::addColumn<QString>("situation");
        QTest::addColumn<bool>("removed");
        QTest::newRow("original in place") << "intact" << true;
        QTest::newRow("original replaced meanwhile") << "replaced" << false;
        QTest::newRow("the move still runs") << "running" << false;
        QTest::newRow("no record of the move") << "unrecorded" << false;
    }
    void interruptedMoveLeftoversAreCleaned()
    {
        QFETCH(QString, situation);
        QFETCH(bool, removed);
        test::TempHome home;
        writeFile(path("tree/a.txt"), "a");
        writeFile(path("tree/sub/b.txt"), "b");
        const pid_t child = ::fork();
        if (child == 0) {
            // At this step the hidden copy is complete and the final rename has not happened.
            // _exit runs no destructors, so the child tidies nothing up, and any lock it held ends
            // with it.
            FileOps::setStepHookForTesting([](FileOps::Step s, const QByteArray &) {
                if (s == FileOps::Step::placing)
                    ::_exit(0); // stops as a crash would
            });
            CrossDevice xdev;
            // The child should not get past this call; the exit code 1 after it tells the parent
            // that the placing step was never reached.
            FileOps::moveNoReplace(path("tree"), path("moved"));
            ::_exit(1);
        }
        int status = -1;
        QCOMPARE(::waitpid(child, &status, 0), child);
        // The raw status is zero only for a normal exit with code 0, so a crash of the child fails
        // here as well.
        QCOMPARE(status, 0);
        QCOMPARE(hiddenLeftovers(dir.path()).size(), 1);
        const QString records = AppPaths::dataDir() + "/Moves";
        QCOMPARE(QDir(records).entryList(QDir::Files).size(), 1);
        const QString record = records + '/' + QDir(records).entryList(QDir::Files).first();

        int lock = -1;
        if (situation == "replaced") {
            // The same name now leads to a different folder without sub, so the hidden copy may be
            // the last place holding b.txt and must stay.
            QVERIFY(QDir(path("tree")).removeRecursively());
            writeFile(path("tree/a.txt"), "a new one");
        } else if (situation == "running") {
            // A flock belongs to the open file description, not to the process, so this lock
            // conflicts with one cleanInterruptedMoves tries to take in the same process. It
            // imitates a move that is still running.
            lock = ::open(QFile::encodeName(record).constData(), O_RDONLY);
            QCOMPARE(::flock(lock, LOCK_EX), 0);
        } else if (situation == "unrecorded") {
            // Without the record nothing ties the hidden copy to an original, so it must be left
            // alone.
            QVERIFY(QFile::remove(record));
        }
        const auto cleaned = FileOps::cleanInterruptedMoves();
        // Closed after the cleaning, because closing gives up the lock.
        if (lock >= 0)
            ::close(lock);
        QVERIFY(cleaned);
        QCOMPARE(*cleaned, removed ? 1 : 0);
        QCOMPARE(hiddenLeftovers(dir.path()).isEmpty(), removed);
        // The record must last as long as the copy it describes: gone after a successful cleaning,
        // kept when the cleaning declined. In the unrecorded case the test itself deleted it.
        QCOMPARE(QFile::exists(record), !removed && situation != "unrecorded");
        QVERIFY(QFile::exists(path("tree/a.txt")));
        QVERIFY(!QFile::exists(path("moved")));
    }

    void refusedWhereNoReplaceIsUnsupported()
    {
        writeFile(path("a.txt"), "source");
        // renameat2 answers EINVAL where a file system does not support the flag. The move must
        // pass that on and not fall back to a rename that could overwrite.
        FileOps::setRenameFunctionForTesting([](const char *, const char *, unsigned) {
            errno = EINVAL;
            return -1;
        });
        const auto moved = FileOps::moveNoReplace(path("a.txt"), path("b.txt"));
        QVERIFY(!moved);
        QCOMPARE(moved.error().code, EINVAL);
        QVERIFY(QFile::exists(path("a.txt")));
        QVERIFY(!QFile::exists(path("b.txt")));
    }

    void symlinkIsCopiedAsALink()
    {
        writeFile(path("target.txt"), "the target");
        QVERIFY(QFile::link(path("target.txt"), path("link")));
        QVERIFY(FileOps::copyNoFollow(path("link"), path("copy")));
        QVERIFY(isLink(path("copy")));
        // The copy carries the same target text, so it points at the original file and not at a
        // copy of it.
        QCOMPARE(QFile::symLinkTarget(path("copy")), path("target.txt"));

        CrossDevice xdev;
        QVERIFY(FileOps::moveNoReplace(path("link"), path("moved-link")));
        QVERIFY(isLink(path("moved-link")));
        // Moving a link removes the link alone; following it here would have cost the target.
        QCOMPARE(readFile(path("target.txt")), QByteArray("the target"));
    }

    void copyRefusesAnExistingDestination()
    {
        writeFile(path("a"), "new");
        writeFile(path("b"), "old");
        const auto copied = FileOps::copyNoFollow(path("a"), path("b"));
        QVERIFY(!copied);
        QCOMPARE(copied.error().code, EEXIST);
        QCOMPARE(readFile(path("b")), QByteArray("old"));
    }

    void copyOfAnEmptyFile()
    {
        writeFile(path("empty"), QByteArray());
        // With no data to copy the destination must still be created, with size 0.
        QVERIFY(FileOps::copyNoFollow(path("empty"), path("empty-copy")));
        QCOMPARE(QFileInfo(path("empty-copy")).size(), 0);
    }

    void identityFollowsTheFileNotTheName()
    {
        writeFile(path("one"), "12345");
        const auto before = FileOps::captureIdentity(path("one"));
        QVERIFY(before);
        QVERIFY(before->isRegularFile());
        QCOMPARE(before->size, 5);
        QVERIFY(before->filesystemId != 0);
        // A rename within one file system keeps the inode and birth time, so the identity taken
        // before must match the one found under the new name.
        QVERIFY(FileOps::moveNoReplace(path("one"), path("two")));
        const auto after = FileOps::captureIdentity(path("two"));
        QCOMPARE(after->inode, before->inode);
        QCOMPARE(after->filesystemId, before->filesystemId);
        QCOMPARE(after->birthTimeNs, before->birthTimeNs);

        QVERIFY(QFile::link(path("two"), path("link")));
        const auto link = FileOps::captureIdentity(path("link"));
        QVERIFY(link->isSymlink());
        // The identity is that of the link itself, which has an inode of its own on the same file
        // system.
        QVERIFY(link->inode != before->inode);
        QCOMPARE(link->filesystemId, before->filesystemId);

        QCOMPARE(FileOps::captureIdentity(path("missing")).error().code, ENOENT);
    }
};

// Creates a QCoreApplication and no GUI, so the tests run without a display. The moc file included
// below is needed because a class with Q_OBJECT is declared in this source file.
QTEST_GUILESS_MAIN(TestFileOps)
#include "tst_fileops.moc"
