#pragma once

#include <QString>

#include <cerrno>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>

namespace quimo {

struct FileOpError {
    int code = 0;       // errno of the failing call
    QString message;    // "what failed: strerror", safe to log

    static FileOpError fromErrno(int code, const QString &what);
};

// Who a file is: enough to know it again after a rename or move. `device` is the
// st_dev of this boot and is compared within one process only; what is kept on
// disk is filesystemId + inode + birth time.
struct FileIdentity {
    quint64 filesystemId = 0;
    quint64 inode = 0;
    std::optional<qint64> birthTimeNs; // absent where the file system keeps none
    qint64 size = 0;
    qint64 modificationTimeNs = 0;
    quint64 device = 0;
    unsigned mode = 0; // st_mode: type and permission bits

    bool isDirectory() const;
    bool isSymlink() const;
    bool isRegularFile() const;
};

namespace FileOps {

// Moves a file, folder or symbolic link. Never replaces an existing destination:
// fails with EEXIST instead, even when the destination appears while the move
// runs. Within one file system it is renameat2(RENAME_NOREPLACE). Across file
// systems the source is copied without following links to a hidden temporary
// name beside the destination, synced, renamed into place without replacing, and
// only then removed. Where the file system cannot rename without replacing, the
// move is refused (EINVAL / ENOSYS) rather than risk an overwrite.
std::expected<void, FileOpError> moveNoReplace(const QString &source, const QString &destination);

// Copies a file, folder (recursively) or symbolic link (as a link) to a
// destination that must not exist. Never follows links. Regular files are cloned
// (FICLONE) where the file system can, else copied with copy_file_range; mode,
// modification time and user.* extended attributes are kept.
std::expected<void, FileOpError> copyNoFollow(const QString &source, const QString &destination);

// statx without following a final symbolic link, plus the file system id.
std::expected<FileIdentity, FileOpError> captureIdentity(const QString &path);

// Test seam: replaces renameat2 for this process (null restores the real call).
// Receives the same arguments as renameat2(AT_FDCWD, from, AT_FDCWD, to, flags).
using RenameFunction = std::function<int(const char *from, const char *to, unsigned flags)>;
void setRenameFunctionForTesting(RenameFunction function);

} // namespace FileOps
} // namespace quimo
