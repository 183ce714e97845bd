/*
 * Tests how connected drives are found and published, how standard folders and drives are probed
 * for access, and how saved folder references behave after a rename, a replacement or a change of
 * key format. A temporary home and a fake mount table replace the real ones. The service, the
 * policy registries and BookmarkManager's counters are static and outlive a test, so tests clear
 * them or compare with a value read beforehand. Refreshes finish asynchronously and are waited for
 * through the refreshed signal.
 */
#include "FilesFixture.h"

#include "files/BookmarkManager.h"
#include "files/FileAccessService.h"

#include <QSignalSpy>

using namespace quimo;
using namespace quimo::test;
using Volume = FileAccessPolicy::Volume;
using Result = FileAccessService::LocationResult;

class TestService : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<TempHome> m_home;
    std::unique_ptr<FakeDrives> m_drives;
    QString h;

    QString media(const QString &name) const { return m_drives->mediaRoot() + '/' + name; }

private slots:
    void init()
    {
        m_home = std::make_unique<TempHome>();
        h = m_home->home();
        m_drives = std::make_unique<FakeDrives>(m_home->path() + "/drives");
        // Both registries are process-wide; drives published by an earlier test would otherwise
        // still be listed.
        FileAccessPolicy::registry().replace({});
        FileAccessPolicy::identityRegistry().replace({});
    }
    void cleanup()
    {
        // The drives were set up in a folder below the temporary home, so they go first.
        m_drives.reset();
        m_home.reset();
    }

    // ---- volumes -----------------------------------------------------------------

    void discoversConnectedDrives()
    {
        // Each entry is name, device, file system and UUID. The loop image, the network share and
        // the memory file system are dropped, and so is /srv/elsewhere, which lies outside the
        // media root.
        m_drives->setMounts({
            {"Zeta", "sdc1", "exfat", "EEEE-0001"},
            {"Alpha", "sdb1", "ext4", "1111-aaaa"},
            {"NoUuid", "sdd1", "ntfs3", ""},
            {"Image", "/dev/loop3", "iso9660", ""},
            {"Share", "//server/share", "cifs", ""},
            {"Ram", "tmpfs", "tmpfs", ""},
            {"My Time Machine", "sde1", "hfsplus", "TM-1"},
            {"Backup", "sdf1", "ext4", "BK-1"},
            {"/srv/elsewhere", "sdg1", "ext4", "OUT-1"},
        });
        // Gives Backup the folder that a Time Machine disk carries; otherwise it looks like Alpha,
        // an ext4 drive with a UUID.
        touch(media("Backup") + "/Backups.backupdb/x");
        const auto drives = FileAccessService::discoverVolumes();
        // Sorted by path, not in mount order: Zeta is mounted first and comes last. An empty UUID
        // becomes nullopt.
        const std::vector<Volume> expected = {
            {media("Alpha"), QStringLiteral("1111-aaaa")},
            {media("NoUuid"), std::nullopt},
            {media("Zeta"), QStringLiteral("EEEE-0001")},
        };
        QCOMPARE(drives, expected);

        // Every removable drive with a UUID, backups included.
        const auto identities = FileAccessService::discoverExclusionVolumes();
        const std::vector<Volume> withIds = {
            {media("Alpha"), QStringLiteral("1111-aaaa")},
            {media("Backup"), QStringLiteral("BK-1")},
            {media("My Time Machine"), QStringLiteral("TM-1")},
            {media("Zeta"), QStringLiteral("EEEE-0001")},
        };
        QCOMPARE(identities, withIds);
    }

    void unreadableMountTableGivesNothing()
    {
        Volumes::setMountInfoPathForTesting(m_home->path() + "/missing");
        QVERIFY(FileAccessService::discoverVolumes().empty());
        QVERIFY(FileAccessService::discoverExclusionVolumes().empty());
    }

    void refreshPublishesTheNewestAndCallsBackOnChange()
    {
        m_drives->setMounts({{"USB", "sdb1", "vfat", "AB-1"}});
        FileAccessService &service = FileAccessService::shared();
        int changes = 0;
        QSignalSpy refreshed(&service, &FileAccessService::refreshed);
        // The first start also triggers a refresh. The list goes from empty to one drive, which is
        // a change, so the callback runs.
        service.start([&] { ++changes; });
        QVERIFY(service.isStarted());
        QTRY_COMPARE(refreshed.size(), 1);
        QCOMPARE(changes, 1);
        QCOMPARE(FileAccessPolicy::registry().volumes(), (std::vector<Volume>{{media("USB"), QStringLiteral("AB-1")}}));

        // Same lists again: no callback.
        service.refresh();
        QTRY_COMPARE(refreshed.size(), 2);
        QCOMPARE(changes, 1);

        // Two refreshes in a row: only the newest publishes.
        const quint64 before = service.refreshGeneration();
        m_drives->setMounts({});
        service.refresh();
        service.refresh();
        QTRY_COMPARE(refreshed.size(), 3);
        // QTRY_COMPARE returns as soon as the count is 3, so the extra wait gives a late fourth
        // signal time to show up.
        QTest::qWait(50);
        QCOMPARE(refreshed.size(), 3);
        // The pair of calls counts as one generation, one signal and one callback.
        QCOMPARE(service.refreshGeneration(), before + 1);
        QCOMPARE(changes, 2);
        QVERIFY(FileAccessPolicy::registry().volumes().empty());

        // A second start swaps the callback only.
        int other = 0;
        // No refresh follows from this call: the count stays at 3 until the explicit one below,
        // whose change then reaches the new callback alone.
        service.start([&] { ++other; });
        QTest::qWait(50);
        QCOMPARE(refreshed.size(), 3);
        m_drives->setMounts({{"USB", "sdb1", "vfat", "AB-1"}});
        service.refresh();
        QTRY_COMPARE(refreshed.size(), 4);
        QCOMPARE(other, 1);
        QCOMPARE(changes, 2);
    }

    // ---- availability check --------------------------------------------------------

    void evaluateLocations_data()
    {
        QTest::addColumn<QStringList>("blocked");   // location names probed as blocked
        QTest::addColumn<QStringList>("missing");
        QTest::addColumn<int>("available");
        QTest::addColumn<QStringList>("unavailableFolders");
        QTest::addColumn<QStringList>("unavailableDrives");
        QTest::addColumn<QString>("message");
        // Four locations are probed: Desktop, Documents, Downloads and the USB drive. The
        // available count takes in folders and drives, so one blocked drive leaves 3, yet the
        // message still says ready because it goes by the folders.
        QTest::newRow("all ready, one drive blocked") << QStringList{"USB"} << QStringList{} << 3 << QStringList{}
                                                      << QStringList{"USB"} << "Your folders are ready.";
        // Missing differs from blocked: the folder isn't counted as available, but it isn't
        // reported as needing access either.
        QTest::newRow("no desktop") << QStringList{} << QStringList{"Desktop"} << 3 << QStringList{} << QStringList{}
                                    << "Your folders are ready.";
        QTest::newRow("nothing at all") << QStringList{} << QStringList{"Desktop", "Documents", "Downloads", "USB"} << 0
                                        << QStringList{} << QStringList{}
                                        << "No accessible folders yet. Open Settings or choose specific folders.";
        QTest::newRow("two folders blocked")
            << QStringList{"Desktop", "Downloads"} << QStringList{} << 2 << QStringList{"Desktop", "Downloads"}
            << QStringList{} << "Desktop, Downloads still need access. Give your user permission to read them, then try again.";
    }
    void evaluateLocations()
    {
        QFETCH(QStringList, blocked);
        QFETCH(QStringList, missing);
        QFETCH(int, available);
        QFETCH(QStringList, unavailableFolders);
        QFETCH(QStringList, unavailableDrives);
        QFETCH(QString, message);
        const std::vector<Volume> volumes{{media("USB"), QStringLiteral("AB-1")}};
        QStringList probed;
        // The stub answers by the last part of the path and touches no disk, so the folders
        // needn't exist. A name in neither list is readable.
        const auto check = FileAccessService::evaluateLocations(h, volumes, {}, [&](const QString &path) {
            probed << path;
            const QString name = QFileInfo(path).fileName();
            return blocked.contains(name) ? Result::Blocked : missing.contains(name) ? Result::Missing : Result::Readable;
        });
        QCOMPARE(probed.size(), 4);
        QCOMPARE(check.available, available);
        QCOMPARE(check.unavailableFolders, unavailableFolders);
        QCOMPARE(check.unavailable, int(unavailableFolders.size()));
        QCOMPARE(check.unavailableDrives, unavailableDrives);
        QCOMPARE(check.message(), message);
    }

    void excludedLocationIsNotProbed()
    {
        QStringList probed;
        // The exclusion applies before the probe, not to its results, so the callback never sees
        // Documents. With no volumes passed, two of the three standard folders remain.
        FileAccessService::evaluateLocations(h, {}, {{h + "/Documents", std::nullopt, std::nullopt}},
                                             [&](const QString &path) {
                                                 probed << path;
                                                 return Result::Readable;
                                             });
        QCOMPARE(probed, (QStringList{h + "/Desktop", h + "/Downloads"}));
    }

    void realProbe()
    {
        mkdirs(h + "/Documents");
        QCOMPARE(FileAccessService::probeLocation(h + "/Documents"), Result::Readable);
        QCOMPARE(FileAccessService::probeLocation(h + "/Nothing"), Result::Missing);
        QVERIFY(!FileAccessService::openFullDiskAccess());
    }

    // ---- folder references -----------------------------------------------------------

    void bookmarks()
    {
        mkdirs(h + "/Work");
        QFile::link(h + "/Work", h + "/WorkLink");
        BookmarkManager::saveBookmark(h + "/WorkLink");
        const QString key = BookmarkManager::hashedKey("~/Work");
        // The folder was saved through a link but is keyed by its target: hashedKey expands the
        // tilde and follows links, so ~/Work and the link share one entry.
        QCOMPARE(BookmarkManager::hashedKey(h + "/WorkLink"), key);
        QVERIFY(key.startsWith("bookmark:") && key.size() == 9 + 64);
        QVERIFY(UserDefaults::standard().contains(key));
        QVERIFY(ApprovedPath::anchor("~/Work", UserDefaults::standard()));

        // Dropping access here makes the next resolve start it anew. The counters are running
        // totals, so the checks compare differences.
        BookmarkManager::releaseAllBookmarks();
        const int starts = BookmarkManager::accessStartCount();
        QCOMPARE(BookmarkManager::resolveBookmark("~/Work"), std::optional(h + "/Work"));
        QCOMPARE(BookmarkManager::resolveBookmark("~/Work"), std::optional(h + "/Work"));
        // Two resolves make one start, as the second finds the folder already active.
        QCOMPARE(BookmarkManager::accessStartCount(), starts + 1);
        const int stops = BookmarkManager::accessStopCount();
        BookmarkManager::releaseAllBookmarks();
        QCOMPARE(BookmarkManager::accessStopCount(), stops + 1);
        QVERIFY(BookmarkManager::activatedPaths().isEmpty());
        // Releasing ended the access but kept the saved entry, so it can be resolved again.
        BookmarkManager::resolveAllBookmarks();
        QCOMPARE(BookmarkManager::activatedPaths(), QStringList{h + "/Work"});
        QCOMPARE(BookmarkManager::accessStartCount(), starts + 2);
        BookmarkManager::releaseAllBookmarks();
    }

    void staleBookmarkIsRefreshedUnderItsNewKey()
    {
        mkdirs(h + "/Work");
        BookmarkManager::saveBookmark("~/Work");
        const QString oldKey = BookmarkManager::hashedKey("~/Work");
        QVERIFY(QDir(h).rename("Work", "Renamed"));
        // The reference follows the folder itself, so the old name now resolves to the new path.
        // The lookup also writes a fresh entry under the new path's key and keeps the old one.
        QCOMPARE(BookmarkManager::resolveBookmark("~/Work"), std::optional(h + "/Renamed"));
        const QString newKey = BookmarkManager::hashedKey("~/Renamed");
        QVERIFY(UserDefaults::standard().contains(oldKey));
        const auto fresh = BookmarkManager::resolveData(UserDefaults::standard().dataValue(newKey));
        QVERIFY(fresh && !fresh->stale);
        QCOMPARE(fresh->path, h + "/Renamed");
        BookmarkManager::releaseAllBookmarks();
    }

    void replacedOrDeletedFolderDoesNotResolve()
    {
        mkdirs(h + "/Work");
        BookmarkManager::saveBookmark("~/Work");
        const QString key = BookmarkManager::hashedKey("~/Work");
        QVERIFY(QDir(h + "/Work").removeRecursively());
        mkdirs(h + "/Work"); // another folder of the same name
        // The path matches, but the folder is not the one that was saved, so a reference can't
        // pass to another folder by name alone.
        QVERIFY(!BookmarkManager::resolveBookmark("~/Work"));
        QVERIFY(QDir(h + "/Work").removeRecursively());
        QVERIFY(!BookmarkManager::resolveBookmark("~/Work"));
        // A failed resolve leaves the entry in place; removeBookmark deletes it, and does so even
        // with the folder gone.
        QVERIFY(UserDefaults::standard().contains(key));
        BookmarkManager::removeBookmark("~/Work");
        QVERIFY(!UserDefaults::standard().contains(key));
    }

    void migration()
    {
        UserDefaults &d = UserDefaults::standard();
        mkdirs(h + "/Work");
        mkdirs(h + "/Other");
        const QByteArray work = *BookmarkManager::makeBookmark(h + "/Work");
        const QByteArray other = *BookmarkManager::makeBookmark(h + "/Other");
        d.setValue("bookmark:" + h + "/Work", work);
        const QString current = BookmarkManager::hashedKey(h + "/Other");
        d.setValue(current, other);
        // Cuts off the nine characters of the prefix and upper-cases the digits. Hashed keys use
        // lower case, so this one merely resembles a hash and must not be taken for one.
        const QString upper = "bookmark:" + current.mid(9).toUpper();
        d.setValue(upper, other);

        BookmarkManager::migrateToHashedKeys();
        QVERIFY(!d.contains("bookmark:" + h + "/Work"));
        QCOMPARE(d.dataValue(BookmarkManager::hashedKey(h + "/Work")), work);
        // A key already in hashed form stays as it is; hashing it again would put the entry where
        // a lookup of ~/Other doesn't find it.
        QCOMPARE(d.dataValue(current), other);
        // Upper-case digits are a plain path: moved to the hash of that text.
        QVERIFY(!d.contains(upper));
        QVERIFY(d.contains(BookmarkManager::hashedKey(current.mid(9).toUpper())));
    }
};

QTEST_MAIN(TestService)
#include "tst_service.moc"
