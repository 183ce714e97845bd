#include "VaultManager.h"

#include "CanonicalPath.h"
#include "CheckedPath.h"
#include "DragCopyFootprint.h"
#include "FileAccessPolicy.h"

#include "core/AppPaths.h"
#include "core/FileOps.h"
#include "platform/LocalSearch.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QUuid>

#include <atomic>
#include <cstring>
#include <mutex>
#include <functional>
#include <ctime>

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quimo::VaultManager {
namespace {

qint64 clockNow(clockid_t clock)
{
    timespec ts {};
    ::clock_gettime(clock, &ts);
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// Taken when the library is loaded, before any backup of this process
// exists, on the clock that no one sets.
const qint64 loadedAt = clockNow(CLOCK_BOOTTIME);
std::atomic<qint64> startOverride{0};
std::atomic<bool> startOverridden{false};
std::atomic<qint64> wallShift{0};

// The names of backups this process made: held from the moment the name is
// chosen (before the copy starts, long before the record is saved) until the
// backup is deleted or the process ends.
std::mutex heldLock;
QSet<QString> &heldNames()
{
    static QSet<QString> names;
    return names;
}

void hold(const QString &name)
{
    std::lock_guard lock(heldLock);
    heldNames().insert(name);
}

void release(const QString &name)
{
    std::lock_guard lock(heldLock);
    heldNames().remove(name);
}

bool isHeld(const QString &name)
{
    std::lock_guard lock(heldLock);
    return heldNames().contains(name);
}

std::unexpected<FileAccessError> systemError(int code, const QString &what)
{
    return std::unexpected(FileAccessError::fromFileOp(FileOpError::fromErrno(code, what)));
}

// Removes one entry of the vault folder, a backed-up folder with everything
// in it; links are removed as links.
void removeEntry(const QString &path)
{
    struct stat st {};
    const QByteArray native = QFile::encodeName(path);
    if (::lstat(native.constData(), &st) != 0)
        return;
    if (S_ISDIR(st.st_mode))
        QDir(path).removeRecursively(); // removes links found inside, never their targets
    else
        ::unlink(native.constData());
}

// When the entry came into being: its birth time, else its status change time.
std::optional<qint64> createdAt(int dirFd, const char *name)
{
    struct statx sx {};
    if (::statx(dirFd, name, AT_SYMLINK_NOFOLLOW | AT_STATX_SYNC_AS_STAT, STATX_BTIME | STATX_CTIME, &sx) != 0)
        return std::nullopt;
    if (sx.stx_mask & STATX_BTIME)
        return qint64(sx.stx_btime.tv_sec) * 1000000000 + sx.stx_btime.tv_nsec;
    return qint64(sx.stx_ctime.tv_sec) * 1000000000 + sx.stx_ctime.tv_nsec;
}

} // namespace

QString vaultDirectory()
{
    return AppPaths::dataDir() + QStringLiteral("/Vault");
}

std::expected<void, FileAccessError> ensureVaultDirectory()
{
    if (!AppPaths::ensureDir(vaultDirectory(), 0700))
        return systemError(errno ? errno : EIO, QStringLiteral("create vault folder"));
    return {};
}

QString pathExtension(const QString &path)
{
    QString name = path;
    while (name.size() > 1 && name.endsWith(QLatin1Char('/')))
        name.chop(1);
    name = name.mid(name.lastIndexOf(QLatin1Char('/')) + 1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0 || dot == name.size() - 1)
        return {};
    return name.mid(dot + 1);
}

std::expected<qint64, FileAccessError> measure(const QString &path, bool *walkStarted)
{
    if (walkStarted)
        *walkStarted = true;
    const auto id = FileOps::captureIdentity(path);
    if (!id)
        return std::unexpected(FileAccessError::fromFileOp(id.error()));
    if (!id->isDirectory())
        return id->size;
    qint64 sum = 0;
    LocalSearch::Limits limits;
    limits.skipHidden = false;
    limits.stopOnError = true;
    LocalSearch::Progress progress;
    LocalSearch::walk(path, limits, progress, [&](const LocalSearch::Entry &e) {
        if (e.isRegularFile())
            sum += e.size;
        return sum > kSizeLimit ? LocalSearch::Visit::Stop : LocalSearch::Visit::Continue;
    });
    if (progress.error && walkStarted && progress.errorPath == CanonicalPath::standardize(path))
        *walkStarted = false;
    if (progress.error)
        return systemError(progress.error, QStringLiteral("measure %1").arg(progress.errorPath));
    return sum;
}

namespace {

// A fresh name, held for this process before anything is made under it.
QString newVaultName(const QString &item)
{
    const QString name = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + QLatin1Char('.') + pathExtension(item);
    hold(name);
    return name;
}

constexpr int kTreeEntryLimit = 100000;

// `bytes` sums the sizes of the regular files met.
void collectTree(int folder, const QString &prefix, bool withTimes, QStringList &out, bool &complete, qint64 &bytes)
{
    const int listing = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR *dir = listing >= 0 ? ::fdopendir(listing) : nullptr;
    if (!dir) {
        if (listing >= 0)
            ::close(listing);
        complete = false;
        return;
    }
    while (const dirent *entry = ::readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
            continue;
        if (out.size() >= kTreeEntryLimit) {
            complete = false;
            break;
        }
        struct stat st {};
        if (::fstatat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
            complete = false;
            break;
        }
        const QString relative = prefix + QFile::decodeName(entry->d_name);
        const char kind = S_ISDIR(st.st_mode) ? 'd' : S_ISREG(st.st_mode) ? 'f' : S_ISLNK(st.st_mode) ? 'l' : 'o';
        if (kind == 'f')
            bytes += qint64(st.st_size);
        QString line = QStringLiteral("%1 %2 %3").arg(QLatin1Char(kind)).arg(S_ISDIR(st.st_mode) ? 0 : qint64(st.st_size)).arg(relative);
        if (withTimes && !S_ISDIR(st.st_mode))
            line += QStringLiteral(" @%1.%2").arg(qint64(st.st_mtim.tv_sec)).arg(qint64(st.st_mtim.tv_nsec));
        out << line;
        if (S_ISDIR(st.st_mode)) {
            const int sub = ::openat(::dirfd(dir), entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (sub < 0) {
                complete = false;
                break;
            }
            collectTree(sub, relative + QLatin1Char('/'), withTimes, out, complete, bytes);
            ::close(sub);
        }
    }
    ::closedir(dir);
}

} // namespace

namespace {

// treeOf of an open folder; `bytes` (when given) receives the sum of its
// regular files' sizes.
std::optional<QStringList> treeOfOpen(int folder, bool withTimes, qint64 *bytes = nullptr)
{
    if (folder < 0)
        return std::nullopt;
    QStringList out;
    bool complete = true;
    qint64 sum = 0;
    collectTree(folder, QString(), withTimes, out, complete, sum);
    if (!complete)
        return std::nullopt;
    if (bytes)
        *bytes = sum;
    out.sort();
    return out;
}

} // namespace

std::optional<QStringList> treeOf(const QString &folder, bool withTimes)
{
    const FileOps::Descriptor fd(::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    return treeOfOpen(fd.get(), withTimes);
}

std::expected<Backup, FileAccessError> backupOpenFile(int descriptor, const QString &path, BackupSync sync)
{
    struct stat st {};
    if (::fstat(descriptor, &st) != 0)
        return systemError(errno, QStringLiteral("back up file"));
    if (!S_ISREG(st.st_mode))
        return systemError(EINVAL, QStringLiteral("back up file"));
    if (auto made = ensureVaultDirectory(); !made)
        return std::unexpected(made.error());
    const QString name = newVaultName(path);
    if (st.st_size > kSizeLimit)
        return Backup{name, true};

    const auto footprint = DragCopyFootprint::read(descriptor);
    if (!footprint)
        return systemError(EIO, QStringLiteral("back up file"));
    const FileOps::Descriptor folder(::open(QFile::encodeName(vaultDirectory()).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder.valid())
        return systemError(errno, QStringLiteral("open vault folder"));
    const QByteArray entry = QFile::encodeName(name);
    FileOps::Descriptor copy(::openat(folder.get(), entry.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!copy.valid())
        return systemError(errno, QStringLiteral("create backup"));
    const bool cloned = ::ioctl(copy.get(), FICLONE, descriptor) == 0;
    const timespec times[2] = {st.st_atim, st.st_mtim};
    int code = 0;
    errno = 0;
    // A full disk is told as such; a file that shrank under the copy leaves
    // no errno of its own.
    if (!footprint->copy(descriptor, copy.get(), {}, cloned))
        code = errno != 0 ? errno : EIO;
    else if (::fchmod(copy.get(), FileOps::copiedMode(st.st_mode)) != 0 || ::futimens(copy.get(), times) != 0 ||
             (sync == BackupSync::beforeReturn && ::fsync(copy.get()) != 0))
        code = errno;
    if (code != 0) {
        copy.reset();
        ::unlinkat(folder.get(), entry.constData(), 0);
        return systemError(code, QStringLiteral("back up file"));
    }
    return Backup{name, false};
}

std::expected<Backup, FileAccessError> backupFile(const QString &path, BackupSync sync)
{
    const auto checked = CheckedPath::permitted(path);
    if (!checked)
        return std::unexpected(FileAccessError::readNoPermission());
    return backupFile(*checked, sync);
}

std::expected<Backup, FileAccessError> backupFile(const CheckedPath &item, BackupSync sync)
{
    if (!FileAccessPolicy::permits(item))
        return std::unexpected(FileAccessError::readNoPermission());
    if (item.heldFolder() < 0)
        return FileAccessPolicy::notHeld(item, QStringLiteral("back up"));
    struct stat st {};
    if (::fstatat(item.heldFolder(), item.heldName().constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return systemError(errno, QStringLiteral("back up"));
    if (S_ISREG(st.st_mode)) {
        auto file = item.openFile();
        if (!file)
            return std::unexpected(FileAccessError::fromFileOp(file.error()));
        return backupOpenFile(file->get(), item.spelling(), sync);
    }
    std::optional<FileOps::Descriptor> folder;
    if (S_ISDIR(st.st_mode)) {
        if (!FileAccessPolicy::permitsDirectoryTransfer(item.spelling()))
            return std::unexpected(FileAccessError::readNoPermission());
        auto opened = item.openFolder();
        if (!opened)
            return std::unexpected(FileAccessError::fromFileOp(opened.error()));
        folder = std::move(*opened);
    }
    if (auto made = ensureVaultDirectory(); !made)
        return std::unexpected(made.error());

    // A folder's own entry says nothing of what it holds: it is weighed by
    // its contents, and its copy must show the tree as it was, so the tree
    // is read before and after the copy, and the copy against it.
    qint64 size = st.st_size;
    std::optional<QStringList> before;
    if (folder) {
        before = treeOfOpen(folder->get(), true, &size);
        if (!before)
            return systemError(EAGAIN, QStringLiteral("back up folder: it could not be read whole"));
    }
    const QString name = newVaultName(item.spelling());
    if (size > kSizeLimit)
        return Backup{name, true};
    const FileOps::Descriptor vault(::open(QFile::encodeName(vaultDirectory()).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!vault.valid())
        return systemError(errno, QStringLiteral("open vault folder"));
    const QByteArray entry = QFile::encodeName(name);
    const auto copySync = sync == BackupSync::beforeReturn ? FileOps::CopySync::synced : FileOps::CopySync::withWriteback;
    const auto copied = folder ? FileOps::copyNoFollowAt(folder->get(), ".", vault.get(), entry, copySync)
                               : FileOps::copyNoFollowAt(item.heldFolder(), item.heldName(), vault.get(), entry, copySync);
    if (!copied)
        return std::unexpected(FileAccessError::fromFileOp(copied.error()));
    if (folder) {
        const FileOps::Descriptor copy(::openat(vault.get(), entry.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (before != treeOfOpen(folder->get(), true) || treeOfOpen(copy.get(), false) != treeOfOpen(folder->get(), false)) {
            removeEntry(vaultDirectory() + QLatin1Char('/') + name);
            release(name);
            return systemError(EAGAIN, QStringLiteral("back up folder: it changed while it was copied"));
        }
    }
    return Backup{name, false};
}

std::expected<qint64, FileAccessError> measure(const CheckedPath &item, bool *walkStarted)
{
    if (walkStarted)
        *walkStarted = true;
    if (item.heldFolder() < 0)
        return FileAccessPolicy::notHeld(item, QStringLiteral("measure"));
    struct stat st {};
    if (::fstatat(item.heldFolder(), item.heldName().constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return systemError(errno, QStringLiteral("measure"));
    if (!S_ISDIR(st.st_mode))
        return qint64(st.st_size);
    auto folder = item.openFolder();
    if (!folder) {
        if (walkStarted)
            *walkStarted = false;
        return std::unexpected(FileAccessError::fromFileOp(folder.error()));
    }
    qint64 sum = 0;
    if (!treeOfOpen(folder->get(), false, &sum))
        return systemError(EAGAIN, QStringLiteral("measure: the folder could not be read whole"));
    return sum;
}

bool hasVaultNameForm(const QString &name)
{
    static const QRegularExpression form(QStringLiteral(
        "\\A[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}(\\.[^/]*)?\\z"));
    return form.match(name).hasMatch();
}

bool isSafeVaultFilename(const QString &name)
{
    return !name.isEmpty() && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1String("..")) &&
           name != QLatin1String(".") && !name.contains(QChar(0));
}

std::optional<QString> pathOf(const QString &vaultFilename)
{
    if (!isSafeVaultFilename(vaultFilename))
        return std::nullopt;
    return vaultDirectory() + QLatin1Char('/') + vaultFilename;
}

void deleteVaultFile(const QString &vaultFilename)
{
    if (const auto path = pathOf(vaultFilename)) {
        removeEntry(*path);
        release(vaultFilename);
    }
}

namespace {

// Calls `visit` for every top-level entry of the vault folder (hidden ones
// included). A missing folder has no entries; a folder that cannot be listed,
// or a visit that fails, ends the listing with that error.
using EntryVisitor = std::function<std::expected<void, FileAccessError>(int dirFd, const char *name)>;
std::expected<void, FileAccessError> forEachEntry(const EntryVisitor &visit)
{
    const QByteArray dirPath = QFile::encodeName(vaultDirectory());
    const int fd = ::open(dirPath.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT ? std::expected<void, FileAccessError>{} : systemError(errno, QStringLiteral("list vault folder"));
    DIR *dir = ::fdopendir(fd);
    if (!dir) {
        const int code = errno;
        ::close(fd);
        return systemError(code, QStringLiteral("list vault folder"));
    }
    std::expected<void, FileAccessError> result;
    for (;;) {
        errno = 0;
        const dirent *entry = ::readdir(dir);
        if (!entry) {
            if (errno != 0)
                result = systemError(errno, QStringLiteral("list vault folder"));
            break;
        }
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
            continue;
        result = visit(::dirfd(dir), entry->d_name);
        if (!result)
            break;
    }
    ::closedir(dir);
    return result;
}

} // namespace

std::expected<void, FileAccessError> cleanOrphans(const QSet<QString> &knownFilenames)
{
    // Birth times are wall-clock stamps; the process start is on the boot
    // clock, which no one sets. An entry's birth is placed on the boot clock
    // through the present difference of the two: a wall clock set back since
    // only makes entries look younger (kept), never older than the process.
    const qint64 started = processStartNs();
    const qint64 wallAheadOfBoot = clockNow(CLOCK_REALTIME) + wallShift.load() - clockNow(CLOCK_BOOTTIME);
    QStringList orphans;
    auto listed = forEachEntry([&](int dirFd, const char *raw) -> std::expected<void, FileAccessError> {
        const QString name = QFile::decodeName(raw);
        // A backup of this process may still be waiting for its record.
        if (knownFilenames.contains(name) || !hasVaultNameForm(name) || isHeld(name))
            return {};
        const auto created = createdAt(dirFd, raw);
        if (created && *created - wallAheadOfBoot < started)
            orphans.append(name);
        return {};
    });
    if (!listed)
        return listed;
    for (const QString &name : orphans)
        removeEntry(vaultDirectory() + QLatin1Char('/') + name);
    return {};
}

std::expected<Stats, FileAccessError> clearEntries(const QSet<QString> &released, const QSet<QString> &recorded)
{
    // Held throughout: a backup that chooses its name meanwhile waits, so an
    // entry is judged and removed against one view of what is in flight.
    std::lock_guard lock(heldLock);
    QStringList doomed;
    auto listed = forEachEntry([&](int, const char *raw) -> std::expected<void, FileAccessError> {
        const QString name = QFile::decodeName(raw);
        if (released.contains(name)
            || (hasVaultNameForm(name) && !recorded.contains(name) && !heldNames().contains(name)))
            doomed.append(name);
        return {};
    });
    if (!listed)
        return std::unexpected(listed.error());
    for (const QString &name : doomed) {
        removeEntry(vaultDirectory() + QLatin1Char('/') + name);
        heldNames().remove(name);
    }
    return vaultStats();
}

std::expected<Stats, FileAccessError> vaultStats()
{
    Stats stats;
    auto listed = forEachEntry([&](int dirFd, const char *name) -> std::expected<void, FileAccessError> {
        // Only backups count: what "Clear vault" empties. A file someone else
        // put here is neither counted nor ever removed.
        if (!hasVaultNameForm(QFile::decodeName(name)))
            return {};
        struct stat st {};
        if (::fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
            return systemError(errno, QStringLiteral("read vault entry"));
        ++stats.fileCount;
        if (!S_ISDIR(st.st_mode))
            stats.totalBytes += st.st_size;
        return {};
    });
    if (!listed)
        return std::unexpected(listed.error());
    return stats;
}

qint64 processStartNs()
{
    return startOverridden.load() ? startOverride.load() : loadedAt;
}

void setProcessStartForTesting(std::optional<qint64> nanoseconds)
{
    startOverride.store(nanoseconds.value_or(0));
    startOverridden.store(nanoseconds.has_value());
}

void setWallClockShiftForTesting(qint64 nanoseconds)
{
    wallShift.store(nanoseconds);
}

} // namespace quimo::VaultManager
