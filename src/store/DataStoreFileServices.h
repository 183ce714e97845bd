#pragma once

#include "model/HistoryEntry.h"

#include <QString>

#include <memory>
#include <optional>

namespace quimo {

// What the data store needs of the file-access layer, which lives above it:
// the access gate and the identity of a recorded file. The application
// installs the one implementation at start-up (over FileAccessPolicy and
// HistoryFileIdentity); the data store and the project snapshots call it from
// any thread, so implementations must be thread-safe. The row handed to it
// belongs to the calling actor's context and is used only during the call.
//
// With nothing installed the answers are the safe ones: no path is permitted
// (no project reaches the hosted service) and no identity is recorded.
class DataStoreFileServices
{
public:
    virtual ~DataStoreFileServices();

    // The access gate's deny test: may the application touch this path?
    // Reads the access settings at the moment of the call; never fails.
    virtual bool permits(const QString &path) const = 0;

    // Where the row says its file lies now (none for a created folder).
    virtual std::optional<QString> historicalPath(const HistoryEntry &entry) const = 0;

    // Captures the identity of whatever lies at `path` and writes it into the
    // row with the status "current", without saving. False (and the row left
    // alone) when nothing is there.
    virtual bool recordCurrentIdentity(const QString &path, HistoryEntry &entry) const = 0;
    // The same for the item the row recorded at its source, now moved to
    // `path`: where it came from was read at the source (the browsers know a
    // download only by the path they saved it to, and the item's own
    // attributes moved with it), so only its place and identity are read.
    virtual bool recordMovedIdentity(const QString &path, HistoryEntry &entry) const
    {
        return recordCurrentIdentity(path, entry);
    }

    // The path with every link of its existing part resolved, so that two
    // spellings of one folder compare equal; the path itself when it can't
    // be resolved.
    virtual QString canonicalPath(const QString &path) const { return path; }

    // The process-wide implementation (null: none installed).
    static void install(std::shared_ptr<const DataStoreFileServices> services);
    static std::shared_ptr<const DataStoreFileServices> installed();

    // The installed implementation's answers, or the safe ones without one.
    static bool permitsPath(const QString &path);
    // The installed canonical form, or the path as it is without one.
    static QString canonical(const QString &path);
};

} // namespace quimo
