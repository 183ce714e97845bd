/*
 * Checks Volumes and MountLanding against mount tables written out as text, so most results don't
 * depend on what this machine has mounted. Each table goes through parseMountInfo, and the entries
 * it returns are then asked which mount holds a path, whether a file system is a network one and
 * which folders a mount shows. One test reads its table from disk instead, with three settings
 * pointed into a temporary folder. Those settings outlast the test, so it clears them before the
 * last test asks for the default roots.
 */
#include "platform/MountLanding.h"
#include "platform/Volumes.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace quimo;

class TestVolumes : public QObject
{
    Q_OBJECT
private slots:
    void parsesMountInfo()
    {
        // The lines carry one, two and no optional fields before the lone dash, so the type and
        // source can only be found from the dash, not by counting fields. The garbage line and the
        // empty one must be dropped without losing the line after them: five lines in, three
        // entries out.
        const QByteArray text =
            "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
            "40 22 8:17 / /media/me/My\\040Drive rw,nosuid master:3 shared:9 - vfat /dev/sdb1 rw,fmask=0022\n"
            "garbage line without separator\n"
            "41 22 0:50 / /mnt/share rw - cifs //server/share rw\n"
            "\n";
        const auto entries = Volumes::parseMountInfo(text);
        // A failed comparison leaves the function, so the indexes below stay within the list.
        QCOMPARE(entries.size(), size_t(3));
        QCOMPARE(entries[1].mountPoint, QStringLiteral("/media/me/My Drive"));
        QCOMPARE(entries[1].fsType, QStringLiteral("vfat"));
        QCOMPARE(entries[1].source, QStringLiteral("/dev/sdb1"));
        QCOMPARE(entries[1].majorMinor, QStringLiteral("8:17"));
        QCOMPARE(entries[2].source, QStringLiteral("//server/share"));
        QVERIFY(Volumes::isNetworkFileSystem(entries[2].fsType));
    }

    // The folders a mount's own file system shows, read from the table's
    // line: an overlay's layers with the table's escapes and the overlay's
    // own, a source folder of a FUSE program; none for a drive, another
    // machine or a file system of its own.
    void foldersShownByAMount_data()
    {
        QTest::addColumn<QByteArray>("line");
        // The order counts: folders are expected as the options name them, from left to right.
        QTest::addColumn<QStringList>("folders");
        QTest::addRow("overlay layers")
            << QByteArray("90 22 0:48 / /home/me/Documents/o rw - overlay overlay rw,lowerdir=/home/me/Private:/etc,"
                          "upperdir=/home/me/up,workdir=/home/me/work,uuid=on")
            << QStringList{"/home/me/Private", "/etc", "/home/me/up", "/home/me/work"};
        // Two rounds of unescaping: the table's octal codes turn the first layer into "/tmp/a
        // b\:c\,d", then the overlay's backslashes go and leave "/tmp/a b:c,d". Only the bare
        // colon before /etc parts two layers.
        QTest::addRow("escaped space, colon and comma")
            << QByteArray("90 22 0:48 / /o rw - overlay ov rw,lowerdir=/tmp/a\\040b\\134:c\\134\\054d:/etc,xino=off")
            << QStringList{"/tmp/a b:c,d", "/etc"};
        // The double colon sets off a data-only layer and must not yield an empty folder between
        // /l1 and /d1.
        QTest::addRow("data-only layers and single layer options")
            << QByteArray("90 22 0:48 / /o ro - overlay ov ro,lowerdir=/l1::/d1,lowerdir+=/l2,datadir+=/d2")
            << QStringList{"/l1", "/d1", "/l2", "/d2"};
        QTest::addRow("fuse source folder") << QByteArray("91 22 0:49 / /home/me/Documents/b rw - fuse /etc rw,user_id=0")
                                            << QStringList{"/etc"};
        // The folder is still named though it isn't there: the answer comes from the line, not
        // from a look at the disk.
        QTest::addRow("fuse source gone") << QByteArray("91 22 0:49 / /o rw - fuse.bindfs /quimo-no-such-folder rw")
                                          << QStringList{"/quimo-no-such-folder"};
        QTest::addRow("drive") << QByteArray("40 22 8:17 / /media/me/USB rw - vfat /dev/sdb1 rw") << QStringList{};
        QTest::addRow("another machine by ssh")
            << QByteArray("92 22 0:50 / /home/me/Documents/s rw - fuse.sshfs me@host:/srv rw") << QStringList{};
        QTest::addRow("another machine by nfs") << QByteArray("93 22 0:51 / /mnt/n rw - nfs4 host:/export rw") << QStringList{};
        QTest::addRow("file system of its own") << QByteArray("94 22 0:52 / /mnt/t rw - tmpfs tmpfs rw") << QStringList{};
    }

    void foldersShownByAMount()
    {
        QFETCH(QByteArray, line);
        QFETCH(QStringList, folders);
        const auto entries = Volumes::parseMountInfo(line);
        QCOMPARE(entries.size(), size_t(1));
        QCOMPARE(MountLanding::foldersShownBy(entries.front()), folders);
    }

    void mountContainingPicksTheDeepestAndLatest()
    {
        // Entries 2 and 3 share a mount point, and the later mount covers the earlier, so sdc1 is
        // expected over sdb1.
        const auto entries = Volumes::parseMountInfo(
            "1 0 8:1 / / rw - ext4 /dev/sda1 rw\n"
            "2 1 8:2 / /media/me/A rw - ext4 /dev/sdb1 rw\n"
            "3 1 8:3 / /media/me/A rw - ext4 /dev/sdc1 rw\n"
            "4 1 8:4 / /media/me/AB rw - ext4 /dev/sdd1 rw\n");
        QCOMPARE(Volumes::mountContaining(QStringLiteral("/media/me/A/x"), entries)->source, QStringLiteral("/dev/sdc1"));
        // "/media/me/ABC" begins with the text "/media/me/AB" but doesn't lie beneath it. Matching
        // must stop at whole path components, which leaves the root mount.
        QCOMPARE(Volumes::mountContaining(QStringLiteral("/media/me/ABC"), entries)->source, QStringLiteral("/dev/sda1"));
        QCOMPARE(Volumes::mountContaining(QStringLiteral("/etc"), entries)->mountPoint, QStringLiteral("/"));
    }

    void readsTheInjectedFileAndUuidLinks()
    {
        QTemporaryDir dir;
        const QString root = dir.path();
        QDir().mkpath(root + "/dev");
        QDir().mkpath(root + "/by-uuid");
        // Opening for writing creates the empty file that the link below points to.
        QFile(root + "/dev/sdb1").open(QIODevice::WriteOnly);
        // The link is relative and resolves from by-uuid to the same path that the table names as
        // its source; that match is what ties the UUID to the entry.
        QVERIFY(QFile::link("../dev/sdb1", root + "/by-uuid/ABCD-1234"));
        QFile info(root + "/mountinfo");
        QVERIFY(info.open(QIODevice::WriteOnly));
        // One arg() fills both places marked %1.
        info.write(QStringLiteral("40 22 8:17 / %1/media/USB rw - vfat %1/dev/sdb1 rw\n").arg(root).toUtf8());
        // Closing flushes the line to disk before readMountInfo opens the file.
        info.close();

        Volumes::setMountInfoPathForTesting(info.fileName());
        Volumes::setByUuidDirForTesting(root + "/by-uuid");
        Volumes::setRemovableMediaRootsForTesting({root + "/media"});
        const auto entries = Volumes::readMountInfo();
        QVERIFY(entries);
        QCOMPARE(entries->size(), size_t(1));
        QCOMPARE(Volumes::uuidOf(entries->front(), Volumes::uuidsByDevice()), std::optional(QStringLiteral("ABCD-1234")));
        QCOMPARE(Volumes::removableRootOf(root + "/media/USB/a"), root + "/media");
        // A root doesn't count as lying under itself; only what is inside it does.
        QVERIFY(Volumes::removableRootOf(root + "/media").isEmpty());
        QVERIFY(Volumes::isUnderRemovableRoot(root + "/media/USB"));

        Volumes::setMountInfoPathForTesting(root + "/missing");
        // A table that can't be opened gives no value, which callers can tell from a table without
        // entries.
        QVERIFY(!Volumes::readMountInfo());
        Volumes::setMountInfoPathForTesting({});
        Volumes::setByUuidDirForTesting({});
        Volumes::setRemovableMediaRootsForTesting({});
    }

    void defaultRootsNameTheUser()
    {
        const QStringList roots = Volumes::removableMediaRoots();
        QCOMPARE(roots.last(), QStringLiteral("/mnt"));
        // Either /mnt stands alone, or a folder below /media/ comes before it.
        QVERIFY(roots.size() == 1 || roots.first().startsWith(QLatin1String("/media/")));
    }
};

QTEST_GUILESS_MAIN(TestVolumes)
#include "tst_volumes.moc"
