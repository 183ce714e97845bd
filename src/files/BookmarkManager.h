#pragma once

#include <QByteArray>
#include "FileBookmark.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <expected>
#include <optional>

namespace quimo {

// Folder references that keep approved folders reachable across launches.
//
// A reference is our own small blob: the folder's resolved path with its file
// system id, inode, birth time, size and modification time. It resolves to the
// stored path while the folder there is still the same one, else to the entry
// of the stored parent folder with the same inode (the folder was renamed in
// place: the reference is then stale and is refreshed). One reference per
// folder, in the user defaults under "bookmark:" + hex SHA-256 of the folder's
// resolved path. Linux needs no grant to open a folder, so starting and
// stopping access only keeps the start-once table and its counts.
namespace BookmarkManager {

// Approves a folder: runs the approval test (FolderApproval), then records
// the anchor of the folder the path resolves to and stores its reference (a
// reference that cannot be made is not stored). Gives that folder, or the
// refusal, in which case nothing is recorded.
std::expected<QString, QString> saveBookmark(const QString &path);
// Forgets the reference of a folder (access already started is kept).
void removeBookmark(const QString &path);
// The folder the stored reference resolves to, with access started once.
std::optional<QString> resolveBookmark(const QString &path);
// Resolves every stored reference and starts access on each.
void resolveAllBookmarks();
// Stops access on everything started and empties the table.
void releaseAllBookmarks();
// Rewrites references stored under older keys ("bookmark:" + plain path).
void migrateToHashedKeys();

// "bookmark:" + lower-case hex SHA-256 of the "~"-expanded, link-resolved path.
QString hashedKey(const QString &path);

// The blob for a folder (already resolved), or nothing when it cannot be read.
std::optional<QByteArray> makeBookmark(const QString &resolvedPath);
using Resolution = FileBookmark::Resolution;
std::optional<Resolution> resolveData(const QByteArray &data);

// The start-once table: paths with access started, and how often access was
// started and stopped in this process.
QStringList activatedPaths();
int accessStartCount();
int accessStopCount();

} // namespace BookmarkManager
} // namespace quimo
