#include "FileOps.h"

#include "FileName.h"
#include "FileOpsInternal.h"

#include <QFile>
#include <QUuid>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <vector>

#include <sys/sysmacros.h>

#include <dirent.h>
#include <fcntl.h>
#include <linux/capability.h>
#include <linux/fs.h>
#include <linux/openat2.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace quimo {

FileOpError FileOpError::fromErrno(int code, const QString &what)
{
    return FileOpError{code, QStringLiteral("%1: %2").arg(what, QString::fromLocal8Bit(std::strerror(code)))};
}

bool FileIdentity::isDirectory() const { return S_ISDIR(mode); }
bool FileIdentity::isSymlink() const { return S_ISLNK(mode); }
bool FileIdentity::isRegularFile() const { return S_ISREG(mode); }

namespace FileOps {

quint64 identityDevice(dev_t device)
{
    return (quint64(major(device)) << 32) | minor(device);
}

Descriptor &Descriptor::operator=(Descriptor &&other) noexcept
{
    if (this != &other)
        reset(other.release());
    return *this;
}

int Descriptor::release()
{
    const int fd = m_fd;
    m_fd = -1;
    return fd;
}

void Descriptor::reset(int fd)
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = fd;
}

namespace {

// Test seams. `anySeam` keeps the walks free of locking when none is set.
std::mutex seamMutex;
std::atomic<bool> anySeam{false};
RenameFunction renameOverride;
StepHook stepHook;
ReadDirFunction readDirOverride;
std::atomic<bool> openat2Disabled{false};

void updateAnySeam()
{
    anySeam = renameOverride || stepHook || readDirOverride;
}

template <typename F>
F seam(const F &slot)
{
    if (!anySeam)
        return {};
    std::lock_guard lock(seamMutex);
    return slot;
}

QByteArray procPath(int dir, const char *name)
{
    if (dir == AT_FDCWD)
        return QByteArray(name);
    return "/proc/self/fd/" + QByteArray::number(dir) + '/' + name;
}

} // namespace

namespace detail {

std::unexpected<FileOpError> fail(int code, const QString &what)
{
    return std::unexpected(FileOpError::fromErrno(code, what));
}

std::unexpected<FileOpError> fail(const QString &what)
{
    return fail(errno, what);
}

void step(Step s, const QByteArray &path)
{
    if (const auto hook = seam(stepHook)) {
        const int saved = errno;
        hook(s, path);
        errno = saved;
    }
}

dirent *readDirectory(DIR *dir)
{
    if (const auto f = seam(readDirOverride))
        return f(dir);
    return ::readdir(dir);
}

int renameAt(int fromDir, const char *from, int toDir, const char *to, unsigned flags)
{
    if (const auto f = seam(renameOverride))
        return f(procPath(fromDir, from).constData(), procPath(toDir, to).constData(), flags);
    return int(::syscall(SYS_renameat2, fromDir, from, toDir, to, flags));
}

int sync(int fd, const QByteArray &path)
{
    const int result = ::fsync(fd);
    if (result == 0)
        step(Step::synced, path);
    return result;
}

bool sameObject(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && (a.st_mode & S_IFMT) == (b.st_mode & S_IFMT);
}

QByteArray parentOf(const QByteArray &path)
{
    QByteArray trimmed = path;
    while (trimmed.size() > 1 && trimmed.endsWith('/'))
        trimmed.chop(1);
    const int slash = trimmed.lastIndexOf('/');
    if (slash < 0)
        return ".";
    return slash == 0 ? QByteArray("/") : trimmed.left(slash);
}

QByteArray lastComponent(const QByteArray &path)
{
    QByteArray trimmed = path;
    while (trimmed.size() > 1 && trimmed.endsWith('/'))
        trimmed.chop(1);
    return trimmed.mid(trimmed.lastIndexOf('/') + 1);
}

QByteArray temporaryName(const QByteArray &key)
{
    return ".quimo-move-" + key;
}

bool isTemporaryName(const QByteArray &name, QByteArray *key)
{
    static const QByteArray prefix(".quimo-move-");
    if (!name.startsWith(prefix))
        return false;
    const QByteArray rest = name.mid(prefix.size());
    if (QUuid::fromString(QLatin1String(rest)).isNull() || rest.size() != 36)
        return false;
    if (key)
        *key = rest;
    return true;
}

} // namespace detail

using namespace detail;

namespace {

// CAP_FOWNER in the effective set: the right to remove others' entries of
// a sticky folder.
bool mayIgnoreOwnership()
{
    __user_cap_header_struct header {_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] {};
    if (::syscall(SYS_capget, &header, data) != 0)
        return false;
    return (data[CAP_TO_INDEX(CAP_FOWNER)].effective & CAP_TO_MASK(CAP_FOWNER)) != 0;
}

bool isPlainName(const QByteArray &name)
{
    return !name.isEmpty() && name != "." && name != ".." && !name.contains('/');
}

// user.* attributes only: other namespaces need privileges or mean something
// to the kernel. A file system without attributes simply has none to copy.
void copyUserXattrs(int from, int to)
{
    ssize_t size = ::flistxattr(from, nullptr, 0);
    if (size <= 0)
        return;
    std::vector<char> names(size_t(size) + 1);
    size = ::flistxattr(from, names.data(), names.size());
    if (size <= 0)
        return;
    for (const char *name = names.data(); name < names.data() + size; name += std::strlen(name) + 1) {
        if (std::strncmp(name, "user.", 5) != 0)
            continue;
        const ssize_t valueSize = ::fgetxattr(from, name, nullptr, 0);
        if (valueSize < 0)
            continue;
        std::vector<char> value(size_t(valueSize) + 1);
        const ssize_t got = ::fgetxattr(from, name, value.data(), value.size());
        if (got >= 0)
            ::fsetxattr(to, name, value.data(), size_t(got), 0);
    }
}

void copyAttributes(int from, int to, const struct stat &st)
{
    copyUserXattrs(from, to);
    ::fchmod(to, copiedMode(st.st_mode));
    const timespec times[2] = {st.st_atim, st.st_mtim};
    ::futimens(to, times);
}

// Copies bytes [from, to) at the same offsets. `reached` is where the source
// ended, short of `to` when the file shrank meanwhile.
Result copyRange(int in, int out, off_t from, off_t to, off_t &reached)
{
    off_t inOffset = from;
    off_t outOffset = from;
    bool kernelCopy = true;
    std::vector<char> buffer;
    while (inOffset < to) {
        if (kernelCopy) {
            const ssize_t n = ::copy_file_range(in, &inOffset, out, &outOffset, size_t(to - inOffset), 0);
            if (n > 0)
                continue;
            if (n == 0)
                break;
            if (errno == EINTR)
                continue;
            if (errno != EXDEV && errno != ENOSYS && errno != EOPNOTSUPP && errno != EINVAL)
                return fail(QStringLiteral("copy data"));
            kernelCopy = false; // carry on with plain reads from where it stopped
            buffer.resize(1 << 16);
        }
        const ssize_t n = ::pread(in, buffer.data(), size_t(std::min<off_t>(to - inOffset, off_t(buffer.size()))), inOffset);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return fail(QStringLiteral("read source"));
        }
        if (n == 0)
            break;
        for (ssize_t written = 0; written < n;) {
            const ssize_t w = ::pwrite(out, buffer.data() + written, size_t(n - written), outOffset);
            if (w < 0) {
                if (errno == EINTR)
                    continue;
                return fail(QStringLiteral("write copy"));
            }
            written += w;
            outOffset += w;
        }
        inOffset += n;
    }
    reached = inOffset;
    return {};
}

// Copies only the data ranges of the first `size` bytes, so holes stay holes;
// where the file system cannot tell holes apart, everything counts as data.
Result copyData(int in, int out, off_t size)
{
    off_t end = size;
    off_t position = 0;
    bool holesKnown = true;
    while (position < end) {
        off_t data = position;
        if (holesKnown) {
            data = ::lseek(in, position, SEEK_DATA);
            if (data < 0) {
                if (errno == ENXIO)
                    break; // only a hole remains
                if (errno != EINVAL && errno != EOPNOTSUPP)
                    return fail(QStringLiteral("read source"));
                holesKnown = false;
                data = position;
            }
        }
        if (data >= end)
            break;
        off_t hole = holesKnown ? ::lseek(in, data, SEEK_HOLE) : end;
        if (hole < 0 || hole > end)
            hole = end;
        off_t reached = data;
        if (auto copied = copyRange(in, out, data, hole, reached); !copied)
            return copied;
        if (reached < hole) {
            end = reached; // the file shrank while being copied
            break;
        }
        position = hole;
    }
    if (::ftruncate(out, end) != 0)
        return fail(QStringLiteral("write copy"));
    return {};
}

Result copyRegular(int in, const struct stat &st, int toDir, const QByteArray &toName, bool &created,
                   struct stat &made, const QByteArray &shownPath, bool synced)
{
    Descriptor out(::openat(toDir, toName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!out.valid())
        return fail(QStringLiteral("create copy"));
    created = true;
    if (::fstat(out.get(), &made) != 0)
        return fail(QStringLiteral("create copy"));
    if (::ioctl(out.get(), FICLONE, in) != 0) {
        if (auto copied = copyData(in, out.get(), st.st_size); !copied)
            return copied;
    }
    copyAttributes(in, out.get(), st);
    if (synced && sync(out.get(), shownPath) != 0)
        return fail(QStringLiteral("sync copy"));
    return {};
}

Result copyDirectory(int in, const struct stat &st, int toDir, const QByteArray &toName, CopiedEntry &record,
                     bool &created, struct stat &made, const QByteArray &shownPath, bool synced)
{
    if (::mkdirat(toDir, toName.constData(), 0700) != 0)
        return fail(QStringLiteral("create folder"));
    created = true;
    Descriptor out(::openat(toDir, toName.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!out.valid() || ::fstat(out.get(), &made) != 0)
        return fail(QStringLiteral("open copied folder"));
    const int listed = ::fcntl(in, F_DUPFD_CLOEXEC, 0);
    DIR *dir = listed >= 0 ? ::fdopendir(listed) : nullptr;
    if (!dir) {
        const int code = errno;
        if (listed >= 0)
            ::close(listed);
        return fail(code, QStringLiteral("list folder"));
    }
    ::rewinddir(dir);
    Result result;
    for (;;) {
        errno = 0;
        const dirent *entry = readDirectory(dir);
        if (!entry) {
            if (errno != 0) // an error is not the end of the folder
                result = fail(QStringLiteral("list folder"));
            break;
        }
        const QByteArray name(entry->d_name);
        if (name == "." || name == "..")
            continue;
        CopiedEntry child;
        child.name = name.toStdString();
        bool childCreated = false;
        struct stat childMade {};
        // On failure the caller removes this whole folder, which it created.
        result = copyEntry(::dirfd(dir), name, out.get(), name, child, childCreated, childMade, shownPath + '/' + name,
                           synced);
        if (!result)
            break;
        record.children.push_back(std::move(child));
    }
    ::closedir(dir);
    if (!result)
        return result;
    std::sort(record.children.begin(), record.children.end(),
              [](const CopiedEntry &a, const CopiedEntry &b) { return a.name < b.name; });
    copyAttributes(in, out.get(), st);
    // Its entries must be on disk before the original can go.
    if (synced && sync(out.get(), shownPath) != 0)
        return fail(QStringLiteral("sync copied folder"));
    return {};
}

} // namespace

namespace detail {

Result copyEntry(int fromDir, const QByteArray &name, int toDir, const QByteArray &toName, CopiedEntry &record,
                 bool &created, struct stat &made, const QByteArray &shownPath, bool synced)
{
    struct stat look {};
    if (::fstatat(fromDir, name.constData(), &look, AT_SYMLINK_NOFOLLOW) != 0)
        return fail(QStringLiteral("read source"));
    step(Step::opening, shownPath);

    if (S_ISLNK(look.st_mode)) {
        std::vector<char> target(size_t(look.st_size > 0 ? look.st_size : PATH_MAX) + 2);
        const ssize_t n = ::readlinkat(fromDir, name.constData(), target.data(), target.size() - 1);
        if (n < 0)
            return fail(errno == EINVAL ? EAGAIN : errno, QStringLiteral("read link"));
        struct stat again {};
        if (size_t(n) >= target.size() - 1 || ::fstatat(fromDir, name.constData(), &again, AT_SYMLINK_NOFOLLOW) != 0 ||
            !sameObject(again, look))
            return fail(EAGAIN, QStringLiteral("read link")); // replaced while being read
        target[size_t(n)] = '\0';
        record.status = again;
        if (::symlinkat(target.data(), toDir, toName.constData()) != 0)
            return fail(QStringLiteral("create link"));
        created = true;
        if (::fstatat(toDir, toName.constData(), &made, AT_SYMLINK_NOFOLLOW) != 0)
            return fail(QStringLiteral("create link"));
        return {};
    }
    if (!S_ISREG(look.st_mode) && !S_ISDIR(look.st_mode))
        return fail(EOPNOTSUPP, QStringLiteral("copy special file")); // devices, sockets and pipes are not files to move

    // Non-blocking, so that a pipe put in its place cannot stall the open;
    // the type is then read from the descriptor itself.
    const bool isDirectory = S_ISDIR(look.st_mode);
    Descriptor in(::openat(fromDir, name.constData(),
                           O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | (isDirectory ? O_DIRECTORY : 0)));
    if (!in.valid())
        return fail(errno == ELOOP || errno == ENOTDIR ? EAGAIN : errno, QStringLiteral("open source"));
    struct stat opened {};
    if (::fstat(in.get(), &opened) != 0)
        return fail(QStringLiteral("read source"));
    if (!sameObject(opened, look))
        return fail(EAGAIN, QStringLiteral("open source")); // replaced between the look and the open
    if (!isDirectory) {
        const int flags = ::fcntl(in.get(), F_GETFL);
        if (flags < 0 || ::fcntl(in.get(), F_SETFL, flags & ~O_NONBLOCK) != 0)
            return fail(QStringLiteral("open source"));
    }
    record.status = opened; // before any byte is read: later writes show as changes
    return isDirectory ? copyDirectory(in.get(), opened, toDir, toName, record, created, made, shownPath, synced)
                       : copyRegular(in.get(), opened, toDir, toName, created, made, shownPath, synced);
}

void removeCreated(int dir, const QByteArray &name, const struct stat &identity)
{
    struct stat now {};
    if (::fstatat(dir, name.constData(), &now, AT_SYMLINK_NOFOLLOW) != 0 || !sameObject(now, identity))
        return;
    if (!S_ISDIR(now.st_mode)) {
        ::unlinkat(dir, name.constData(), 0);
        return;
    }
    const int fd = ::openat(dir, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat opened {};
    if (fd < 0)
        return;
    DIR *listing = ::fstat(fd, &opened) == 0 && sameObject(opened, identity) ? ::fdopendir(fd) : nullptr;
    if (!listing) {
        ::close(fd);
        return;
    }
    std::vector<QByteArray> names;
    for (;;) {
        errno = 0;
        const dirent *entry = readDirectory(listing);
        if (!entry)
            break;
        const QByteArray child(entry->d_name);
        if (child != "." && child != "..")
            names.push_back(child);
    }
    for (const QByteArray &child : names) {
        struct stat childStatus {};
        if (::fstatat(::dirfd(listing), child.constData(), &childStatus, AT_SYMLINK_NOFOLLOW) == 0)
            removeCreated(::dirfd(listing), child, childStatus);
    }
    ::closedir(listing);
    ::unlinkat(dir, name.constData(), AT_REMOVEDIR);
}

} // namespace detail

namespace {

struct Removal {
    int kept = 0;
    int removed = 0; // entries of the original already gone
    std::optional<FileOpError> error;

    void keep(const std::optional<FileOpError> &why = std::nullopt)
    {
        ++kept;
        if (why && !error)
            error = why;
    }
};

bool unchangedSince(const struct stat &now, const struct stat &copied)
{
    return sameObject(now, copied) && now.st_size == copied.st_size &&
           now.st_mtim.tv_sec == copied.st_mtim.tv_sec && now.st_mtim.tv_nsec == copied.st_mtim.tv_nsec &&
           now.st_ctim.tv_sec == copied.st_ctim.tv_sec && now.st_ctim.tv_nsec == copied.st_ctim.tv_nsec;
}

// Removes the source entry `copied.name` of `dir` as far as it is still what
// was copied: a file, link or folder that is another object now, a file
// written to since it was opened, and anything that appeared in a folder stay.
// Folders are opened without following links and checked to be the folder
// copied, so nothing outside the moved item can be reached.
void removeCopied(int dir, const CopiedEntry &copied, Removal &removal, const QByteArray &shownPath)
{
    step(Step::removing, shownPath);
    const QByteArray name = QByteArray::fromStdString(copied.name);
    struct stat now {};
    if (::fstatat(dir, name.constData(), &now, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno != ENOENT)
            removal.keep(FileOpError::fromErrno(errno, QStringLiteral("read original")));
        return; // already gone: nothing of it to keep
    }
    if (!sameObject(now, copied.status)) {
        removal.keep();
        return;
    }
    if (!S_ISDIR(now.st_mode)) {
        if (!unchangedSince(now, copied.status))
            removal.keep();
        else if (::unlinkat(dir, name.constData(), 0) != 0 && errno != ENOENT)
            removal.keep(FileOpError::fromErrno(errno, QStringLiteral("remove original")));
        else
            ++removal.removed;
        return;
    }

    const int fd = ::openat(dir, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        removal.keep(errno == ELOOP || errno == ENOTDIR
                         ? std::nullopt
                         : std::optional(FileOpError::fromErrno(errno, QStringLiteral("open original folder"))));
        return;
    }
    struct stat opened {};
    DIR *listing = ::fstat(fd, &opened) == 0 && sameObject(opened, copied.status) ? ::fdopendir(fd) : nullptr;
    if (!listing) {
        ::close(fd);
        removal.keep(); // swapped since the look: not the folder copied
        return;
    }
    const int keptBefore = removal.kept;
    std::vector<QByteArray> names;
    for (;;) {
        errno = 0;
        const dirent *entry = readDirectory(listing);
        if (!entry) {
            if (errno != 0)
                removal.keep(FileOpError::fromErrno(errno, QStringLiteral("list original folder")));
            break;
        }
        const QByteArray child(entry->d_name);
        if (child != "." && child != "..")
            names.push_back(child);
    }
    if (removal.kept == keptBefore) {
        for (const QByteArray &child : names) {
            const std::string key = child.toStdString();
            const auto found = std::lower_bound(copied.children.begin(), copied.children.end(), key,
                                                [](const CopiedEntry &e, const std::string &k) { return e.name < k; });
            if (found == copied.children.end() || found->name != key)
                removal.keep(); // appeared during the move: never copied
            else
                removeCopied(::dirfd(listing), *found, removal, shownPath + '/' + child);
        }
    }
    ::closedir(listing);
    if (removal.kept != keptBefore)
        return;
    if (::unlinkat(dir, name.constData(), AT_REMOVEDIR) != 0)
        removal.keep(errno == ENOTEMPTY || errno == EEXIST
                         ? std::nullopt
                         : std::optional(FileOpError::fromErrno(errno, QStringLiteral("remove original folder"))));
    else
        ++removal.removed;
}

// Whether this process may remove the entry `look` from the open folder
// `dir`, as the kernel judges an unlink: write and search on the folder, and
// in a sticky folder (a shared one, like /tmp) owning the entry or the
// folder, or the right to ignore ownership. Asked before anything is copied,
// so that a move which could only end with the file twice changes nothing.
Result mayRemoveFrom(int dir, const struct stat &look)
{
    if (::faccessat(dir, ".", W_OK | X_OK, AT_EACCESS) != 0)
        return fail(QStringLiteral("the original cannot be removed from its folder"));
    struct stat folder {};
    if (::fstat(dir, &folder) != 0)
        return fail(QStringLiteral("read source folder"));
    const uid_t self = ::geteuid();
    if ((folder.st_mode & S_ISVTX) && look.st_uid != self && folder.st_uid != self && !mayIgnoreOwnership())
        return fail(EPERM, QStringLiteral("the original belongs to another user in a shared folder, which lets only its "
                                          "owner remove it"));
    return {};
}

std::expected<Descriptor, FileOpError> openFolderOf(const QByteArray &path, const QString &what)
{
    Descriptor fd(::open(parentOf(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd.valid())
        return fail(what);
    return fd;
}

QByteArray folderPath(int fd)
{
    char buffer[PATH_MAX + 1];
    const QByteArray link = "/proc/self/fd/" + QByteArray::number(fd);
    const ssize_t n = ::readlink(link.constData(), buffer, PATH_MAX);
    return n > 0 ? QByteArray(buffer, int(n)) : QByteArray();
}

std::unexpected<FileOpError> renameFailure(int code)
{
    return fail(code, code == EEXIST ? QStringLiteral("destination exists") : QStringLiteral("move"));
}

// Both ends of a copy or move: the folders that hold them, held open, and
// the names in them. The destination must not exist.
struct Ends {
    Descriptor fromDir;
    Descriptor toDir;
    QByteArray name;
    QByteArray toName;
};

std::expected<Ends, FileOpError> openEnds(const QByteArray &src, const QByteArray &dst, const QString &what)
{
    Ends ends{Descriptor(), Descriptor(), lastComponent(src), lastComponent(dst)};
    if (!isPlainName(ends.name) || !isPlainName(ends.toName))
        return fail(EINVAL, what);
    auto fromDir = openFolderOf(src, QStringLiteral("open source folder"));
    if (!fromDir)
        return std::unexpected(fromDir.error());
    auto toDir = openFolderOf(dst, QStringLiteral("open destination folder"));
    if (!toDir)
        return std::unexpected(toDir.error());
    ends.fromDir = std::move(*fromDir);
    ends.toDir = std::move(*toDir);
    struct stat there {};
    if (::fstatat(ends.toDir.get(), ends.toName.constData(), &there, AT_SYMLINK_NOFOLLOW) == 0)
        return fail(EEXIST, QStringLiteral("destination exists"));
    return ends;
}

Result moveByCopy(Ends *ends, const QByteArray &src, const QByteArray &dst)
{
    const QByteArray &name = ends->name;
    const QByteArray &toName = ends->toName;
    Descriptor *fromDir = &ends->fromDir;
    Descriptor *toDir = &ends->toDir;
    struct stat look {};
    if (::fstatat(fromDir->get(), name.constData(), &look, AT_SYMLINK_NOFOLLOW) != 0)
        return fail(QStringLiteral("read source"));
    if (auto removable = mayRemoveFrom(fromDir->get(), look); !removable)
        return removable;

    // Copy beside the destination under a hidden name, then put it in place
    // without replacing, then remove what was copied.
    const QByteArray key = QUuid::createUuid().toByteArray(QUuid::WithoutBraces);
    const QByteArray temp = temporaryName(key);
    MoveRecord record = MoveRecord::open(key, folderPath(fromDir->get()) + '/' + name, look,
                                         folderPath(toDir->get()) + '/' + temp);
    CopiedEntry copied;
    copied.name = name.toStdString();
    bool created = false;
    struct stat made {};
    if (auto result = copyEntry(fromDir->get(), name, toDir->get(), temp, copied, created, made, src); !result) {
        if (created)
            removeCreated(toDir->get(), temp, made);
        return result;
    }

    // The order below is what keeps a crash from losing the item: every copied
    // file and folder was synced above, so the copy is whole on disk before
    // its name appears; the destination's folder is synced after the rename,
    // so the name is on disk before the first entry of the original goes.
    // A crash before that sync leaves the original whole (and at worst a
    // hidden copy that the next start removes); a crash during the removal
    // leaves the complete copy and part of the original, never neither.
    // Removing the original needs no sync: if its removal is undone by a
    // crash, the item exists twice, which loses nothing.
    step(Step::placing, dst);
    if (renameAt(toDir->get(), temp.constData(), toDir->get(), toName.constData(), RENAME_NOREPLACE) != 0) {
        const int code = errno;
        removeCreated(toDir->get(), temp, made);
        return renameFailure(code);
    }
    record.finish();
    if (sync(toDir->get(), parentOf(dst)) != 0) {
        FileOpError error = FileOpError::fromErrno(errno, QStringLiteral("moved by copying, but the copy could not be "
                                                                          "synced, so the original was kept: sync folder"));
        error.sourceKept = true;
        return std::unexpected(error);
    }

    Removal removal;
    removeCopied(fromDir->get(), copied, removal, src);
    if (removal.kept == 0)
        return {};
    FileOpError error = removal.error.value_or(FileOpError::fromErrno(EBUSY, QStringLiteral("changed during the move")));
    error.originalChanged = !removal.error;
    // Nothing of the original went: the copy is taken back, and the move
    // failed with everything as it was. (Its removal needs no sync: undone
    // by a crash, it leaves the item twice, which loses nothing.)
    struct stat placed {};
    if (removal.removed == 0) {
        removeCreated(toDir->get(), toName, made);
        if (::fstatat(toDir->get(), toName.constData(), &placed, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT) {
            error.message = QStringLiteral("not moved, the copy was taken back: ") + error.message;
            return std::unexpected(error);
        }
    }
    // Part of the original is gone already: the copy is complete at the
    // destination and what stays of the original loses nothing. Report it
    // so the caller can tell the user.
    error.message =
        QStringLiteral("moved by copying, but %1 item(s) of the original were kept: ").arg(removal.kept) + error.message;
    error.sourceKept = true;
    return std::unexpected(error);
}

} // namespace

Result moveNoReplace(const QString &source, const QString &destination, AcrossFileSystems across)
{
    const QByteArray src = QFile::encodeName(source);
    const QByteArray dst = QFile::encodeName(destination);
    if (renameAt(AT_FDCWD, src.constData(), AT_FDCWD, dst.constData(), RENAME_NOREPLACE) == 0)
        return {};
    const int err = errno;
    if (err == EINVAL || err == ENOSYS) {
        // The file system cannot promise not to replace: refuse rather than risk it.
        return std::unexpected(FileOpError{err, QStringLiteral("this file system cannot move without risking an overwrite")});
    }
    if (err != EXDEV)
        return renameFailure(err);
    if (across == AcrossFileSystems::refuse)
        return fail(EXDEV, QStringLiteral("move refused: the destination is on another file system or mount"));
    auto ends = openEnds(src, dst, QStringLiteral("move"));
    if (!ends)
        return std::unexpected(ends.error());
    return moveByCopy(&*ends, src, dst);
}

Result moveNoReplaceAt(int fromDir, const QByteArray &fromName, int toDir, const QByteArray &toName,
                       AcrossFileSystems across)
{
    if (!isPlainName(fromName) || !isPlainName(toName))
        return fail(EINVAL, QStringLiteral("move"));
    if (renameAt(fromDir, fromName.constData(), toDir, toName.constData(), RENAME_NOREPLACE) == 0) {
        if (sync(toDir, folderPath(toDir)) != 0)
            return fail(QStringLiteral("sync destination folder"));
        return {};
    }
    const int err = errno;
    if (err == EINVAL || err == ENOSYS)
        return std::unexpected(FileOpError{err, QStringLiteral("this file system cannot move without risking an overwrite")});
    if (err != EXDEV)
        return renameFailure(err);
    if (across == AcrossFileSystems::refuse)
        return fail(EXDEV, QStringLiteral("move refused: the destination is on another file system or mount"));
    // The copy works on duplicates of the folders the caller holds: nothing
    // is looked up by name again.
    Ends ends{Descriptor(::fcntl(fromDir, F_DUPFD_CLOEXEC, 0)), Descriptor(::fcntl(toDir, F_DUPFD_CLOEXEC, 0)),
              fromName, toName};
    if (!ends.fromDir.valid() || !ends.toDir.valid())
        return fail(QStringLiteral("move"));
    struct stat there {};
    if (::fstatat(ends.toDir.get(), toName.constData(), &there, AT_SYMLINK_NOFOLLOW) == 0)
        return fail(EEXIST, QStringLiteral("destination exists"));
    return moveByCopy(&ends, folderPath(fromDir) + '/' + fromName, folderPath(toDir) + '/' + toName);
}

Result renameNoReplaceAt(int fromDir, const QByteArray &fromName, int toDir, const QByteArray &toName)
{
    if (!isPlainName(fromName) || !isPlainName(toName))
        return fail(EINVAL, QStringLiteral("move"));
    if (renameAt(fromDir, fromName.constData(), toDir, toName.constData(), RENAME_NOREPLACE) != 0) {
        const int err = errno;
        if (err == EINVAL || err == ENOSYS)
            return std::unexpected(FileOpError{err, QStringLiteral("this file system cannot move without risking an overwrite")});
        return renameFailure(err);
    }
    if (sync(toDir, folderPath(toDir)) != 0)
        return fail(QStringLiteral("sync destination folder"));
    return {};
}

namespace {

// One entry copied between two open folders; `shownPath` names it for
// messages and the test seam only.
Result copyBetween(int fromDir, const QByteArray &fromName, int toDir, const QByteArray &toName,
                   const QByteArray &shownPath, CopySync sync)
{
    CopiedEntry copied;
    bool created = false;
    struct stat made {};
    auto result = copyEntry(fromDir, fromName, toDir, toName, copied, created, made, shownPath, sync == CopySync::synced);
    if (!result && created)
        removeCreated(toDir, toName, made); // only what this call made
    return result;
}

} // namespace

Result copyNoFollow(const QString &source, const QString &destination, CopySync sync)
{
    const QByteArray src = QFile::encodeName(source);
    const QByteArray dst = QFile::encodeName(destination);
    auto ends = openEnds(src, dst, QStringLiteral("copy"));
    if (!ends)
        return std::unexpected(ends.error());
    return copyBetween(ends->fromDir.get(), ends->name, ends->toDir.get(), ends->toName, src, sync);
}

Result copyNoFollowAt(int fromDir, const QByteArray &fromName, int toDir, const QByteArray &toName, CopySync sync)
{
    if ((!isPlainName(fromName) && fromName != ".") || !isPlainName(toName))
        return fail(EINVAL, QStringLiteral("copy"));
    return copyBetween(fromDir, fromName, toDir, toName, folderPath(fromDir) + '/' + fromName, sync);
}

std::expected<Descriptor, FileOpError> openDirectoryNoLinks(int base, const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    const bool absolute = native.startsWith('/');
    if (absolute != (base == AT_FDCWD) || native.split('/').contains(".."))
        return fail(EINVAL, QStringLiteral("open folder"));
    constexpr int flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    if (!openat2Disabled) {
        struct open_how how {};
        how.flags = flags;
        how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS | (absolute ? 0 : RESOLVE_BENEATH);
        const QByteArray target = native.isEmpty() ? QByteArray(".") : native;
        const int fd = int(::syscall(SYS_openat2, base, target.constData(), &how, sizeof how));
        if (fd >= 0)
            return Descriptor(fd);
        if (errno != ENOSYS)
            return fail(QStringLiteral("open folder"));
    }
    // Without openat2: one component at a time, none of them a link.
    Descriptor current(absolute ? ::open("/", flags) : ::openat(base, ".", flags));
    if (!current.valid())
        return fail(QStringLiteral("open folder"));
    for (const QByteArray &part : native.split('/')) {
        if (part.isEmpty() || part == ".")
            continue;
        Descriptor next(::openat(current.get(), part.constData(), flags));
        if (!next.valid())
            return fail(QStringLiteral("open folder"));
        current = std::move(next);
    }
    return current;
}

std::expected<Descriptor, FileOpError> openRegularFile(int dir, const QByteArray &path, struct stat *st)
{
    Descriptor fd(::openat(dir, path.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (!fd.valid())
        return fail(QStringLiteral("open file"));
    struct stat own {};
    struct stat &status = st ? *st : own;
    if (::fstat(fd.get(), &status) != 0)
        return fail(QStringLiteral("open file"));
    if (!S_ISREG(status.st_mode))
        return fail(EINVAL, QStringLiteral("open file"));
    return fd;
}

std::expected<FileIdentity, FileOpError> captureIdentityAt(int dir, const QByteArray &name)
{
    // One descriptor for the entry itself (the link, for a link), so the
    // status and the file system are read from the same object.
    Descriptor fd(::openat(dir, name.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.valid())
        return fail(QStringLiteral("read file identity"));
    struct statx sx {};
    if (::statx(fd.get(), "", AT_EMPTY_PATH | AT_STATX_SYNC_AS_STAT, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0)
        return fail(QStringLiteral("read file identity"));

    FileIdentity id;
    id.inode = sx.stx_ino;
    id.size = qint64(sx.stx_size);
    id.mode = sx.stx_mode;
    id.device = (quint64(sx.stx_dev_major) << 32) | sx.stx_dev_minor;
    id.modificationTimeNs = qint64(sx.stx_mtime.tv_sec) * 1000000000 + sx.stx_mtime.tv_nsec;
    id.changeTimeNs = qint64(sx.stx_ctime.tv_sec) * 1000000000 + sx.stx_ctime.tv_nsec;
    if (sx.stx_mask & STATX_BTIME)
        id.birthTimeNs = qint64(sx.stx_btime.tv_sec) * 1000000000 + sx.stx_btime.tv_nsec;

    struct statfs fs {};
    if (::fstatfs(fd.get(), &fs) == 0) {
        quint32 parts[2];
        static_assert(sizeof parts == sizeof fs.f_fsid);
        std::memcpy(parts, &fs.f_fsid, sizeof parts);
        id.filesystemId = (quint64(parts[0]) << 32) | parts[1];
    }
    if (id.filesystemId == 0)
        id.filesystemId = id.device; // some file systems report no id
    return id;
}

std::expected<FileIdentity, FileOpError> captureIdentity(const QString &path)
{
    return captureIdentityAt(AT_FDCWD, FileName::encode(path));
}

void setRenameFunctionForTesting(RenameFunction function)
{
    std::lock_guard lock(seamMutex);
    renameOverride = std::move(function);
    updateAnySeam();
}

void setStepHookForTesting(StepHook hook)
{
    std::lock_guard lock(seamMutex);
    stepHook = std::move(hook);
    updateAnySeam();
}

void setReadDirFunctionForTesting(ReadDirFunction function)
{
    std::lock_guard lock(seamMutex);
    readDirOverride = std::move(function);
    updateAnySeam();
}

void setOpenat2DisabledForTesting(bool disabled)
{
    openat2Disabled = disabled;
}

} // namespace FileOps
} // namespace quimo
