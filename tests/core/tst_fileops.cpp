#include "core/FileOps.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <fcntl.h>
#include <unistd.h>

using namespace quimo;

namespace {

void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

int realRename(const char *from, const char *to, unsigned flags)
{
    return int(::syscall(SYS_renameat2, AT_FDCWD, from, AT_FDCWD, to, flags));
}

bool isLink(const QString &path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISLNK(st.st_mode);
}

QStringList hiddenLeftovers(const QString &dir)
{
    return QDir(dir).entryList({QStringLiteral(".quimo-move-*")}, QDir::AllEntries | QDir::Hidden | QDir::System);
}

// Makes the first rename look like it crossed file systems; later renames are
// real unless `beforeSecond` says otherwise.
struct CrossDevice {
    std::function<void()> beforeSecond;
    CrossDevice(std::function<void()> hook = {}) : beforeSecond(std::move(hook))
    {
        auto calls = std::make_shared<int>(0);
        auto before = beforeSecond;
        FileOps::setRenameFunctionForTesting([calls, before](const char *from, const char *to, unsigned flags) {
            if ((*calls)++ == 0) {
                errno = EXDEV;
                return -1;
            }
            if (before)
                before();
            return realRename(from, to, flags);
        });
    }
    ~CrossDevice() { FileOps::setRenameFunctionForTesting(nullptr); }
};

} // namespace

class TestFileOps : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;
    QString path(const QString &name) const { return dir.path() + QLatin1Char('/') + name; }

private slots:
    void init() { QVERIFY(dir.isValid()); }
    void cleanup()
    {
        FileOps::setRenameFunctionForTesting(nullptr);
        QDir(dir.path()).removeRecursively();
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
        std::optional<CrossDevice> xdev;
        if (crossDevice)
            xdev.emplace();
        const auto moved = FileOps::moveNoReplace(path("a.txt"), path("b.txt"));
        QVERIFY(!moved);
        QCOMPARE(moved.error().code, EEXIST);
        QCOMPARE(readFile(path("a.txt")), QByteArray("source"));
        QCOMPARE(readFile(path("b.txt")), QByteArray("precious"));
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
            xdev.emplace(createDestination);
        } else {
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
        QByteArray big(3 * 1024 * 1024 + 17, '\0');
        for (int i = 0; i < big.size(); ++i)
            big[i] = char(i * 31);
        writeFile(path("in/report.pdf"), big);
        QFile::setPermissions(path("in/report.pdf"), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        const QByteArray src = QFile::encodeName(path("in/report.pdf"));
        const bool hasXattr = ::setxattr(src.constData(), "user.xdg.origin.url", "https://example.org/r", 21, 0) == 0;
        const timespec old[2] = {{1000000000, 0}, {1000000000, 123456789}};
        ::utimensat(AT_FDCWD, src.constData(), old, AT_SYMLINK_NOFOLLOW);

        CrossDevice xdev;
        QVERIFY(FileOps::moveNoReplace(path("in/report.pdf"), path("out.pdf")));
        QVERIFY(!QFile::exists(path("in/report.pdf")));
        QCOMPARE(readFile(path("out.pdf")), big);
        QVERIFY(hiddenLeftovers(dir.path()).isEmpty());
        const auto id = FileOps::captureIdentity(path("out.pdf"));
        QVERIFY(id);
        QCOMPARE(id->modificationTimeNs, 1000000000LL * 1000000000LL + 123456789LL);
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
        QVERIFY(QFile::link(QStringLiteral("sub/b.txt"), path("tree/link")));
        CrossDevice xdev;
        QVERIFY(FileOps::moveNoReplace(path("tree"), path("moved")));
        QVERIFY(!QFile::exists(path("tree")));
        QCOMPARE(readFile(path("moved/a.txt")), QByteArray("a"));
        QCOMPARE(readFile(path("moved/sub/b.txt")), QByteArray("b"));
        QVERIFY(isLink(path("moved/link")));
    }

    void refusedWhereNoReplaceIsUnsupported()
    {
        writeFile(path("a.txt"), "source");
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
        QCOMPARE(QFile::symLinkTarget(path("copy")), path("target.txt"));

        CrossDevice xdev;
        QVERIFY(FileOps::moveNoReplace(path("link"), path("moved-link")));
        QVERIFY(isLink(path("moved-link")));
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
        QVERIFY(FileOps::moveNoReplace(path("one"), path("two")));
        const auto after = FileOps::captureIdentity(path("two"));
        QCOMPARE(after->inode, before->inode);
        QCOMPARE(after->filesystemId, before->filesystemId);
        QCOMPARE(after->birthTimeNs, before->birthTimeNs);

        QVERIFY(QFile::link(path("two"), path("link")));
        const auto link = FileOps::captureIdentity(path("link"));
        QVERIFY(link->isSymlink());
        QVERIFY(link->inode != before->inode);
        QCOMPARE(link->filesystemId, before->filesystemId);

        QCOMPARE(FileOps::captureIdentity(path("missing")).error().code, ENOENT);
    }
};

QTEST_GUILESS_MAIN(TestFileOps)
#include "tst_fileops.moc"
