#pragma once

#include "core/CancellationToken.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <expected>

namespace quimo {

// One folder of a project's scanned tree.
struct ScannedFolder {
    QString name;
    QString relativePath; // path below the project root, no leading "/"
    QString absolutePath;
    QList<ScannedFolder> children;
    int depth = 0; // 0 directly inside the root

    // Identity is the relative path alone.
    bool operator==(const ScannedFolder &other) const { return relativePath == other.relativePath; }
};

inline size_t qHash(const ScannedFolder &folder, size_t seed = 0)
{
    return qHash(folder.relativePath, seed);
}

// Reads the folder tree under a project's root for the project screens:
// folders only, sorted by name, junk and hidden folders left out. The walk
// keeps to the approved folders and the access rules, opens every folder
// through a descriptor without following links (a link is never entered or
// listed), and stops at a depth and a number of folders.
namespace ProjectFolderScanner {

inline constexpr int kDefaultMaxDepth = 5;
inline constexpr int kMaxFolders = 5000;

struct Limits {
    int maxDepth = kDefaultMaxDepth;
    int maxFolders = kMaxFolders;
};

// The subfolders of `folder` (which lies at or below `root`), `depth` being
// the depth of those children. Blocking.
QList<ScannedFolder> scanDirectory(const QString &folder, const QString &root, int depth, int maxDepth,
                                   const CancellationToken &token = {});
// The whole tree of a project root, with the given limits. Blocking.
QList<ScannedFolder> scanTree(const QString &root, Limits limits = {}, const CancellationToken &token = {});
// The same on a worker thread.
QCoro::Task<QList<ScannedFolder>> scanTreeAsync(QString root, Limits limits = {}, CancellationToken token = {});

// The project root as the tree works on it: "~" expanded against `home`,
// canonical, inside the home folder (never the home folder itself, never
// "/"), an existing folder, and allowed by the gate among the approved
// folders; otherwise why not, as the log line says it. Blocking.
std::expected<QString, QString> checkedRoot(const QString &rootPath, const QString &home, const QStringList &approvedRoots);
// Why checkedRoot refuses a root that is not on disk.
inline constexpr char kRootMissing[] = "The project folder isn't there";

// One walk of a project's folders for the Projects screen and its tree.
struct ProjectScan {
    // The checked root the walk ran in; empty when the root was refused, and
    // then `folders` is what the walk of the root as written found (the
    // walk's own gate still applies), which the folder tree does not show.
    QString root;
    QList<ScannedFolder> folders;
};
// The walk of a project root given as stored ("~/..."). Blocking.
ProjectScan scanProject(const QString &rootPath, const QString &home, const QStringList &approvedRoots,
                        const CancellationToken &token = {});

// Every relative path of the trees, parents before their children.
QStringList allPaths(const QList<ScannedFolder> &folders);
// How many folders the trees hold, at every depth.
qsizetype countFolders(const QList<ScannedFolder> &folders);
// The same folders with the same names, paths and depths, at every depth.
bool sameTrees(const QList<ScannedFolder> &a, const QList<ScannedFolder> &b);

} // namespace ProjectFolderScanner
} // namespace quimo
