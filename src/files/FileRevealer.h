#pragma once

#include "core/Async.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace quimo {

// Opening files and showing them in the file manager for every screen, under
// the access rules: a path outside the approved and inbox folders is never
// opened or shown, a file that has gone is reported instead of opened, and a
// program, script or desktop launcher is never opened: it is shown selected
// in the file manager instead. Open and reveal run on the main thread; the
// name lookup works on the file system for at most 0.5 s per search root.
namespace FileRevealer {

inline constexpr int kLookupDepth = 6;
inline constexpr Clock::Duration kLookupBudget = std::chrono::milliseconds(500);

// True when the reveal was started; false when the path was refused.
bool revealSafely(const QString &path, const QString &logTag);
// True when the item was handed on (opened, or shown when it is a program);
// false when it was refused or is missing.
bool openSafely(const QString &path, const QString &logTag);

// No access test. Opens the item with its default application; a program,
// script or launcher is revealed instead. Whether the desktop took it.
bool openAndActivate(const QString &path);
// No access test. Shows the item selected in the file manager, falling back to
// opening its folder.
void revealInFileManagerAndActivate(const QString &path);
// No access test. Opens the folder in the file manager.
bool openFolderInFileManagerAndActivate(const QString &path);

// A file named only by its name (or a path relative to ~/Downloads): first
// ~/Downloads/<name>, then a search of the approved folders and inboxes.
std::optional<QString> resolveURL(const QString &named, const QStringList &approvedFolders, const QStringList &inboxPaths);
// The search of one root: depth first, hidden entries and places the policy
// hides from discovery skipped, at most kLookupDepth levels, within the budget.
std::optional<QString> findFile(const QString &named, const QString &root, int maxDepth = kLookupDepth);

// A regular file that would run rather than be viewed: execute permission,
// a "#!" first line, a ".desktop" name, or a program, script or launcher type.
bool isLaunchable(const QString &path);

// The lookup budget's clock (null: the boot clock).
void setClockForTesting(const Clock *clock);

} // namespace FileRevealer
} // namespace quimo
