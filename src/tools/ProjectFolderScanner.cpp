#include "ProjectFolderScanner.h"

#include "FolderTreeScanner.h"
#include "StringOrder.h"

#include "core/Async.h"
#include "core/FileName.h"
#include "files/ApprovedRoots.h"
#include "files/CanonicalPath.h"
#include "files/FileAccessPolicy.h"

#include <QDir>
#include <QFile>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quimo::ProjectFolderScanner {

namespace {

struct Walk {
    QString root;       // standardised, no trailing "/"
    int maxDepth = kDefaultMaxDepth;
    int budget = kMaxFolders; // folders still to be listed
    CancellationToken token;
    // The deny test of the moment, taken once: a walk that starts at a
    // canonical folder and never follows a link meets only canonical paths,
    // so each needs no resolution of its own.
    std::optional<FileAccessPolicy::Snapshot> snapshot;
};

QString relativeTo(const QString &path, const QString &root)
{
    // Only the leading root is taken off: a folder whose own name repeats the
    // root's path keeps it.
    const QString prefix = root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/');
    return path.startsWith(prefix) ? path.mid(prefix.size()) : path;
}

QList<ScannedFolder> scanAt(int dirFd, const QString &path, int depth, Walk &walk)
{
    QList<ScannedFolder> out;
    if (depth >= walk.maxDepth || walk.budget <= 0 || walk.token.isCancelled())
        return out;
    const int fd = ::dup(dirFd);
    DIR *dir = fd >= 0 ? ::fdopendir(fd) : nullptr;
    if (!dir) {
        if (fd >= 0)
            ::close(fd);
        return out;
    }
    QStringList names;
    while (const dirent *e = ::readdir(dir)) {
        if (e->d_name[0] == '.')
            continue;
        if (e->d_type != DT_DIR && e->d_type != DT_UNKNOWN)
            continue; // files and links (d_type tells without a lookup)
        names << FileName::decode(e->d_name); // a name that is not UTF-8 is kept, byte for byte
    }
    ::closedir(dir);
    StringOrder::sort(names);
    for (const QString &name : names) {
        if (walk.budget <= 0 || walk.token.isCancelled())
            break;
        if (junkFolderNames().contains(name))
            continue;
        const QByteArray native = FileName::encode(name);
        struct stat st {};
        if (::fstatat(dirFd, native.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode))
            continue;
        const QString childPath = path + QLatin1Char('/') + name;
        if (walk.snapshot ? !walk.snapshot->permitsCanonical(childPath) : !FileAccessPolicy::permits(childPath))
            continue;
        const int childFd = ::openat(dirFd, native.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (childFd < 0)
            continue;
        --walk.budget;
        ScannedFolder folder;
        folder.name = name;
        folder.absolutePath = childPath;
        folder.relativePath = relativeTo(childPath, walk.root);
        folder.depth = depth;
        folder.children = scanAt(childFd, childPath, depth + 1, walk);
        ::close(childFd);
        out << folder;
    }
    return out;
}

QList<ScannedFolder> start(const QString &folder, const QString &root, int depth, int maxDepth, int maxFolders,
                           const CancellationToken &token)
{
    const QString standardRoot = QDir::cleanPath(root);
    const QString standardFolder = QDir::cleanPath(folder);
    // A project root outside the approved folders is not read at all.
    if (!FileAccessPolicy::allows(standardFolder, ApprovedRoots::expandedPaths()))
        return {};
    const int fd = ::open(QFile::encodeName(standardFolder).constData(),
                          O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return {};
    Walk walk{standardRoot, maxDepth, maxFolders, token, std::nullopt};
    if (CanonicalPath::canonicalize(standardFolder) == standardFolder)
        walk.snapshot = FileAccessPolicy::snapshot();
    auto out = scanAt(fd, standardFolder, depth, walk);
    ::close(fd);
    return out;
}

} // namespace

QList<ScannedFolder> scanDirectory(const QString &folder, const QString &root, int depth, int maxDepth,
                                   const CancellationToken &token)
{
    return start(folder, root, depth, maxDepth, kMaxFolders, token);
}

QList<ScannedFolder> scanTree(const QString &root, Limits limits, const CancellationToken &token)
{
    return start(root, root, 0, limits.maxDepth, limits.maxFolders, token);
}

QCoro::Task<QList<ScannedFolder>> scanTreeAsync(QString root, Limits limits, CancellationToken token)
{
    auto task = runOnWorker([root = std::move(root), limits, token]() { return scanTree(root, limits, token); });
    co_return co_await task;
}

QStringList allPaths(const QList<ScannedFolder> &folders)
{
    QStringList out;
    for (const ScannedFolder &f : folders) {
        out << f.relativePath;
        out += allPaths(f.children);
    }
    return out;
}

} // namespace quimo::ProjectFolderScanner
