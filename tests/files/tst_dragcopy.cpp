// Drag-copy sources (capture, settling, replacement, export checks), the
// forbidden export roots, footprints and the drag-copy cache.

#include "SafekeepingFixture.h"

#include "support/ScopedMounts.h"

#include "core/AppPaths.h"
#include "files/DragCopyCache.h"
#include "files/DragCopyExport.h"
#include "files/DragCopyFootprint.h"
#include "files/DragCopySource.h"
#include "files/FileAccessPolicy.h"
#include "files/VaultManager.h"

#include <fcntl.h>
#include <linux/fiemap.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

using namespace quimo;
using namespace quimo::test;
using namespace quimo::test::safekeeping;
using namespace std::chrono_literals;

namespace {

// Runs an event loop until the task is done, so timers and queued continuations still get their
// turn while the test waits here.
template <typename T>
T await(QCoro::Task<T> &&task)
{
    return QCoro::waitFor(std::move(task));
}

const DragCopyError kUnavailable = DragCopyError::fileUnavailable();
const DragCopyError kChanging = DragCopyError::stillChanging();

// One byte by default, which is enough to change both the size and the modification time.
void append(const QString &path, const QByteArray &bytes = "+")
{
    QFile f(path);
    f.open(QIODevice::Append);
    f.write(bytes);
}

// False where the file system keeps no user attributes.
bool setAttribute(const QString &path, const char *name, const QByteArray &value)
{
    // Flags of 0 create the attribute or replace an existing one.
    return ::setxattr(QFile::encodeName(path).constData(), name, value.constData(), size_t(value.size()), 0) == 0;
}

// Sets access and modification time to a whole second in the past. A symbolic link is aged itself
// and not its target, which the sweep test needs for its link named like an entry.
void ageBy(const QString &path, qint64 seconds)
{
    struct timespec times[2];
    times[0].tv_sec = times[1].tv_sec = ::time(nullptr) - seconds;
    times[0].tv_nsec = times[1].tv_nsec = 0;
    ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW);
}

// Whether every byte of the file lies in blocks it shares with another file.
bool sharesAllItsBlocks(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    constexpr unsigned count = 64;
    // The kernel writes the extent records directly behind the header, so one buffer holds both.
    // The zeroed bytes also set the start offset to 0, which together with the largest length
    // covers the whole file.
    std::vector<char> buffer(sizeof(fiemap) + count * sizeof(fiemap_extent));
    auto *map = reinterpret_cast<fiemap *>(buffer.data());
    map->fm_length = FIEMAP_MAX_OFFSET;
    // Flushes the file first; data still waiting to be written has no final blocks to report on.
    map->fm_flags = FIEMAP_FLAG_SYNC;
    map->fm_extent_count = count;
    const bool read = ::ioctl(fd, FS_IOC_FIEMAP, map) == 0;
    ::close(fd);
    // Without this check a file with no mapped extents would pass the loop below untested and
    // count as shared.
    if (!read || map->fm_mapped_extents == 0)
        return false;
    // One extent of its own is enough for a no: a partly shared file still costs extra space.
    for (unsigned i = 0; i < map->fm_mapped_extents; ++i)
        if (!(map->fm_extents[i].fe_flags & FIEMAP_EXTENT_SHARED))
            return false;
    return true;
}

// Masks off the file type and keeps the permission bits together with the set-id and sticky bits,
// so a folder compares as 0700. Looks at a link itself instead of following it.
unsigned modeOf(const QString &path)
{
    struct stat st {};
    ::lstat(QFile::encodeName(path).constData(), &st);
    return st.st_mode & 07777;
}

} // namespace

// Tests a drag copy from the opened source through settling to the staged entry in the cache. Each
// test has its own home, and the roots and forbidden lists built in init are handed to every
// capture.
class TestDragCopy : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<TempHome> m_home;
    QString h;
    // Folders a source may come from, as absolute paths; approve gets the same two in tilde form.
    QStringList roots;
    QStringList forbidden;

    // For tests in which the capture has to succeed. A failure aborts the whole run with its
    // description, since the callers use the result without a check; tests of refusals call
    // DragCopySource::capture themselves.
    std::shared_ptr<DragCopySource> capture(const QString &path, bool allowEmpty = false)
    {
        auto source = DragCopySource::capture(path, roots, forbidden, allowEmpty);
        if (!source)
            qFatal("capture failed: %s", qPrintable(source.error().description()));
        return *source;
    }

    // Lists hidden and system entries too, so a half-made folder left behind by a failed staging
    // would not go unnoticed.
    QStringList entries(const std::shared_ptr<DragCopyCache> &cache)
    {
        return QDir(cache->root()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    }

    // Set once for the whole run. Where it stays false, the block sharing test is skipped and the
    // others still run.
    bool m_mounting = false;

private slots:
    // Before any thread starts: a process may change its mount namespace
    // only while it is alone.
    void initTestCase() { m_mounting = enterOwnMountNamespace(); }

    void init()
    {
        m_home = std::make_unique<TempHome>();
        h = m_home->home();
        mkdirs(h + "/Downloads");
        mkdirs(h + "/Work");
        approve({"~/Downloads", "~/Work"});
        roots = {h + "/Downloads", h + "/Work"};
        // Has to come after the temporary home is in place, because the list contains folders
        // below the current home such as .ssh and .config.
        forbidden = DragCopyExport::forbiddenRoots();
    }
    void cleanup() { m_home.reset(); }

    // --------------------------------------------------------- forbidden roots

    void forbiddenRootsOnLinux()
    {
        const QString data = AppPaths::dataDir();
        for (const QString &place : {VaultManager::vaultDirectory(), data, DragCopyCache::defaultRoot(), h + "/.cache", h + "/.ssh",
                                     h + "/.gnupg", h + "/.aws", h + "/.config", h + "/.local", h + "/.bashrc", QString("/etc"),
                                     QString("/usr"), QString("/lib64"), QString("/proc")})
            QVERIFY2(forbidden.contains(place), qPrintable(place));
        // The test home lies in /tmp: a system folder that holds the home
        // folder is left out, or nothing in it could ever be dragged.
        QVERIFY(!forbidden.contains("/tmp"));
        // The home folder itself may not be on the list, or Downloads and Work inside it would be
        // refused as well.
        QVERIFY(!forbidden.contains(h));
    }

    void cacheFilesAreNeverSources()
    {
        // Even when the caller's roots would allow them.
        const QString inCache = touch(DragCopyCache::defaultRoot() + "/ABC/copy.pdf", "x");
        const QString inDotCache = touch(h + "/.cache/thumb.png", "x");
        // With the whole home as the allowed root, a refusal can only come from the forbidden
        // list.
        const QStringList wide{h};
        QCOMPARE(DragCopySource::capture(inCache, wide, forbidden, false).error(), kUnavailable);
        QCOMPARE(DragCopySource::capture(inDotCache, wide, forbidden, false).error(), kUnavailable);
    }

    // ---------------------------------------------------------------- capture

    void captureRefusals_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("not a file path") << "url";
        QTest::newRow("partial download") << "crdownload";
        QTest::newRow("partial download in capitals") << "DWL2";
        QTest::newRow("symbolic link") << "link";
        QTest::newRow("folder") << "folder";
        QTest::newRow("outside the roots") << "outside";
        QTest::newRow("forbidden root") << "forbidden";
        QTest::newRow("empty file") << "empty";
        QTest::newRow("missing") << "missing";
    }
    void captureRefusals()
    {
        QFETCH(QString, kind);
        // The rows "missing" and "empty" keep this path: the first creates nothing there, the
        // second a file of no bytes. The rows "link" and "folder" put something other than a
        // regular file at it.
        QString path = h + "/Downloads/item.pdf";
        if (kind == "url")
            path = "https://example.com/item.pdf";
        else if (kind == "crdownload")
            path = touch(h + "/Downloads/item.crdownload");
        else if (kind == "DWL2")
            path = touch(h + "/Downloads/item.DWL2");
        else if (kind == "link")
            QFile::link(touch(h + "/Downloads/real.pdf"), path);
        else if (kind == "folder")
            mkdirs(path);
        else if (kind == "outside")
            path = touch(h + "/Elsewhere/item.pdf");
        else if (kind == "forbidden")
            path = touch(h + "/.local/share/Quimo/item.pdf");
        else if (kind == "empty")
            touch(path, "");
        // All kinds give the same error, so a caller can't tell from it why the file was refused.
        QCOMPARE(DragCopySource::capture(path, roots, forbidden, false).error(), kUnavailable);
    }

    void captureOpensTheFile()
    {
        const QString path = touch(h + "/Downloads/report.pdf", "12345");
        const auto source = capture(path);
        QCOMPARE(source->filename(), QStringLiteral("report.pdf"));
        QCOMPARE(source->size(), 5);
        QVERIFY(source->descriptor() >= 0);
        // Close-on-exec keeps the open source from leaking into a child process.
        QVERIFY(::fcntl(source->descriptor(), F_GETFD) & FD_CLOEXEC);
        // The same kind of file that captureRefusals sees refused is accepted once the last
        // argument allows empty files.
        const auto empty = DragCopySource::capture(touch(h + "/Downloads/empty.txt", ""), roots, forbidden, true);
        QVERIFY(empty);
        QCOMPARE((*empty)->size(), 0);
    }

    // --------------------------------------------------------------- settling

    void settlesAfterTwoQuietIntervals()
    {
        const auto source = capture(touch(h + "/Downloads/a.pdf", "abc"));
        ManualClock clock;
        // The deadline is 60 seconds away on the manual clock, so it plays no part here; the task
        // ends after two intervals of 250 ms in which the file stays the same.
        auto task = source->settled(clock.now() + 60s, 250ms, false, {}, {}, &clock);
        for (int i = 0; i < 2; ++i) {
            // Waits until the task is asleep before time moves. Advancing earlier would spend the
            // step before there is a sleeper for it to wake.
            QTRY_COMPARE(clock.pendingSleepers(), 1);
            clock.advance(250ms);
        }
        const auto settled = await(std::move(task));
        QVERIFY(settled);
        // Settling opens the file again and returns a new source with a descriptor of its own, so
        // the two can be closed independently.
        QVERIFY((*settled)->descriptor() != source->descriptor());
        QCOMPARE((*settled)->size(), 3);
        QCOMPARE((*settled)->filename(), source->filename());
        QVERIFY(::fcntl(source->descriptor(), F_GETFD) >= 0); // the original stays open
    }

    void neverSettles_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("grows on every poll") << "grow";
        QTest::newRow("modification time moves") << "touch";
        QTest::newRow("empty without allowEmpty") << "empty";
    }
    void neverSettles()
    {
        QFETCH(QString, change);
        const QString path = touch(h + "/Downloads/a.bin", change == "empty" ? "" : "x");
        // Capture allows empty files here so that the "empty" row gets as far as settled, which is
        // called with false and has to hold out until the deadline.
        const auto source = capture(path, true);
        ManualClock clock;
        // One second in steps of 250 ms gives the four rounds of the loop below.
        auto task = source->settled(clock.now() + 1s, 250ms, false, {}, {}, &clock);
        for (int i = 0; i < 4; ++i) {
            QTRY_COMPARE(clock.pendingSleepers(), 1);
            // Growing adds a byte in each round. Touching sets the time to 100, 99, 98 and then 97
            // seconds ago, so the time moves while the size stays at one byte.
            if (change == "grow")
                append(path);
            else if (change == "touch")
                ageBy(path, 100 - i);
            clock.advance(250ms);
        }
        QCOMPARE(await(std::move(task)).error(), kChanging);
    }

    void passedDeadlineFailsAtOnce()
    {
        const auto source = capture(touch(h + "/Downloads/a.pdf", "abc"));
        ManualClock clock;
        clock.advance(10s);
        auto task = source->settled(clock.now() - 1ns, 250ms, false, {}, {}, &clock);
        // The task is finished without a single sleep, although the file is quiet: the deadline is
        // checked before the first wait.
        QVERIFY(task.isReady());
        QCOMPARE(await(std::move(task)).error(), kChanging);
    }

    void validationReportsReplacement()
    {
        const auto source = capture(touch(h + "/Downloads/a.pdf", "abc"));
        ManualClock clock;
        // The value false reports a replaced file, as distinct from an error of the check itself.
        // The lambda captures nothing, so the coroutine can't refer to a closure that is already
        // gone.
        DragCopySource::Validation replaced = []() -> QCoro::Task<std::expected<bool, DragCopyError>> { co_return false; };
        auto task = source->settled(clock.now() + 60s, 250ms, false, replaced, {}, &clock);
        QTRY_COMPARE(clock.pendingSleepers(), 1);
        // One interval is enough: the failed validation ends the task without waiting for a second
        // quiet one.
        clock.advance(250ms);
        QCOMPARE(await(std::move(task)).error(), DragCopyError::replaced());
    }

    void pathReplacement()
    {
        const QString path = touch(h + "/Downloads/a.pdf", "abc");
        const auto source = capture(path);
        QCOMPARE(source->pathWasReplaced(path).value(), false);
        QVERIFY(QFile::remove(path));
        // An empty path isn't a replacement; the source can still be read through its open
        // descriptor.
        QCOMPARE(source->pathWasReplaced(path).value(), false);
        touch(path, "abc");
        // The new file has the same name and bytes, so the file's identity decides and not its
        // content. The open descriptor keeps the old inode in use, so the new file can't be given
        // the same number.
        QCOMPARE(source->pathWasReplaced(path).value(), true);
    }

    void exportAccessFollowsTheFile()
    {
        const QString path = touch(h + "/Downloads/a.pdf", "abc");
        const auto source = capture(path);
        QVERIFY(source->validateExportAccess(path, roots, forbidden));
        QVERIFY(FileOps::moveNoReplace(path, h + "/Work/a.pdf"));
        // The path passed in is out of date by now. The check finds where the open file really
        // lies, which is in Work and so still inside the roots.
        QVERIFY(source->validateExportAccess(path, roots, forbidden));
        mkdirs(h + "/Outside");
        QVERIFY(FileOps::moveNoReplace(h + "/Work/a.pdf", h + "/Outside/a.pdf"));
        // The same descriptor is refused once the file has moved out of the roots, so permission
        // from the capture does not last.
        QCOMPARE(source->validateExportAccess(path, roots, forbidden).error(), kUnavailable);
        QVERIFY(QFile::remove(h + "/Outside/a.pdf"));
        QVERIFY(source->validateExportAccess(path, roots, forbidden)); // deleted: reads on through the descriptor
    }

    // -------------------------------------------------------------- footprint

    void footprintCountsUserAttributes()
    {
        const QString path = touch(h + "/Downloads/a.pdf", "12345");
        if (!setAttribute(path, "user.xdg.origin.url", "https://x.org/a"))
            QSKIP("the file system keeps no user attributes");
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
        const auto footprint = DragCopyFootprint::read(fd);
        ::close(fd);
        QVERIFY(footprint);
        QCOMPARE(footprint->size, 5);
        QCOMPARE(footprint->attributes.size(), size_t(1));
        QCOMPARE(footprint->attributes.at("user.xdg.origin.url"), 15);
        // The 5 bytes of content plus the 15 bytes of the attribute's value. The attribute's name
        // isn't counted.
        QCOMPARE(footprint->total, 20);
    }

    // ------------------------------------------------------------------ cache

    void stageMakesAVerifiedPrivateCopy()
    {
        const QString path = touch(h + "/Downloads/report.pdf", "report body");
        // Attributes are optional here: where the file system has none, the rest of the test still
        // runs without the attribute checks.
        const bool attributes = setAttribute(path, "user.test", "v1");
        // An hour back, so that a copy which merely got the current time could not pass the
        // comparison of modification times below.
        ageBy(path, 3600);
        auto cache = DragCopyCache::create();
        QCOMPARE(cache->root(), DragCopyCache::defaultRoot());
        auto staged = await(cache->stage(capture(path), true));
        QVERIFY2(staged, qPrintable(staged ? QString() : staged.error().description()));
        const auto &snapshot = *staged;
        // Each entry is a folder named by its id in capitals without braces, and the copy inside
        // keeps the original file name.
        QCOMPARE(snapshot->url(), cache->root() + '/' + snapshot->id().toString(QUuid::WithoutBraces).toUpper() + "/report.pdf");
        QCOMPARE(readAll(snapshot->url()), QByteArray("report body"));
        // Only the owner may read the copy, and only the owner may enter the entry or the cache
        // root, whatever the source's own mode was.
        QCOMPARE(modeOf(snapshot->url()), 0600u);
        QCOMPARE(modeOf(QFileInfo(snapshot->url()).path()), 0700u);
        QCOMPARE(modeOf(cache->root()), 0700u);
        QCOMPARE(QFileInfo(snapshot->url()).lastModified(), QFileInfo(path).lastModified());
        if (attributes) {
            char value[8] = {};
            // The call returns the length of the value, 2 for "v1". The zeroed buffer supplies the
            // terminator for the comparison after it.
            QCOMPARE(::getxattr(QFile::encodeName(snapshot->url()).constData(), "user.test", value, sizeof value), ssize_t(2));
            QCOMPARE(QByteArray(value), QByteArray("v1"));
        }
        // The entry counts as live while the returned snapshot is held.
        QCOMPARE(await(cache->liveEntries()), QSet<QUuid>{snapshot->id()});
    }

    void byteCopyWithoutClone()
    {
        // The 7 extra bytes give 3145735, no multiple of a usual block size, so the copy has to
        // handle a short last piece.
        const QString path = touch(h + "/Downloads/a.bin", QByteArray(3 * 1024 * 1024 + 7, 'z'));
        auto cache = DragCopyCache::create();
        auto staged = await(cache->stage(capture(path), false));
        QVERIFY(staged);
        QCOMPARE(readAll((*staged)->url()), readAll(path));
    }

    // Where the file system can share blocks, a drag copy and a Vault backup
    // of a large download cost no second copy of its bytes.
    void copiesShareBlocksWhereTheFileSystemCan()
    {
        if (!m_mounting)
            QSKIP("this process may not mount file systems");
        const QString image = m_home->path() + "/btrfs.img";
        // Declared before the cache and the staged copy, so it is destroyed after them and the
        // file system isn't taken away from under either.
        ScopedMounts mounts;
        if (!mounts.btrfs(image, h))
            QSKIP("no btrfs file system can be made here");
        // The new file system covers the home and hides the folders made by init, so Downloads has
        // to be created and approved again.
        mkdirs(h + "/Downloads");
        approve({"~/Downloads"});
        // Large enough for btrfs to keep it in extents of its own; very small files can be stored
        // inside the metadata and have no blocks to share. The sync then gives the data its place
        // on disk before it is cloned.
        const QString path = touch(h + "/Downloads/film.bin", QByteArray(8 * 1024 * 1024, 'f'));
        ::sync();
        auto cache = DragCopyCache::create();
        auto staged = await(cache->stage(capture(path), true));
        QVERIFY2(staged, qPrintable(staged ? QString() : staged.error().description()));
        QCOMPARE(readAll((*staged)->url()), readAll(path));
        QVERIFY(sharesAllItsBlocks((*staged)->url()));
        const auto backup = VaultManager::backupFile(path);
        // The backup must not be marked as a large file, since the next lines read a kept copy in
        // the Vault.
        QVERIFY(backup && !backup->isLargeFile);
        const QString kept = VaultManager::vaultDirectory() + '/' + backup->vaultFilename;
        QCOMPARE(readAll(kept), readAll(path));
        QVERIFY(sharesAllItsBlocks(kept));
        cache.reset();
    }

    void twoStagingsTwoEntries()
    {
        const QString path = touch(h + "/Downloads/a.pdf", "abc");
        auto cache = DragCopyCache::create();
        const auto source = capture(path);
        auto first = await(cache->stage(source, true));
        auto second = await(cache->stage(source, true));
        QVERIFY(first && second);
        // Each staging makes its own folder, so two copies with the same file name can't collide.
        QVERIFY((*first)->id() != (*second)->id());
        QCOMPARE(QFileInfo((*first)->url()).fileName(), QFileInfo((*second)->url()).fileName());
    }

    void growingWhileStagedFails()
    {
        const QString path = touch(h + "/Downloads/a.bin", "abc");
        auto cache = DragCopyCache::create();
        int attempts = 0;
        // The hook runs inside the staging and changes the source at a known point, which makes
        // the race repeatable. It refers to local variables, so they have to outlive the staging.
        cache->setHookForTesting([&](DragCopyCache::Point point, int) {
            if (point == DragCopyCache::Point::afterCopy) {
                ++attempts;
                append(path);
            }
        });
        QCOMPARE(await(cache->stage(capture(path), true)).error(), kChanging);
        QCOMPARE(attempts, 1); // grown: the second attempt's length check refuses at once
        // A failed staging removes its folder and leaves no id among the live entries.
        QVERIFY(entries(cache).isEmpty());
        QVERIFY(await(cache->liveEntries()).isEmpty());
    }

    void touchedWhileStagedIsCopiedAgain()
    {
        const QString path = touch(h + "/Downloads/a.bin", "abc");
        auto cache = DragCopyCache::create();
        int attempts = 0;
        cache->setHookForTesting([&](DragCopyCache::Point point, int attempt) {
            if (point == DragCopyCache::Point::afterCopy) {
                ++attempts;
                // Only the first attempt is disturbed. The size stays the same, so the second
                // attempt may start, finds a quiet file and succeeds.
                if (attempt == 1)
                    ageBy(path, 50);
            }
        });
        QVERIFY(await(cache->stage(capture(path), true)));
        QCOMPARE(attempts, 2);

        attempts = 0;
        cache->setHookForTesting([&](DragCopyCache::Point point, int attempt) {
            if (point == DragCopyCache::Point::afterCopy) {
                ++attempts;
                // Gives 61 seconds ago in the first attempt and 62 in the second, so each sees the
                // time move. Two attempts are the limit, which keeps a restless file from being
                // copied without end.
                ageBy(path, 60 + attempt);
            }
        });
        QCOMPARE(await(cache->stage(capture(path), true)).error(), kChanging);
        QCOMPARE(attempts, 2);
    }

    void changeBeforeVerificationFails()
    {
        const QString path = touch(h + "/Downloads/a.bin", "abc");
        auto cache = DragCopyCache::create();
        // The copying itself goes undisturbed here. The source grows only just before the final
        // comparison, which has to catch it and remove the finished entry.
        cache->setHookForTesting([&](DragCopyCache::Point point, int) {
            if (point == DragCopyCache::Point::beforeVerify)
                append(path);
        });
        QCOMPARE(await(cache->stage(capture(path), true)).error(), kChanging);
        QVERIFY(entries(cache).isEmpty());
    }

    void attributeChangeBeforeVerificationFails()
    {
        const QString path = touch(h + "/Downloads/a.bin", "abc");
        if (!setAttribute(path, "user.a", "1"))
            QSKIP("the file system keeps no user attributes");
        auto cache = DragCopyCache::create();
        cache->setHookForTesting([&](DragCopyCache::Point point, int) {
            // A new attribute changes neither the size nor the modification time, so only a
            // comparison of the attributes can notice it.
            if (point == DragCopyCache::Point::beforeVerify)
                setAttribute(path, "user.b", "22");
        });
        QCOMPARE(await(cache->stage(capture(path), true)).error(), kChanging);
    }

    void sizeLimits()
    {
        const QString path = touch(h + "/Downloads/big.bin", "");
        QFile f(path);
        f.open(QIODevice::ReadWrite);
        // One byte over the limit. Resizing makes a sparse file, so the test needs no real disk
        // space for it.
        f.resize(DragCopyCache::kLargestCopy + 1);
        f.close();
        auto cache = DragCopyCache::create();
        QCOMPARE(await(cache->stage(capture(path), true)).error(), DragCopyError::of(DragCopyFailure::kTooLarge));
        QVERIFY(!QFileInfo::exists(cache->root())); // nothing written

        // The second argument is the space the cache may use: 2 bytes can't hold the 3 of the
        // file.
        auto small = DragCopyCache::create(std::nullopt, 2);
        QCOMPARE(await(small->stage(capture(touch(h + "/Downloads/a.bin", "abc")), true)).error(), DragCopyError::noSpace());
        QVERIFY(entries(small).isEmpty());
    }

    void budgetCountsKeptEntries()
    {
        const QString path = touch(h + "/Downloads/a.bin", "0123456789");
        // Two copies of 10 bytes make 20 and fit into 25; a third would make 30.
        auto cache = DragCopyCache::create(std::nullopt, 25);
        auto first = await(cache->stage(capture(path), true));
        auto second = await(cache->stage(capture(path), true));
        QVERIFY(first && second);
        QCOMPARE(await(cache->stage(capture(path), true)).error(), DragCopyError::noSpace());
        // Released entries still count until they are stale.
        first->object.reset();
        QCOMPARE(await(cache->stage(capture(path), true)).error(), DragCopyError::noSpace());
    }

    void sweepRemovesOnlyStaleReleasedEntries()
    {
        auto cache = DragCopyCache::create();
        const QString path = touch(h + "/Downloads/a.bin", "abc");
        auto live = await(cache->stage(capture(path), true));
        auto released = await(cache->stage(capture(path), true));
        auto recent = await(cache->stage(capture(path), true));
        QVERIFY(live && released && recent);
        // Read now, because the snapshots of two of these entries are released below and can't be
        // asked afterwards.
        const QString liveDir = QFileInfo((*live)->url()).path();
        const QString releasedDir = QFileInfo((*released)->url()).path();
        const QString recentDir = QFileInfo((*recent)->url()).path();
        // Dropping the snapshot only ends the entry's live state; the folder stays until a later
        // staging finds it stale.
        released->object.reset();
        recent->object.reset();
        // An entry of an earlier run, a folder that is not ours, and a link
        // named like an entry.
        const QString earlier = cache->root() + "/" + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
        touch(earlier + "/old.pdf", "old");
        const QString foreign = mkdirs(cache->root() + "/notes");
        touch(foreign + "/keep.txt", "keep");
        const QString outside = touch(h + "/Downloads/target/file.txt", "t");
        // Has a proper entry name but leads to a folder in Downloads. Following it while sweeping
        // would delete the user's own files.
        const QString link = cache->root() + "/" + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
        QFile::link(QFileInfo(outside).path(), link);

        // One second past the retention time makes an entry stale, while the recent one below
        // stays 60 seconds inside it. The ages are set after all files are in place, since adding
        // a file renews its folder's time.
        const qint64 stale = DragCopyCache::kRetentionSeconds + 1;
        for (const QString &dir : {liveDir, releasedDir, earlier, foreign, link})
            ageBy(dir, stale);
        ageBy(recentDir, DragCopyCache::kRetentionSeconds - 60);

        // There is no separate call for the sweep: staging another copy sets it off.
        QVERIFY(await(cache->stage(capture(path), true)));
        // As old as the removed ones, but still held, so age alone doesn't remove an entry.
        QVERIFY(QFileInfo::exists(liveDir));
        QVERIFY(!QFileInfo::exists(releasedDir));
        QVERIFY(!QFileInfo::exists(earlier));
        QVERIFY(QFileInfo::exists(recentDir));
        QVERIFY(QFileInfo::exists(foreign + "/keep.txt"));
        QVERIFY(QFileInfo(link).isSymLink());
        QVERIFY(QFileInfo::exists(outside));
    }

    void linkedPrivateFolderIsRefused()
    {
        const QString target = mkdirs(h + "/Downloads/elsewhere");
        const QString parent = m_home->path() + "/cachehome";
        mkdirs(parent);
        QFile::link(target, parent + "/DragCopies");
        auto cache = DragCopyCache::create(parent + "/DragCopies");
        // The cache folder itself is a link here. Staging refuses it instead of writing private
        // copies to wherever it leads, as the empty target shows.
        QCOMPARE(await(cache->stage(capture(touch(h + "/Downloads/a.bin", "abc")), true)).error(), kUnavailable);
        QVERIFY(QDir(target).isEmpty());
    }

    void touchOnlyLiveEntries()
    {
        auto cache = DragCopyCache::create();
        auto staged = await(cache->stage(capture(touch(h + "/Downloads/a.bin", "abc")), true));
        const QString dir = QFileInfo((*staged)->url()).path();
        const QUuid id = (*staged)->id();
        ageBy(dir, 1000);
        (*staged)->exported();
        await(cache->liveEntries()); // after the touch on the strand
        // The folder was set back 1000 seconds, so less than 100 proves that exporting renewed its
        // time and with it its retention.
        QVERIFY(QFileInfo(dir).lastModified().secsTo(QDateTime::currentDateTime()) < 100);

        staged->object.reset();
        ageBy(dir, 1000);
        // The id is known but no longer live, so the touch must not extend the life of a released
        // entry. The random id after it has to be ignored as well.
        await(cache->touch(id));
        await(cache->touch(QUuid::createUuid()));
        // Still about 1000 seconds old; 999 leaves one second for rounding.
        QVERIFY(QFileInfo(dir).lastModified().secsTo(QDateTime::currentDateTime()) >= 999);
        QVERIFY(await(cache->liveEntries()).isEmpty());
    }

    // A file taken away through us takes every copy of itself along, whether
    // the copy was made in this run (known by the file itself, though it was
    // renamed since) or an earlier one (known by the size and time the copy
    // keeps); another file's copy, even one of the same name, stays.
    void discardTakesEveryCopyOfTheFile_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("copyGoes");
        QTest::newRow("this run's copy, the file renamed since") << "renamed" << true;
        QTest::newRow("an earlier run's copy") << "earlier" << true;
        QTest::newRow("another file's copy") << "other" << false;
    }
    void discardTakesEveryCopyOfTheFile()
    {
        QFETCH(QString, how);
        QFETCH(bool, copyGoes);
        // The two files share a name but differ in size, 8 and 11 bytes, and the line after next
        // sets their times apart too, so neither size nor time can match by chance.
        const QString path = touch(h + "/Downloads/a.bin", "the file");
        const QString other = touch(h + "/Work/a.bin", "another one");
        ageBy(other, 100);
        auto staging = DragCopyCache::create();
        auto staged = await(staging->stage(capture(how == "other" ? other : path), true));
        QVERIFY(staged);
        const QString entry = QFileInfo((*staged)->url()).path();
        const QUuid id = (*staged)->id();
        if (how == "renamed")
            QVERIFY(QFile::rename(path, h + "/Downloads/b.bin"));
        // Taken from the file at its present place. In the "renamed" row neither the path nor the
        // name matches the copy any more, so the file's identity has to do it.
        const auto mark = DragCopyCache::markOf(how == "renamed" ? h + "/Downloads/b.bin" : path);
        QVERIFY(mark);
        // A second cache object on the same folder knows nothing of what the first one staged,
        // which puts it in the position of a later run.
        auto cache = how == "earlier" ? DragCopyCache::create() : staging;
        QCOMPARE(await(cache->discardCopiesOf(*mark)), copyGoes ? 1 : 0);
        QCOMPARE(QFileInfo::exists(entry), !copyGoes);
        // Only the object that did the discarding forgets the id. In the "earlier" row the folder
        // is gone, but the first cache still lists its snapshot as live.
        QCOMPARE(await(staging->liveEntries()).contains(id), how != "renamed");
        // The file itself is never touched.
        QVERIFY(QFileInfo::exists(how == "renamed" ? h + "/Downloads/b.bin" : path));
    }

    // Trashing a file through the access policy discards its copies in the
    // application's cache; a trash that fails leaves them.
    void aTrashedFileLeavesNoCopy()
    {
        const QString path = touch(h + "/Downloads/big.bin", QByteArray(64 * 1024, 'b'));
        // The access policy discards copies from the shared cache, so a separately created one
        // would not do here.
        const auto cache = DragCopyCache::shared();
        auto staged = await(cache->stage(capture(path), true));
        QVERIFY(staged);
        const QString entry = QFileInfo((*staged)->url()).path();
        QVERIFY(!FileAccessPolicy::trashItem(h + "/Downloads/none.bin"));
        await(cache->liveEntries()); // after anything posted on the strand
        QVERIFY(QFileInfo::exists(entry));
        QString trashed;
        QVERIFY(FileAccessPolicy::trashItem(path, &trashed));
        // The discard is posted to the cache's strand. Awaiting another call on it makes sure the
        // discard has run before the folder is checked.
        await(cache->liveEntries());
        QVERIFY(!QFileInfo::exists(entry));
        QVERIFY(QFileInfo::exists(trashed));
    }

    void cancelledStaging()
    {
        auto cache = DragCopyCache::create();
        CancellationToken token;
        // Cancelled before the staging begins, so it has to be noticed without any help from a
        // hook, and no entry may be left.
        token.cancel();
        QCOMPARE(await(cache->stage(capture(touch(h + "/Downloads/a.bin", "abc")), true, token)).error(), DragCopyError::cancelled());
        QVERIFY(entries(cache).isEmpty());
    }
};

// Supplies the event loop that await and QTRY_COMPARE run on, with no need of a display.
QTEST_GUILESS_MAIN(TestDragCopy)
#include "tst_dragcopy.moc"
