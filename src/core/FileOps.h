#pragma once

#include <QByteArray>
#include <QString>

#include <ctime>
#include <cerrno>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>

#include <sys/types.h>

struct __dirstream;
struct stat;
struct dirent;

namespace quimo {

struct FileOpError {
    int code = 0;       // errno of the failing call
    QString message;    // "what failed: strerror", safe to log
    // A move across file systems put its copy in place, but (part of) the
    // original was kept because it changed during the move or could not be
    // removed: nothing is lost, both exist.
    bool sourceKept = false;
    // The move across file systems kept the original because it changed
    // while it was copied (it is still being written).
    bool originalChanged = false;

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
    // When the inode last changed (ctime): any write, even one whose date was
    // put back afterwards, and also a rename, chmod or new link.
    qint64 changeTimeNs = 0;
    quint64 device = 0;
    unsigned mode = 0; // st_mode: type and permission bits

    bool isDirectory() const;
    bool isSymlink() const;
    bool isRegularFile() const;
};

namespace FileOps {

// A device number as FileIdentity gives it (statx's major << 32 | minor),
// from the st_dev that stat and fstatat give.
quint64 identityDevice(dev_t device);

// A modification time as the content index stores and compares it: seconds
// since 1970 as a double, made by one division of the whole nanosecond count.
// Every place that compares against a stored time computes it this one way,
// or the last bit differs and an unchanged file looks changed.
inline double secondsSinceEpoch(qint64 nanoseconds)
{
    return double(nanoseconds) / 1e9;
}
inline double secondsSinceEpoch(const struct timespec &t)
{
    return secondsSinceEpoch(qint64(t.tv_sec) * 1'000'000'000 + t.tv_nsec);
}

// An owned file descriptor, closed when it goes.
class Descriptor
{
public:
    explicit Descriptor(int fd = -1) : m_fd(fd) {}
    ~Descriptor() { reset(); }
    Descriptor(Descriptor &&other) noexcept : m_fd(other.release()) {}
    Descriptor &operator=(Descriptor &&other) noexcept;
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;

    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }
    int release();
    void reset(int fd = -1);

private:
    int m_fd;
};

// What a move does when source and destination lie on different mounts.
enum class AcrossFileSystems {
    copy,   // copy, put the copy in place, then remove what was copied unchanged
    refuse, // fail with EXDEV and change nothing
};

// Moves a file, folder or symbolic link. Never replaces an existing destination:
// fails with EEXIST instead, even when the destination appears while the move
// runs. Within one mount it is renameat2(RENAME_NOREPLACE). Across mounts (and
// only when `across` allows it) the source is copied without following links to
// a hidden temporary name beside the destination, synced, renamed into place
// without replacing, and then each copied entry still unchanged since it was
// copied is removed. A source this process may not remove from its folder (a
// shared sticky folder, a folder it cannot write) is refused before anything
// is copied. When nothing of the original could be removed (it changed, or
// its removal was refused), the copy is taken back and the move fails with
// everything as it was; when part of it went, anything that changed or
// appeared meanwhile stays and the move reports `sourceKept`. Where the file
// system cannot rename without replacing, the move is refused (EINVAL /
// ENOSYS) rather than risk an overwrite.
std::expected<void, FileOpError> moveNoReplace(const QString &source, const QString &destination,
                                               AcrossFileSystems across = AcrossFileSystems::copy);

// The same move between two open folders (entries named by single
// components): the folders are the caller's, held since they were checked,
// and no path is looked up again, across file systems either.
std::expected<void, FileOpError> moveNoReplaceAt(int fromDir, const QByteArray &fromName, int toDir,
                                                 const QByteArray &toName,
                                                 AcrossFileSystems across = AcrossFileSystems::copy);

// Renames `fromName` in the open folder `fromDir` to `toName` in the open folder
// `toDir` without replacing and without ever copying (EXDEV across mounts), then
// syncs `toDir` so the new name survives a crash. Names are single components.
std::expected<void, FileOpError> renameNoReplaceAt(int fromDir, const QByteArray &fromName, int toDir,
                                                   const QByteArray &toName);

// The permissions a copy gets of the original's mode: read, write and execute
// for owner, group and others, never set-user-ID, set-group-ID or sticky. The
// copy belongs to whoever makes it, so a set-ID bit kept on it would lend the
// maker's rights to anyone who may run the original's copy.
constexpr unsigned copiedMode(unsigned mode)
{
    return mode & 0777;
}

// Copies a file, folder (recursively) or symbolic link (as a link) to a
// destination that must not exist. Never follows links. Regular files are cloned
// (FICLONE) where the file system can, else their data ranges are copied (holes
// stay holes); the permission bits (`copiedMode`), modification time and user.*
// extended attributes are kept.
// A failed copy removes only what it created itself.
//
// `synced` (the default) syncs every copied file and folder before the call
// returns. `withWriteback` leaves the copy to the system's own writeback: for
// a copy whose original stays whole whatever a crash does to the copy (a
// vault backup, made before a move that does not touch the original's bytes).
enum class CopySync { synced, withWriteback };
std::expected<void, FileOpError> copyNoFollow(const QString &source, const QString &destination,
                                              CopySync sync = CopySync::synced);
// The same from the entry `fromName` of the open folder `fromDir` (the
// caller's, held since it was checked; "." copies that folder itself) to the
// new entry `toName` of the open folder `toDir`: no path is looked up.
std::expected<void, FileOpError> copyNoFollowAt(int fromDir, const QByteArray &fromName, int toDir,
                                                const QByteArray &toName, CopySync sync = CopySync::synced);

// Opens the folder `path` without following any symbolic link on the way. With
// a `base` folder, `path` is relative to it and may not leave it ("..",
// absolute paths and magic links are refused); with AT_FDCWD it is absolute.
std::expected<Descriptor, FileOpError> openDirectoryNoLinks(int base, const QString &path);

// Opens a regular file for reading without following a final link and
// without waiting: a FIFO or a device put where a file was expected would
// block a plain open for ever (until a writer comes). The type is checked on
// the opened descriptor; anything but a regular file fails (EINVAL, or the
// open's own error). `st`, when given, receives the descriptor's status.
std::expected<Descriptor, FileOpError> openRegularFile(int dir, const QByteArray &path, struct stat *st = nullptr);

// statx without following a final symbolic link, plus the file system id.
std::expected<FileIdentity, FileOpError> captureIdentity(const QString &path);
// The same for the entry `name` of the open folder `dir`.
std::expected<FileIdentity, FileOpError> captureIdentityAt(int dir, const QByteArray &name);

// Removes the hidden copies of moves that an earlier run left behind when it
// stopped between the copy and the final rename: only names this program
// made, only where the move's record shows the original still in place, and
// never those of a move still running. Returns how many were removed; those
// kept are logged.
std::expected<int, FileOpError> cleanInterruptedMoves();

// Test seam: replaces renameat2 for this process (null restores the real call).
// Receives the same arguments as renameat2(AT_FDCWD, from, AT_FDCWD, to, flags);
// a rename between open folders names them as /proc/self/fd/N/name, which the
// real call resolves to the same folders.
using RenameFunction = std::function<int(const char *from, const char *to, unsigned flags)>;
void setRenameFunctionForTesting(RenameFunction function);

// Test seam: the points of a copy, move or removal where another process may
// act. `path` names the entry for the test's eyes only; the code never uses it.
enum class Step {
    opening,  // an entry was looked at and is about to be opened or read
    synced,   // a copied file or folder, or the destination's folder, was synced
    placing,  // the complete copy is about to be renamed into place
    removing, // a copied source entry is about to be checked and removed
};
using StepHook = std::function<void(Step step, const QByteArray &path)>;
void setStepHookForTesting(StepHook hook);

// Test seam: replaces readdir for the walks of this file (null restores it).
using ReadDirFunction = std::function<dirent *(__dirstream *dir)>;
void setReadDirFunctionForTesting(ReadDirFunction function);

// Test seam: pretends openat2 is missing, so folders open by a component walk.
void setOpenat2DisabledForTesting(bool disabled);

} // namespace FileOps
} // namespace quimo
