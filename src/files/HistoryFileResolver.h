#pragma once

#include "FileAccessPolicy.h"
#include "HistoryFileIdentity.h"

#include "core/Async.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace quimo {

class ModelContext;

enum class HistoryFileResolveMode {
    quick,    // recorded path, expected path, stored bookmark; writes nothing
    thorough, // ... plus a bookmark refresh, a walk for the inode and a search by
              // download domain and name; writes the outcome into the row and saves
};

// Finds a history row's file again after the user renamed or moved it. The
// cheap answers come first; the thorough mode then walks the search roots
// (approved, inbox and stash folders; never the home folder or "/" as a
// whole) with the local search layer. Every candidate is read without
// following links, must lie where the access policy (taken once per resolve)
// permits, and must match the row's recorded identity.
namespace HistoryFileResolver {

inline constexpr qint64 kWalkItemLimit = 15000;      // the inode walk, over all roots together
inline constexpr qint64 kSearchItemLimit = 200000;    // the name search, per root
inline constexpr Clock::Duration kSearchBudget = std::chrono::milliseconds(1500); // the name search, per root
inline constexpr int kAmbiguousMatches = 2;

// Runs on the thread that owns the row's context; never fails. The context
// is saved after a thorough resolve (a failed save is logged); it may be
// null when the caller saves itself.
HistoryFileResolution resolve(HistoryEntry &entry, ModelContext *modelContext, HistoryFileResolveMode mode);

// Whether the row holds anything to search with.
bool hasRecoveryClues(const HistoryEntry &entry);

// ---- the steps, for tests ----------------------------------------------------

enum class SearchMatchKind { unique, none, ambiguous };
struct SearchMatch {
    SearchMatchKind kind = SearchMatchKind::none;
    QString url; // with unique
};

// The item exists, the policy permits it, and the row has no numbers and no
// size or the item matches.
bool cheapAccept(const QString &path, const HistoryEntry &entry, const FileAccessPolicy::Snapshot &access);
std::optional<QString> resolveBookmarkCheap(const HistoryEntry &entry);
// Also refreshes a stale bookmark in the row (unsaved).
std::optional<QString> resolveBookmark(HistoryEntry &entry);
std::optional<QString> findByInode(const HistoryEntry &entry, const FileAccessPolicy::Snapshot &access);
// A file of the recorded size whose download address contains the recorded
// domain (letter case ignored), or whose name equals the row's file name
// (letter case ignored), and that matches the row: unique, none, or
// ambiguous at the second.
SearchMatch findBySearch(const HistoryEntry &entry, const FileAccessPolicy::Snapshot &access);
QStringList searchRoots();

// The search deadline's clock (null: the boot clock).
void setClockForTesting(const Clock *clock);

} // namespace HistoryFileResolver
} // namespace quimo
