#include "ProjectFolderScanner.h"

#include "FolderTreeScanner.h"
#include "StringOrder.h"

#include "core/AppPaths.h"
#include "core/DirectoryEntries.h"
#include "core/Async.h"
#include "core/FileName.h"
#include "files/ApprovedRoots.h"
#include "files/CanonicalPath.h"
#include "files/FileAccessPolicy.h"

#include <QDir>
#include <QFile>
#include <QHash>

#include <dirent.h>
#include <fcntl.h>
#include <cerrno>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

namespace quimo::ProjectFolderScanner {

namespace {

// The folders whose link count tells how many subfolders they hold (two
// plus one for each): there a count of two means nothing to list. Other
// file systems (btrfs, network and FUSE mounts, overlays) are always listed.
bool countsSubfolders(int fd)
{
    struct statfs fs {};
    if (::fstatfs(fd, &fs) != 0)
        return false;
    switch (static_cast<unsigned long>(fs.f_type)) {
    case 0xEF53:     // ext2, ext3, ext4
    case 0x01021994: // tmpfs
    case 0x58465342: // xfs
        return true;
    default:
        return false;
    }
}


// One listed entry that may be a folder.
struct Listed {
    QByteArray bytes; // the name as the disk holds it
    QString name;     // as text (bytes that are not UTF-8 kept, byte for byte)
    QString key;      // StringOrder's key of `name`
};

struct Walk {
    QString root;       // standardised, no trailing "/"
    int maxDepth = kDefaultMaxDepth;
    int budget = kMaxFolders; // folders still to be listed
    CancellationToken token;
    // The deny test of the moment, taken once: a walk that starts at a
    // canonical folder and never follows a link meets only canonical paths,
    // so each needs no resolution of its own.
    std::optional<FileAccessPolicy::CanonicalTest> snapshot;
    // Per device met, whether a folder's link count can be trusted.
    QHash<dev_t, bool> linkCounts;
    // One listing buffer for the whole walk: a folder is read in full
    // before the walk goes into any of its children.
    std::vector<char> buffer = std::vector<char>(32 * 1024);

    bool mayHoldFolders(int fd)
    {
        struct stat st {};
        if (::fstat(fd, &st) != 0)
            return true;
        if (st.st_nlink != 2)
            return true;
        auto known = linkCounts.find(st.st_dev);
        if (known == linkCounts.end())
            known = linkCounts.insert(st.st_dev, countsSubfolders(fd));
        return !*known;
    }
};

// Every entry of the open folder that is not hidden and may be a folder
// (the listing's type tells, where the file system gives one), sorted.
std::vector<Listed> listFolders(int fd, Walk &walk)
{
    std::vector<Listed> out;
    forEachDirectoryEntry(fd, walk.buffer, [&](const char *name, unsigned char type) {
        if (name[0] == '.')
            return;
        if (type != DT_DIR && type != DT_UNKNOWN)
            return; // files and links (the listing's type tells without a lookup)
        Listed listed;
        listed.bytes = QByteArray(name);
        listed.name = FileName::decode(listed.bytes);
        listed.key = StringOrder::sortKey(listed.name);
        out.push_back(std::move(listed));
    });
    std::stable_sort(out.begin(), out.end(), [](const Listed &a, const Listed &b) { return StringOrder::keyLess(a.key, b.key); });
    return out;
}

// The folders inside the open folder `dirFd` (at `path`, `relative` below
// the root), depth first: a folder's whole subtree is counted against the
// budget before its next sibling.
QList<ScannedFolder> scanAt(int dirFd, const QString &path, const QString &relative, int depth, Walk &walk)
{
    QList<ScannedFolder> out;
    if (depth >= walk.maxDepth || walk.budget <= 0 || walk.token.isCancelled())
        return out;
    const std::vector<Listed> names = listFolders(dirFd, walk);
    out.reserve(qsizetype(names.size()));
    for (const Listed &listed : names) {
        if (walk.budget <= 0 || walk.token.isCancelled())
            break;
        if (junkFolderNames().contains(listed.name))
            continue;
        const QString childPath = path + QLatin1Char('/') + listed.name;
        if (walk.snapshot ? !walk.snapshot->permits(childPath) : !FileAccessPolicy::permits(childPath))
            continue;
        // Only a real folder opens: a link, a file or anything else fails
        // here, whatever the listing said of it.
        const int childFd = ::openat(dirFd, listed.bytes.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (childFd < 0)
            continue;
        --walk.budget;
        ScannedFolder &folder = out.emplaceBack();
        folder.name = listed.name;
        folder.absolutePath = childPath;
        folder.relativePath = relative.isEmpty() ? listed.name : relative + QLatin1Char('/') + listed.name;
        folder.depth = depth;
        if (depth + 1 < walk.maxDepth && walk.mayHoldFolders(childFd))
            folder.children = scanAt(childFd, childPath, folder.relativePath, depth + 1, walk);
        ::close(childFd);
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
    Walk walk;
    walk.root = standardRoot;
    walk.maxDepth = maxDepth;
    walk.budget = maxFolders;
    walk.token = token;
    if (CanonicalPath::canonicalize(standardFolder) == standardFolder)
        walk.snapshot.emplace(FileAccessPolicy::snapshot());
    // Only the leading root is taken off: a folder whose own name repeats the
    // root's path keeps it.
    const QString prefix = standardRoot.endsWith(QLatin1Char('/')) ? standardRoot : standardRoot + QLatin1Char('/');
    const QString relative = standardFolder == standardRoot     ? QString()
                             : standardFolder.startsWith(prefix) ? standardFolder.mid(prefix.size())
                                                                 : standardFolder;
    auto out = scanAt(fd, standardFolder, relative, depth, walk);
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

std::expected<QString, QString> checkedRoot(const QString &rootPath, const QString &home, const QStringList &approvedRoots)
{
    const QString expanded = rootPath.startsWith(u'~') ? home + rootPath.mid(1) : rootPath;
    if (!expanded.startsWith(u'/'))
        return std::unexpected(QStringLiteral("The project folder is not an absolute path"));
    const auto canonical = CanonicalPath::canonicalize(expanded);
    const auto canonicalHome = CanonicalPath::canonicalize(home);
    if (!canonical || !canonicalHome)
        return std::unexpected(QStringLiteral("The project folder cannot be read"));
    if (*canonical == *canonicalHome || !CanonicalPath::isWithin(*canonical, *canonicalHome))
        return std::unexpected(QStringLiteral("The project folder is not inside your home folder"));
    // A folder that is not there is said as such: its approval, kept for it,
    // is not what stops the work.
    struct stat st {};
    if (::lstat(QFile::encodeName(*canonical).constData(), &st) != 0 && errno == ENOENT)
        return std::unexpected(QString::fromUtf8(kRootMissing));
    if (!FileAccessPolicy::allows(*canonical, approvedRoots))
        return std::unexpected(QStringLiteral("The project folder is not in a folder Quimo may use"));
    if (::lstat(QFile::encodeName(*canonical).constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return std::unexpected(QStringLiteral("The project folder does not exist"));
    return *canonical;
}

ProjectScan scanProject(const QString &rootPath, const QString &home, const QStringList &approvedRoots,
                        const CancellationToken &token)
{
    ProjectScan scan;
    if (auto root = checkedRoot(rootPath, home, approvedRoots)) {
        scan.root = *root;
        scan.folders = scanTree(*root, {}, token);
    } else {
        scan.folders = scanTree(AppPaths::expandTilde(rootPath), {}, token);
    }
    return scan;
}

qsizetype countFolders(const QList<ScannedFolder> &folders)
{
    qsizetype n = folders.size();
    for (const ScannedFolder &f : folders)
        n += countFolders(f.children);
    return n;
}

bool sameTrees(const QList<ScannedFolder> &a, const QList<ScannedFolder> &b)
{
    if (a.constData() == b.constData() && a.size() == b.size())
        return true; // the same list, shared
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        const ScannedFolder &x = a[i];
        const ScannedFolder &y = b[i];
        if (x.relativePath != y.relativePath || x.name != y.name || x.absolutePath != y.absolutePath || x.depth != y.depth
            || !sameTrees(x.children, y.children))
            return false;
    }
    return true;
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
