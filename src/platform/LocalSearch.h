#pragma once

#include "core/Async.h"

#include <QString>

#include <functional>
#include <optional>

namespace quimo {

// The search of the local disk that stands in for a system-wide file index: a
// bounded, depth-first walk of one folder tree with openat/getdents. It never
// follows a symbolic link (a link is reported as itself and never entered),
// reads each entry without following it, skips hidden entries unless asked,
// and stops at an item count, a depth and a deadline. What is a match, and
// which places are out of bounds, is decided by the caller's visitor.
namespace LocalSearch {

// One entry met by the walk, as the entry itself (never a link's target).
struct Entry {
    QString path;      // root path + "/" + the names below it
    QString name;      // last path component
    QByteArray nativeName; // the same as the file system has it
    // The folder that holds it, open while the visitor runs (never kept
    // beyond the visit): a read of the entry itself goes through it, not
    // through `path` looked up again.
    int folder = -1;
    int depth = 0;     // the root's direct children are depth 1
    unsigned mode = 0; // st_mode
    quint64 filesystemId = 0; // persistent file system id (statfs f_fsid)
    quint64 inode = 0;
    qint64 size = 0;
    std::optional<qint64> birthTimeNs;
    qint64 modificationTimeNs = 0;

    bool isDirectory() const;
    bool isSymlink() const;
    bool isRegularFile() const;
};

enum class Visit {
    Continue,     // go on (into the entry, when it is a folder)
    SkipChildren, // go on, but not into this folder
    Stop,         // end the whole walk
};

struct Limits {
    qint64 maxItems = 0;       // entries examined over every walk sharing one Progress; 0: no limit
    int maxDepth = 0;          // deepest level visited; 0: no limit
    bool skipHidden = true;    // names beginning with "." are neither visited nor entered
    const Clock *clock = nullptr; // measures the deadline (null: the boot clock)
    std::optional<Clock::Duration> deadline; // on that clock; past it the walk ends
    // An entry that cannot be read or a folder that cannot be opened ends the
    // walk with the error recorded, instead of being passed over.
    bool stopOnError = false;
    // Entries carry only their kind (mode's file type bits), taken from the
    // folder listing where the file system gives it, instead of a lookup of
    // every entry: size, times and inode stay 0 and the file-system id is the
    // folder's. For walks that match names.
    bool typeFromListing = false;
};

// Shared by consecutive walks that count against one limit.
struct Progress {
    qint64 examined = 0;
    bool itemLimitReached = false;
    bool deadlinePassed = false;
    bool stopped = false; // a visitor said Stop
    int error = 0;        // errno of the first failure, with stopOnError
    QString errorPath;

    bool ended() const { return itemLimitReached || deadlinePassed || stopped || error != 0; }
};

using Visitor = std::function<Visit(const Entry &entry)>;

// Walks below `root` (the root itself is not visited). A root that cannot be
// opened as a folder, or is a symbolic link, yields nothing (with stopOnError:
// an error whose errorPath is the root). A sub-folder that
// cannot be opened is passed over. Returns false when the walk ended early
// (limit, deadline or Stop), true when it ran through.
bool walk(const QString &root, const Limits &limits, Progress &progress, const Visitor &visit);
// The same below a folder already open as `folder` (the walk takes it; a
// descriptor that is not a folder yields nothing), its path `root` naming the
// entries: for a root the access gate holds, which the walk must not open
// again by its path.
bool walk(int folder, const QString &root, const Limits &limits, Progress &progress, const Visitor &visit);

// The clock's reading `budget` from now, for Limits::deadline.
Clock::Duration deadlineAfter(const Clock *clock, Clock::Duration budget);

} // namespace LocalSearch
} // namespace quimo
