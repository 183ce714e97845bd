/*
 * Walks a folder tree depth first through open descriptors and hands each entry to the caller's
 * visitor, whose answer decides whether the walk enters it, passes it or ends. The path form of
 * the walk opens the root and passes the descriptor to the other form, which starts the recursion.
 * Limits are tested before each entry, and the outcome is kept in a Progress that outlives the
 * walk, so a later walk with the same Progress continues its count and does not start once it has
 * ended.
 */
#include "LocalSearch.h"

#include "core/DirectoryEntries.h"

#include <QFile>

#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/statfs.h>
#include <unistd.h>

namespace quimo::LocalSearch {

bool Entry::isDirectory() const { return S_ISDIR(mode); }
bool Entry::isSymlink() const { return S_ISLNK(mode); }
bool Entry::isRegularFile() const { return S_ISREG(mode); }

namespace {

// Deeper than this the walk does not go whatever the limits say: every level
// holds one open descriptor.
constexpr int kHardDepthLimit = 200;

const Clock &clockOf(const Limits &limits)
{
    static BootClock boot;
    return limits.clock ? *limits.clock : boot;
}

// Packs the two 32-bit halves of the file system id into one number, the first half on top: {1, 2}
// gives 0x100000002. Zero means no id is known, and callers then build one from the device number.
quint64 fsidOf(int fd)
{
    struct statfs fs {};
    if (::fstatfs(fd, &fs) != 0)
        return 0;
    quint32 parts[2];
    static_assert(sizeof parts == sizeof fs.f_fsid);
    std::memcpy(parts, &fs.f_fsid, sizeof parts);
    return (quint64(parts[0]) << 32) | parts[1];
}


struct Name {
    QByteArray bytes;
    unsigned char type = DT_UNKNOWN; // as the listing gives it
};

// Every name in the folder but "." and "..", in the order the file system gives them.
std::vector<Name> readNames(int fd, int *error)
{
    std::vector<Name> names;
    alignas(8) char buffer[32768];
    const int failed = forEachDirectoryEntry(fd, buffer, [&](const char *name, unsigned char type) {
        names.push_back({QByteArray(name), type});
    });
    // Names gathered before a failure are still returned; `*error` is written only on failure, so
    // the caller must set it to 0 first.
    if (failed)
        *error = failed;
    return names;
}

// State shared by all levels of one walk. It holds references only, so the limits, progress,
// visitor and clock must outlive it.
struct Walker {
    const Limits &limits;
    Progress &progress;
    const Visitor &visit;
    const Clock &clock;

    void fail(int code, const QString &path)
    {
        // Only the first error is kept, and a code of 0 becomes EIO because ended() recognizes an
        // error by its being nonzero.
        if (limits.stopOnError && progress.error == 0) {
            progress.error = code ? code : EIO;
            progress.errorPath = path;
        }
    }

    // Walks the open folder `fd` (taken over and closed here).
    void folder(int fd, const QString &path, int depth, quint64 fsid, dev_t dev)
    {
        int listError = 0;
        const std::vector<Name> names = readNames(fd, &listError);
        if (listError)
            fail(listError, path);
        for (const Name &listed : names) {
            const QByteArray &raw = listed.bytes;
            // Also ends the outer levels after a sub-folder hit a limit: each one leaves its loop
            // here and closes its own descriptor.
            if (progress.ended())
                break;
            if (limits.skipHidden && raw.startsWith('.'))
                continue;
            // Tested before counting, so with maxItems 3 the flag is set only when a fourth entry
            // turns up; a tree of exactly three runs through. Skipped hidden names do not count.
            if (limits.maxItems > 0 && progress.examined >= limits.maxItems) {
                progress.itemLimitReached = true;
                break;
            }
            if (limits.deadline && clock.now() > *limits.deadline) {
                progress.deadlinePassed = true;
                break;
            }
            ++progress.examined;

            // The decoded name is for the visitor and for paths; system calls use `raw`, since
            // decoding bytes that are not valid text may not be reversible.
            const QString name = QFile::decodeName(raw);
            const QString entryPath = (path == QLatin1String("/") ? QString() : path) + QLatin1Char('/') + name;
            struct statx sx {};
            if (limits.typeFromListing && listed.type != DT_UNKNOWN) {
                // The kind from the listing; no lookup of the entry. A folder
                // on another device is still told by the lookup below when it
                // is entered (the child descriptor is opened without links).
                sx.stx_mode = DTTOIF(listed.type);
                sx.stx_dev_major = major(dev);
                sx.stx_dev_minor = minor(dev);
            } else if (::statx(fd, raw.constData(), AT_SYMLINK_NOFOLLOW | AT_STATX_SYNC_AS_STAT,
                               STATX_BASIC_STATS | STATX_BTIME, &sx) != 0) {
                fail(errno, entryPath); // or gone since the listing
                continue;
            }
            Entry e;
            e.name = name;
            e.nativeName = raw;
            e.folder = fd;
            e.path = entryPath;
            e.depth = depth;
            e.mode = sx.stx_mode;
            e.inode = sx.stx_ino;
            e.size = qint64(sx.stx_size);
            e.modificationTimeNs = qint64(sx.stx_mtime.tv_sec) * 1000000000 + sx.stx_mtime.tv_nsec;
            // Not every file system records a birth time; without the mask bit the field stays
            // unset rather than reading as 1970.
            if (sx.stx_mask & STATX_BTIME)
                e.birthTimeNs = qint64(sx.stx_btime.tv_sec) * 1000000000 + sx.stx_btime.tv_nsec;
            const dev_t entryDev = makedev(sx.stx_dev_major, sx.stx_dev_minor);

            // Opened before the visit only for a mount point. From then on each way out must close
            // it or hand it to the recursion.
            int child = -1;
            if (S_ISDIR(sx.stx_mode) && entryDev != dev) {
                // A mount point: its own file system id comes from the folder itself.
                child = ::openat(fd, raw.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
                e.filesystemId = child >= 0 ? fsidOf(child) : 0;
            } else {
                e.filesystemId = fsid;
            }
            // Fallback id from the device number, built as for the root: device 8:1 gives
            // 0x800000001.
            if (e.filesystemId == 0)
                e.filesystemId = (quint64(sx.stx_dev_major) << 32) | sx.stx_dev_minor;

            const Visit v = visit(e);
            if (v == Visit::Stop) {
                progress.stopped = true;
                if (child >= 0)
                    ::close(child);
                break;
            }
            // Direct children of the root have depth 1, so maxDepth 1 visits them but enters none
            // of them.
            const bool descend = v == Visit::Continue && S_ISDIR(sx.stx_mode) &&
                                 (limits.maxDepth <= 0 || depth < limits.maxDepth) && depth < kHardDepthLimit;
            if (!descend) {
                if (child >= 0)
                    ::close(child);
                continue;
            }
            if (child < 0)
                child = ::openat(fd, raw.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (child < 0) {
                fail(errno, e.path);
                continue;
            }
            // The recursion closes `child`. It gets the entry's own device, so that mount points
            // further down are detected against that one.
            folder(child, e.path, depth + 1, e.filesystemId, entryDev);
        }
        ::close(fd);
    }
};

} // namespace

bool walk(const QString &root, const Limits &limits, Progress &progress, const Visitor &visit)
{
    if (progress.ended())
        return false;
    QString base = root;
    // Besides giving clean entry paths, this keeps O_NOFOLLOW effective: with a trailing slash the
    // kernel would resolve a link at the end of the path. "/" itself stays.
    while (base.size() > 1 && base.endsWith(QLatin1Char('/')))
        base.chop(1);
    const int fd = ::open(QFile::encodeName(base).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        if (limits.stopOnError) {
            progress.error = errno;
            progress.errorPath = base;
            return false;
        }
        // Without stopOnError a root that cannot be opened counts as an empty tree that ran
        // through.
        return true;
    }
    return walk(fd, base, limits, progress, visit);
}

bool walk(int fd, const QString &root, const Limits &limits, Progress &progress, const Visitor &visit)
{
    // The descriptor belongs to this function from the call on, so it is closed on the early
    // returns too; otherwise folder() closes it.
    if (progress.ended()) {
        ::close(fd);
        return false;
    }
    QString base = root;
    while (base.size() > 1 && base.endsWith(QLatin1Char('/')))
        base.chop(1);
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode)) {
        ::close(fd);
        return true;
    }
    quint64 fsid = fsidOf(fd);
    if (fsid == 0)
        fsid = (quint64(major(st.st_dev)) << 32) | minor(st.st_dev);
    Walker walker{limits, progress, visit, clockOf(limits)};
    walker.folder(fd, base, 1, fsid, st.st_dev);
    return !progress.ended();
}

// Pass the same clock as in Limits::clock, since the walk compares this value with that clock's
// readings; null selects the boot clock in both places.
Clock::Duration deadlineAfter(const Clock *clock, Clock::Duration budget)
{
    static BootClock boot;
    return (clock ? *clock : static_cast<const Clock &>(boot)).now() + budget;
}

} // namespace quimo::LocalSearch
