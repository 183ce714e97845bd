#pragma once

// The values that cross the data store's boundary for the stash records and
// the journal of moving a stash item to the Trash.

#include "DataStoreError.h"
#include "DataStoreTypes.h"

#include "model/Instant.h"

#include <QString>
#include <QUuid>

#include <expected>
#include <optional>

namespace quimo {

struct FileIdentity;

// Who a stashed file is, as its record keeps it from the moment it was
// stashed: what lies at the record's path later may be another file.
struct StashFileIdentity {
    QString device; // the file system's id, decimal (persistent, not st_dev)
    QString inode;  // decimal
    std::optional<Instant> created; // birth time, absent where the file system keeps none

    static StashFileIdentity of(const FileIdentity &identity);
    bool operator==(const StashFileIdentity &) const = default;
};

// The records of one file put into the Stash, written before it moves: its
// backup's record and its History row (pending until the move is settled),
// and its stash record with the identity of the file held.
struct StashingRecords {
    BackedUpFileMove backup;
    int vaultRetentionDays = 0;
    QString stashName;
    QString fileExtension;
    QString fromFolder;
    QString stashPath; // the free name picked for it in the stash folder
    int lifeDays = 0;
    std::optional<QString> sourceDomain;
    std::optional<StashFileIdentity> identity;
};

// The rows those records were written as.
struct StashingRows {
    QUuid history;
    QUuid stash;
    QUuid vault;
    QString stashPath;
    bool operator==(const StashingRows &) const = default;
};

// The identity of one stash item, taken before it is moved to the Trash, so
// that a file put in its place meanwhile is never thrown away.
struct StashTrashPlan {
    QUuid id;       // the stash record's id (and its journal row's)
    QString source; // standardised full path inside the stash folder
    QString device; // the file system's id, decimal (persistent, not st_dev)
    QString inode;  // decimal
    qint64 size = 0;
    Instant modified;
    std::optional<Instant> created; // birth time, where the file system keeps one

    bool operator==(const StashTrashPlan &) const = default;

    // Whether the captured file is the one `identity` describes: the same
    // file system and inode, and the same birth time where both know one (an
    // inode number is reused once its file is gone).
    bool isFile(const StashFileIdentity &identity) const;

    // Takes the identity of the item at `source`, which must lie strictly
    // inside `root`, pass through no symbolic link and pass the access gate's
    // deny test (else fileReadNoPermission), and be a regular file or a folder
    // (else fileReadCorruptFile). Attribute failures come back as fileSystem.
    static std::expected<StashTrashPlan, DataStoreError> capture(const QUuid &id, const QString &source, const QString &root);

    // Captures the same source again and fails with fileReadCorruptFile unless
    // device, inode and size are equal, the birth times (where both are known)
    // too, and the modification times differ by less than a microsecond.
    std::expected<void, DataStoreError> validate(const QString &root) const;
};

// What the store knows about one stash record.
struct StashSnapshot {
    QUuid id;
    QString path; // the record's stashPath
    Instant expiresAt;
    std::optional<StashTrashPlan> pending; // the plan of an open trash journal row
    std::optional<StashFileIdentity> recorded; // the file as stashed (records of older versions have none)
    bool operator==(const StashSnapshot &) const = default;
};

// A file found in the stash folder without a record.
struct UntrackedStashFile {
    QString filename;
    QString fileExtension;
    qint64 fileSize = 0;
    QString stashPath; // full path
    Instant stashedAt;
    Instant expiresAt;
    std::optional<QString> sourceDomain;
    bool operator==(const UntrackedStashFile &) const = default;
};

} // namespace quimo
