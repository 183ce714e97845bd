#pragma once

// Shared by the FileOps sources only.

#include "FileOps.h"

#include <sys/stat.h>

#include <string>
#include <vector>

namespace quimo::FileOps::detail {

using Result = std::expected<void, FileOpError>;

std::unexpected<FileOpError> fail(const QString &what);
std::unexpected<FileOpError> fail(int code, const QString &what);

void step(Step s, const QByteArray &path);
dirent *readDirectory(__dirstream *dir);
int renameAt(int fromDir, const char *from, int toDir, const char *to, unsigned flags);
int sync(int fd, const QByteArray &path);

// What a copy found and copied: the entry's status when it was opened (before
// any byte was read), and for a folder what it held.
struct CopiedEntry {
    std::string name;
    struct stat status {};
    std::vector<CopiedEntry> children; // folders only, sorted by name
};

// Copies the entry `name` of `fromDir` to the new name `toName` in `toDir`.
// `created` tells whether `toName` was made by this call (and so is ours to
// remove on failure), `madeIdentity` what was made. With `synced`, every
// copied file and folder is synced before it counts as copied.
Result copyEntry(int fromDir, const QByteArray &name, int toDir, const QByteArray &toName, CopiedEntry &record,
                 bool &created, struct stat &madeIdentity, const QByteArray &shownPath, bool synced = true);

// Removes `name` in `dir` and everything below it, but only while it is still
// the entry with `identity` (device and inode): what a failed copy made.
void removeCreated(int dir, const QByteArray &name, const struct stat &identity);

bool sameObject(const struct stat &a, const struct stat &b);

QByteArray parentOf(const QByteArray &path);
QByteArray lastComponent(const QByteArray &path);

// The hidden name a move copies to before the final rename; `key` is unique.
QByteArray temporaryName(const QByteArray &key);
bool isTemporaryName(const QByteArray &name, QByteArray *key = nullptr);

// The record of a move across mounts, kept while its copy exists under a
// hidden name (see FileOpsMoveRecords.cpp).
class MoveRecord
{
public:
    MoveRecord() = default;
    MoveRecord(MoveRecord &&) = default;
    MoveRecord &operator=(MoveRecord &&) = default;
    ~MoveRecord();
    // Best effort: a move without a record only loses the clean-up.
    static MoveRecord open(const QByteArray &key, const QByteArray &source, const struct stat &sourceStatus,
                           const QByteArray &temporaryPath);
    void finish();

private:
    Descriptor m_fd;
    QByteArray m_name;
};

} // namespace quimo::FileOps::detail
