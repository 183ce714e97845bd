#pragma once

#include "FileAccessError.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <expected>
#include <optional>

namespace quimo {

class CheckedPath;

// The Vault: backup copies of the user's files, made before Quimo moves,
// renames or stashes them. A private folder of the product folder
// ($XDG_DATA_HOME/Quimo/Vault, mode 0700) holding one entry per backup under
// a fresh name: an upper-case UUID, ".", and the item's extension as it was.
// Which backup belongs to which change, and when it expires, is the data
// store's business; this namespace only handles the files. Stateless;
// callable from any thread.
//
// The access gate refuses our own data folder by design, so the vault side of
// every copy and removal goes through the core file primitives directly; only
// the user's item is tested against the gate.
namespace VaultManager {

// Items above this many bytes are recorded but not copied.
inline constexpr qint64 kSizeLimit = 524'288'000;

struct Backup {
    QString vaultFilename;
    bool isLargeFile = false;
    bool operator==(const Backup &) const = default;
};

struct Stats {
    qint64 fileCount = 0;
    qint64 totalBytes = 0;
    bool operator==(const Stats &) const = default;
};

QString vaultDirectory();
// Creates the folder (and its parents) with mode 0700.
std::expected<void, FileAccessError> ensureVaultDirectory();

// When a backup's bytes must be on disk. A backup comes before a move,
// rename or stash, none of which touches the original's bytes: whatever a
// crash does to the backup, the original is whole, so the backup can reach
// the disk with the system's own writeback (seconds later) and costs no sync
// of its own. A caller whose next step can end the original soon (the Trash,
// which the person may empty at once) asks for `beforeReturn`.
enum class BackupSync { withWriteback, beforeReturn };

// Copies the item (a folder with everything in it) into the vault under a new
// name. Refused (257) before anything is created when the gate refuses the
// item, or refuses moving a folder as a whole. A folder is weighed by the
// regular files inside it; above the limit nothing is copied and the name is
// returned with isLargeFile true. Copies never follow links and never replace.
// The path is absolute, as the caller found the file on disk.
std::expected<Backup, FileAccessError> backupFile(const QString &path, BackupSync sync = BackupSync::withWriteback);
// The same of the item the gate held (judged again against the settings of
// now): a file is read from the very file that was checked, opened through
// its held folder without following a link and compared with what the gate
// saw; a folder is copied from its held descriptor, a link as a link. The
// path is not looked up again.
std::expected<Backup, FileAccessError> backupFile(const CheckedPath &item, BackupSync sync = BackupSync::withWriteback);

// Every entry below a folder (kind, size, path relative to it, and with
// `withTimes` a file's modification time), sorted; no link is followed.
// Nothing when any part cannot be read or the tree is too large to list.
std::optional<QStringList> treeOf(const QString &folder, bool withTimes);

// Copies the regular file open on `descriptor` (data from its start, mode,
// modification time and user.* attributes) into the vault under a new name
// with the extension of `path`: whatever `path` names by now, the backup is of
// the file the caller holds. The caller has passed `path` through the gate.
// Above the limit nothing is copied and the name is returned with isLargeFile
// true. A failed copy leaves nothing behind.
std::expected<Backup, FileAccessError> backupOpenFile(int descriptor, const QString &path,
                                                     BackupSync sync = BackupSync::withWriteback);

// Removes one backup. A missing entry is no error. A name that could reach
// outside the vault ("/" or "..") is refused and nothing is removed.
void deleteVaultFile(const QString &vaultFilename);

// Removes every top-level entry that no record names, but only entries that
// have the vault's own name form, never one whose name a backup of this
// process holds, and never one made since this process started (a backup is
// copied before its record is saved), judged on the boot clock so that a
// wall clock set back cannot make a new entry look old. Fails only when the
// folder cannot be listed; a missing folder is nothing to clean.
std::expected<void, FileAccessError> cleanOrphans(const QSet<QString> &knownFilenames);

// Empties the vault in one step under the lock that new backups take their
// names under: removes the entries named in `released` (backups whose records
// were just deleted) and every entry that no record names and no backup of
// this process holds (of the vault's own name form); a backup still waiting for its record, and one whose
// record is in `recorded`, stays. Answers the figures afterwards. Fails only
// when the folder cannot be listed (nothing is removed then).
std::expected<Stats, FileAccessError> clearEntries(const QSet<QString> &released, const QSet<QString> &recorded);

// Number of backups (top-level entries of the vault's own name form, the only
// ones clearing removes) and the sum of their own sizes (a backed-up folder
// adds 0). (0, 0) when the folder does not exist.
std::expected<Stats, FileAccessError> vaultStats();

// The size an item weighs against the limit: a file's size; for a folder the
// sum of the regular files in it (hidden ones included, links not followed),
// counted only until it passes the limit. `walkStarted` (when given) is set
// false when the folder itself could not be opened for the walk.
std::expected<qint64, FileAccessError> measure(const QString &path, bool *walkStarted = nullptr);
// The same of the item the gate held, walked from its held descriptors.
std::expected<qint64, FileAccessError> measure(const CheckedPath &item, bool *walkStarted = nullptr);

// UUID (8-4-4-4-12 hexadecimal digits), optionally followed by "." and an
// extension: the only names clean-up ever removes.
bool hasVaultNameForm(const QString &name);
// A name read from the store that may be joined to the vault folder: not
// empty, no "/", not ".." nor containing "..".
bool isSafeVaultFilename(const QString &name);
// The full path of a stored name, or nothing when the name is unsafe.
std::optional<QString> pathOf(const QString &vaultFilename);

// The extension as the vault names keep it: after the last "." of the last
// component, empty for none, for a leading dot only, or a trailing dot.
QString pathExtension(const QString &path);

// When this process started (CLOCK_BOOTTIME nanoseconds); tests move it.
qint64 processStartNs();
void setProcessStartForTesting(std::optional<qint64> nanoseconds);
// Moves the wall clock the clean-up reads by this much (0: the real one).
void setWallClockShiftForTesting(qint64 nanoseconds);

} // namespace VaultManager
} // namespace quimo
