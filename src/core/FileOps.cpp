#include "FileOps.h"

#include <QFile>
#include <QUuid>

#include <cstring>
#include <mutex>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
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
namespace {

std::mutex renameMutex;
RenameFunction renameOverride;

int realRename(const char *from, const char *to, unsigned flags)
{
    return int(::syscall(SYS_renameat2, AT_FDCWD, from, AT_FDCWD, to, flags));
}

int doRename(const char *from, const char *to, unsigned flags)
{
    RenameFunction f;
    {
        std::lock_guard lock(renameMutex);
        f = renameOverride;
    }
    return f ? f(from, to, flags) : realRename(from, to, flags);
}

class Fd
{
public:
    explicit Fd(int fd = -1) : m_fd(fd) {}
    ~Fd() { if (m_fd >= 0) ::close(m_fd); }
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }
private:
    int m_fd;
};

using Result = std::expected<void, FileOpError>;

std::unexpected<FileOpError> fail(const QString &what)
{
    return std::unexpected(FileOpError::fromErrno(errno, what));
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

Result copyRegular(int srcFd, const struct stat &st, const QByteArray &dst)
{
    Fd out(::open(dst.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, st.st_mode & 07777));
    if (!out.valid())
        return fail(QStringLiteral("create copy"));

    bool copied = ::ioctl(out.get(), FICLONE, srcFd) == 0;
    if (!copied) {
        off_t remaining = st.st_size;
        bool rangeWorks = true;
        while (remaining > 0 && rangeWorks) {
            const ssize_t n = ::copy_file_range(srcFd, nullptr, out.get(), nullptr, size_t(remaining), 0);
            if (n < 0) {
                if (errno == EXDEV || errno == ENOSYS || errno == EOPNOTSUPP || errno == EINVAL) {
                    rangeWorks = false;
                    break;
                }
                const int saved = errno;
                ::unlink(dst.constData());
                errno = saved;
                return fail(QStringLiteral("copy data"));
            }
            if (n == 0)
                break; // the file shrank while being copied
            remaining -= n;
        }
        if (!rangeWorks) {
            // Start over with plain reads from wherever the partial copy stopped.
            const off_t done = ::lseek(out.get(), 0, SEEK_CUR);
            if (::lseek(srcFd, done, SEEK_SET) < 0)
                return fail(QStringLiteral("seek source"));
            char buffer[1 << 16];
            for (;;) {
                const ssize_t n = ::read(srcFd, buffer, sizeof buffer);
                if (n < 0) {
                    if (errno == EINTR)
                        continue;
                    const int saved = errno;
                    ::unlink(dst.constData());
                    errno = saved;
                    return fail(QStringLiteral("read source"));
                }
                if (n == 0)
                    break;
                for (ssize_t written = 0; written < n;) {
                    const ssize_t w = ::write(out.get(), buffer + written, size_t(n - written));
                    if (w < 0) {
                        if (errno == EINTR)
                            continue;
                        const int saved = errno;
                        ::unlink(dst.constData());
                        errno = saved;
                        return fail(QStringLiteral("write copy"));
                    }
                    written += w;
                }
            }
        }
    }
    copyUserXattrs(srcFd, out.get());
    ::fchmod(out.get(), st.st_mode & 07777);
    const timespec times[2] = {st.st_atim, st.st_mtim};
    ::futimens(out.get(), times);
    if (::fsync(out.get()) != 0) {
        const int saved = errno;
        ::unlink(dst.constData());
        errno = saved;
        return fail(QStringLiteral("sync copy"));
    }
    return {};
}

Result copyAt(const QByteArray &src, const QByteArray &dst);

Result copyDirectory(int srcFd, const struct stat &st, const QByteArray &src, const QByteArray &dst)
{
    if (::mkdir(dst.constData(), 0700) != 0)
        return fail(QStringLiteral("create folder"));
    Fd outFd(::open(dst.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    DIR *dir = ::fdopendir(::dup(srcFd));
    if (!dir)
        return fail(QStringLiteral("list folder"));
    Result result;
    while (dirent *entry = ::readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
            continue;
        result = copyAt(src + '/' + entry->d_name, dst + '/' + entry->d_name);
        if (!result)
            break;
    }
    ::closedir(dir);
    if (outFd.valid()) {
        copyUserXattrs(srcFd, outFd.get());
        ::fchmod(outFd.get(), st.st_mode & 07777);
        const timespec times[2] = {st.st_atim, st.st_mtim};
        ::futimens(outFd.get(), times);
    }
    return result;
}

Result copyAt(const QByteArray &src, const QByteArray &dst)
{
    struct stat st {};
    if (::lstat(src.constData(), &st) != 0)
        return fail(QStringLiteral("read source"));
    if (S_ISLNK(st.st_mode)) {
        std::vector<char> target(size_t(st.st_size > 0 ? st.st_size : PATH_MAX) + 1);
        const ssize_t n = ::readlink(src.constData(), target.data(), target.size() - 1);
        if (n < 0)
            return fail(QStringLiteral("read link"));
        target[size_t(n)] = '\0';
        if (::symlink(target.data(), dst.constData()) != 0)
            return fail(QStringLiteral("create link"));
        return {};
    }
    if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
        errno = EOPNOTSUPP; // devices, sockets and pipes are not files to move
        return fail(QStringLiteral("copy special file"));
    }
    const int flags = O_RDONLY | O_NOFOLLOW | O_CLOEXEC | (S_ISDIR(st.st_mode) ? O_DIRECTORY : 0);
    Fd in(::open(src.constData(), flags));
    if (!in.valid())
        return fail(QStringLiteral("open source"));
    struct stat opened {};
    if (::fstat(in.get(), &opened) != 0)
        return fail(QStringLiteral("read source"));
    if (opened.st_ino != st.st_ino || opened.st_dev != st.st_dev) {
        errno = EAGAIN; // replaced between the look and the open
        return fail(QStringLiteral("open source"));
    }
    return S_ISDIR(opened.st_mode) ? copyDirectory(in.get(), opened, src, dst) : copyRegular(in.get(), opened, dst);
}

Result removeTree(const QByteArray &path)
{
    struct stat st {};
    if (::lstat(path.constData(), &st) != 0)
        return errno == ENOENT ? Result{} : fail(QStringLiteral("remove"));
    if (!S_ISDIR(st.st_mode))
        return ::unlink(path.constData()) == 0 ? Result{} : fail(QStringLiteral("remove"));
    DIR *dir = ::opendir(path.constData());
    if (!dir)
        return fail(QStringLiteral("list folder"));
    Result result;
    while (dirent *entry = ::readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
            continue;
        result = removeTree(path + '/' + entry->d_name);
        if (!result)
            break;
    }
    ::closedir(dir);
    if (!result)
        return result;
    return ::rmdir(path.constData()) == 0 ? Result{} : fail(QStringLiteral("remove folder"));
}

QByteArray parentOf(const QByteArray &path)
{
    const int slash = path.lastIndexOf('/');
    if (slash < 0)
        return ".";
    return slash == 0 ? QByteArray("/") : path.left(slash);
}

} // namespace

Result moveNoReplace(const QString &source, const QString &destination)
{
    const QByteArray src = QFile::encodeName(source);
    const QByteArray dst = QFile::encodeName(destination);
    if (doRename(src.constData(), dst.constData(), RENAME_NOREPLACE) == 0)
        return {};
    const int err = errno;
    if (err == EINVAL || err == ENOSYS) {
        // The file system cannot promise not to replace: refuse rather than risk it.
        return std::unexpected(FileOpError{err, QStringLiteral("this file system cannot move without risking an overwrite")});
    }
    if (err != EXDEV)
        return std::unexpected(FileOpError::fromErrno(err, err == EEXIST ? QStringLiteral("destination exists")
                                                                            : QStringLiteral("move")));

    // Across file systems: copy beside the destination under a hidden name,
    // then put it in place without replacing, then remove the source.
    struct stat dstStat {};
    if (::lstat(dst.constData(), &dstStat) == 0)
        return std::unexpected(FileOpError::fromErrno(EEXIST, QStringLiteral("destination exists")));
    const QByteArray temp = parentOf(dst) + "/.quimo-move-" + QUuid::createUuid().toByteArray(QUuid::WithoutBraces);
    if (auto copied = copyAt(src, temp); !copied) {
        removeTree(temp);
        return copied;
    }
    if (doRename(temp.constData(), dst.constData(), RENAME_NOREPLACE) != 0) {
        const int renameErr = errno;
        removeTree(temp);
        return std::unexpected(FileOpError::fromErrno(renameErr, renameErr == EEXIST ? QStringLiteral("destination exists")
                                                                                     : QStringLiteral("move")));
    }
    if (auto removed = removeTree(src); !removed) {
        // The copy is complete at the destination; the source stays too, which
        // loses nothing. Report it so the caller can tell the user.
        return std::unexpected(FileOpError{removed.error().code,
                                           QStringLiteral("moved by copying, but the original could not be removed: ")
                                               + removed.error().message});
    }
    return {};
}

Result copyNoFollow(const QString &source, const QString &destination)
{
    const QByteArray dst = QFile::encodeName(destination);
    struct stat st {};
    if (::lstat(dst.constData(), &st) == 0)
        return std::unexpected(FileOpError::fromErrno(EEXIST, QStringLiteral("destination exists")));
    auto result = copyAt(QFile::encodeName(source), dst);
    if (!result && result.error().code != EEXIST)
        removeTree(dst);
    return result;
}

std::expected<FileIdentity, FileOpError> captureIdentity(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    struct statx sx {};
    if (::statx(AT_FDCWD, native.constData(), AT_SYMLINK_NOFOLLOW | AT_STATX_SYNC_AS_STAT,
                STATX_BASIC_STATS | STATX_BTIME, &sx) != 0)
        return std::unexpected(FileOpError::fromErrno(errno, QStringLiteral("read file identity")));

    FileIdentity id;
    id.inode = sx.stx_ino;
    id.size = qint64(sx.stx_size);
    id.mode = sx.stx_mode;
    id.device = (quint64(sx.stx_dev_major) << 32) | sx.stx_dev_minor;
    id.modificationTimeNs = qint64(sx.stx_mtime.tv_sec) * 1000000000 + sx.stx_mtime.tv_nsec;
    if (sx.stx_mask & STATX_BTIME)
        id.birthTimeNs = qint64(sx.stx_btime.tv_sec) * 1000000000 + sx.stx_btime.tv_nsec;

    // statfs follows links; for a link, ask about the folder that holds it.
    struct statfs fs {};
    const QByteArray fsPath = S_ISLNK(sx.stx_mode) ? parentOf(native) : native;
    if (::statfs(fsPath.constData(), &fs) == 0) {
        quint32 parts[2];
        static_assert(sizeof parts == sizeof fs.f_fsid);
        std::memcpy(parts, &fs.f_fsid, sizeof parts);
        id.filesystemId = (quint64(parts[0]) << 32) | parts[1];
    }
    if (id.filesystemId == 0)
        id.filesystemId = id.device; // some file systems report no id
    return id;
}

void setRenameFunctionForTesting(RenameFunction function)
{
    std::lock_guard lock(renameMutex);
    renameOverride = std::move(function);
}

} // namespace FileOps
} // namespace quimo
