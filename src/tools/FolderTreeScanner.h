#pragma once

#include "files/FileContentSnapshot.h"

#include <QSet>
#include <QString>
#include <QStringList>

namespace quimo {

// Folder names that are never entered by the folder scans: tool and build
// output, caches, version-control data. The one list for every scan here.
const QSet<QString> &junkFolderNames();

// The approved folders as text for the hosted service, and bounded listings
// of the folders that matter for one arriving file. Every walk is bounded by
// time, depth and lines, never follows a symbolic link, and keeps to what
// the access rules allow. Blocking: call off the main thread.
namespace FolderTreeScanner {

// At most 200 folder lines: approved folders 8 levels deep, then inboxes 2
// levels deep. Prompt form ("~/", no line breaks or tabs) unless rawPaths.
QStringList scan(bool rawPaths);
// One root, as scan walks it; a home-wide or system-wide root is walked only
// 2 levels deep.
QStringList scanFolder(const QString &root, int depthLimit);
// The lines joined by "\n", project root folders marked "  (project)".
QString annotate(const QStringList &lines, const QSet<QString> &projectRootFolders);
// At most 24 folders: the first five usable priority folders, their parents,
// then their children.
QStringList focusedEvidencePaths(const QStringList &priority, const FileContentSnapshot &snapshot);
// A JSON array of bounded listings of the folders ("[]" when none).
QString sortEvidence(const QStringList &paths, const FileContentSnapshot &snapshot);
// The folders an evidence text shows (each listed folder and its subfolders).
QSet<QString> observedDirectories(const QString &evidence, const FileContentSnapshot &snapshot);
// Folders the user named in an instruction ("/..." or "~/..."), at most 8.
QStringList explicitDirectories(const QString &text);
// The inbox folders as the settings read them ("~/Downloads" when none is
// readable), as the disk knows them: "~" expanded and the path cleaned.
QStringList readInboxFolders();

} // namespace FolderTreeScanner
} // namespace quimo
