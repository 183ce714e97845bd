/*
 * Turns approved folders into bounded text listings, and turns paths found in text back into
 * folders checked on disk. scan splits the approved roots into plain folders and inboxes, walks
 * them through scanFolder and shortens the lines, and annotate marks lines of such a listing.
 * focusedEvidencePaths picks folders, sortEvidence lists them as JSON, and observedDirectories
 * reads that JSON shape back into a set of folders. These steps hand on plain strings, so
 * sortEvidence and observedDirectories put the paths they get through the access checks again.
 */
#include "FolderTreeScanner.h"

#include "ToolJson.h"

#include "core/AppPaths.h"
#include "core/Log.h"
#include "core/UserDefaults.h"
#include "files/CanonicalPath.h"
#include "files/CheckedWalk.h"
#include "files/FileAccessPolicy.h"
#include "platform/LocalSearch.h"
#include "store/SettingsManager.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quimo {

// Names match whole and with their case: "build" is in the set, "Build" and "build2" are not.
const QSet<QString> &junkFolderNames()
{
    static const QSet<QString> names = {
        QStringLiteral(".git"),        QStringLiteral("node_modules"), QStringLiteral(".Trash"),
        QStringLiteral("__pycache__"), QStringLiteral(".cache"),       QStringLiteral(".npm"),
        QStringLiteral(".DS_Store"),   QStringLiteral(".vscode"),      QStringLiteral(".idea"),
        QStringLiteral("dist"),        QStringLiteral("build"),        QStringLiteral(".next"),
        QStringLiteral(".nuxt"),       QStringLiteral(".svelte-kit"),  QStringLiteral("coverage"),
        QStringLiteral(".nyc_output"), QStringLiteral(".turbo"),       QStringLiteral(".parcel-cache")};
    return names;
}

namespace FolderTreeScanner {

namespace {

// Holds twice: for the lines of one scanFolder call and for the joined lines of scan.
constexpr int kLineCap = 200;

// Makes one path fit on one prompt line. With home "/home/u", "/home/u/Docs" becomes "~/Docs",
// while "/home/u2" stays whole because the prefix test includes the slash. A name with two spaces
// in a row comes out with one, so the result may no longer name the folder on disk; rawPaths in
// scan keeps the exact form.
QString promptLine(const QString &line, const QString &home)
{
    QString out = line;
    // The home itself is "~" too: an approved home must not hand on the
    // names of the folders that hold it.
    if (!home.isEmpty() && (out == home || out.startsWith(home + QLatin1Char('/'))))
        out = QLatin1Char('~') + out.mid(home.size());
    out.replace(QLatin1String("\r\n"), QLatin1String(" "));
    out.replace(QLatin1Char('\n'), QLatin1Char(' '));
    out.replace(QLatin1Char('\r'), QLatin1Char(' '));
    out.replace(QLatin1Char('\t'), QLatin1Char(' '));
    // One pass only halves a run of spaces (four become two), so it repeats until no pair is left.
    while (out.contains(QLatin1String("  ")))
        out.replace(QLatin1String("  "), QLatin1String(" "));
    return out.trimmed();
}

// A link anywhere on the way makes the resolved path differ from the cleaned spelling, so equality
// rules out links in the parents too. A path that cannot be resolved counts as not free of links.
bool freeOfLinks(const QString &path)
{
    const auto canonical = CanonicalPath::canonicalize(path);
    return canonical && *canonical == QDir::cleanPath(path);
}

bool isRealFolder(const QString &path)
{
    // lstat looks at the last component itself, so a link to a folder is reported as a link and
    // refused.
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

struct Child {
    QString name;
    bool folder = false;
    bool link = false;
    // False when the entry could not be looked at. folder and link are then false as well, so
    // without this flag such an entry would pass for a plain file.
    bool known = true;
};

// The direct children of a folder opened without following a link, each
// looked at without following one. Hidden names are left out.
std::optional<QList<Child>> children(const QString &folder, int cap, bool *cut)
{
    // O_NOFOLLOW guards only the last component; callers rule out links in the parents with
    // freeOfLinks. An unopenable folder gives nullopt, an empty one an empty list.
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    // On success the stream owns the descriptor and closedir closes it, so only the failure branch
    // closes it by hand. The descriptor stays usable for fstatat until then.
    DIR *dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return std::nullopt;
    }
    QList<Child> out;
    while (const dirent *e = ::readdir(dir)) {
        if (e->d_name[0] == '.')
            continue;
        // Tested once a further visible entry turns up, so a folder with exactly cap entries is
        // not reported as cut. Hidden names do not count. The flag is only ever set here, so
        // callers start it at false.
        if (out.size() >= cap) {
            *cut = true;
            break;
        }
        Child c;
        c.name = QFile::decodeName(e->d_name);
        struct stat st {};
        if (::fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
            c.known = false;
        } else {
            c.folder = S_ISDIR(st.st_mode);
            c.link = S_ISLNK(st.st_mode);
        }
        out << c;
    }
    ::closedir(dir);
    return out;
}

} // namespace

QStringList readInboxFolders()
{
    QStringList folders = SettingsManager::loadInboxFolders(UserDefaults::standard());
    // Cleaning drops a trailing slash: "/home/u/Downloads/" must equal the root
    // "/home/u/Downloads" when scan looks it up in its set.
    for (QString &folder : folders)
        folder = QDir::cleanPath(folder);
    return folders;
}

QStringList scanFolder(const QString &root, int depthLimit)
{
    // The gate expands, resolves and judges the root once (a root with ".."
    // is refused there, as everywhere).
    const auto checked = CheckedPath::permitted(root);
    if (!checked)
        return {};
    // Two forms of the root are kept: this spelling is what the lines show, the canonical one is
    // what the walk's entries start with.
    const QString expanded = QDir::cleanPath(checked->spelling());
    const QString &canonical = checked->path();
    const QString home = AppPaths::home();
    static const QStringList broad = {QStringLiteral("/"),       QStringLiteral("/home"),  QStringLiteral("/Users"),
                                      QStringLiteral("/Volumes"), QStringLiteral("/media"), QStringLiteral("/run/media")};
    if (expanded == home || broad.contains(expanded)) {
        depthLimit = 2;
        Log::info(QStringLiteral("FolderTreeScanner"),
                  QStringLiteral("broad-root guard tripped on %1 — falling back to depth %2. Add narrower approved "
                                 "folders in Settings.")
                      .arg(root)
                      .arg(2));
    }
    const FileAccessPolicy::Snapshot policy = FileAccessPolicy::snapshot();
    // The root is itself a line and counts toward the cap, leaving at most 199 for the folders
    // below it.
    QStringList lines{expanded};
    LocalSearch::Limits limits;
    limits.maxDepth = depthLimit;
    limits.typeFromListing = true;
    // The deadline is set per call, so every root scan walks gets its own 500 ms.
    limits.deadline = LocalSearch::deadlineAfter(nullptr, std::chrono::milliseconds(500));
    LocalSearch::Progress progress;
    // The walk runs below the canonical form, from what the gate holds of it,
    // and never follows a link, so each entry is tested as canonical; lines
    // keep the root's own spelling.
    walkChecked(*checked, limits, progress, [&](const LocalSearch::Entry &entry) {
        if (lines.size() >= kLineCap)
            return LocalSearch::Visit::Stop;
        if (entry.isSymlink())
            return LocalSearch::Visit::SkipChildren;
        if (!entry.isDirectory())
            return LocalSearch::Visit::Continue;
        // Skipping the children drops the whole subtree, so nothing below a junk or undiscoverable
        // folder is listed.
        if (junkFolderNames().contains(entry.name) || !policy.discoverableCanonical(entry.path))
            return LocalSearch::Visit::SkipChildren;
        // Swaps the canonical prefix for the shown spelling: with "/home/u/Work" resolving to
        // "/data/work", the entry "/data/work/a" is listed as "/home/u/Work/a".
        lines << expanded + entry.path.mid(canonical.size());
        return lines.size() >= kLineCap ? LocalSearch::Visit::Stop : LocalSearch::Visit::Continue;
    });
    return lines;
}

QStringList scan(bool rawPaths)
{
    const QStringList roots = FileAccessPolicy::roots(SettingsManager::readPaths(UserDefaults::standard(), SettingsManager::kApprovedFoldersKey).paths);
    QSet<QString> inboxes;
    for (const QString &inbox : readInboxFolders())
        inboxes.insert(inbox);
    // The roots are the gate's anchors: canonical already.
    QStringList folderRoots, inboxRoots;
    // An inbox is walked only if it is also an approved root. Plain folders go first, so when
    // lines run short it is the inboxes that lose theirs.
    for (const QString &root : roots)
        (inboxes.contains(root) ? inboxRoots : folderRoots) << root;
    QStringList lines;
    for (const QString &root : folderRoots) {
        if (lines.size() >= kLineCap)
            break;
        lines += scanFolder(root, 8);
    }
    for (const QString &root : inboxRoots) {
        if (lines.size() >= kLineCap)
            break;
        lines += scanFolder(root, 2);
    }
    // The check before each root does not bound the sum: 199 lines plus a root giving 200 makes
    // 399, cut back here.
    lines = lines.mid(0, kLineCap);
    if (rawPaths)
        return lines;
    const QString home = AppPaths::home();
    for (QString &line : lines)
        line = promptLine(line, home);
    return lines;
}

QString annotate(const QStringList &lines, const QSet<QString> &projectRootFolders)
{
    // Anchors are lines that end in a "quimo" folder or lie below one. A line is marked when it
    // sits directly under an anchor and its last name is in the set: with "Taxes" in the set and
    // "~/quimo" among the lines, "~/quimo/Taxes" is marked.
    QStringList anchors;
    for (const QString &line : lines) {
        const QStringList parts = line.split(QLatin1Char('/'), Qt::SkipEmptyParts);
        if ((!parts.isEmpty() && parts.last() == QLatin1String("quimo")) || line.contains(QLatin1String("/quimo/")))
            anchors << line;
    }
    QStringList out;
    for (const QString &line : lines) {
        QString marked = line;
        for (const QString &anchor : anchors) {
            const QString prefix = anchor.endsWith(QLatin1Char('/')) ? anchor : anchor + QLatin1Char('/');
            if (!line.startsWith(prefix))
                continue;
            const QString candidate = line.mid(prefix.size());
            if (!candidate.contains(QLatin1Char('/')) && !projectRootFolders.isEmpty()
                && projectRootFolders.contains(candidate)) {
                marked += QStringLiteral("  (project)");
                // A folder listed twice gives the same anchor twice; stopping here keeps the mark
                // single.
                break;
            }
        }
        out << marked;
    }
    return out.join(QLatin1Char('\n'));
}

QStringList focusedEvidencePaths(const QStringList &priority, const FileContentSnapshot &snapshot)
{
    const FileAccessPolicy::Snapshot access = FileAccessPolicy::snapshot();
    const auto usable = [&](const QString &path) {
        return access.allows(path) && !snapshot.isDoNotRead(path) && freeOfLinks(path) && isRealFolder(path);
    };
    QStringList seeds;
    for (const QString &p : priority) {
        // Counts accepted folders, so an unusable or repeated priority entry takes no place.
        if (seeds.size() >= 5)
            break;
        const QString path = QDir::cleanPath(AppPaths::expandTilde(p));
        if (!seeds.contains(path) && usable(path))
            seeds << path;
    }
    QStringList result = seeds;
    // At most five seeds and five parents are in the result after this, which leaves at least 14
    // of the 24 places for children.
    for (const QString &seed : seeds) {
        const QString parent = QFileInfo(seed).path();
        if (!result.contains(parent) && usable(parent))
            result << parent;
    }
    QElapsedTimer timer;
    timer.start();
    // Shared by all seeds, so one crowded folder can use up the visits of those after it.
    int visits = 0;
    for (const QString &seed : seeds) {
        if (timer.elapsed() > 120 || result.size() >= 24 || visits > 512)
            break;
        bool cut = false;
        // One more than the 512 visits allowed, so the visit limit ends the loop before the
        // listing's own cap matters.
        const auto kids = children(seed, 513, &cut);
        if (!kids)
            continue;
        for (const Child &c : *kids) {
            if (++visits > 512 || timer.elapsed() > 120 || result.size() >= 24)
                break;
            const QString path = seed + QLatin1Char('/') + c.name;
            if (c.folder && !c.link && FileAccessPolicy::discoverable(path) && !result.contains(path) && usable(path))
                result << path;
        }
    }
    return result;
}

QString sortEvidence(const QStringList &paths, const FileContentSnapshot &snapshot)
{
    const FileAccessPolicy::Snapshot access = FileAccessPolicy::snapshot();
    QElapsedTimer timer;
    timer.start();
    qsizetype bytes = 0;
    json records = json::array();
    for (const QString &path : paths) {
        if (timer.elapsed() > 250)
            break;
        if (!access.allows(path) || snapshot.isDoNotRead(path) || !freeOfLinks(path))
            continue;
        bool cut = false;
        const auto kids = children(path, 512, &cut);
        if (!kids)
            continue;
        // Turns false when an entry is cut off, withheld, unreadable or not reached in time, so a
        // partial listing is never labelled complete.
        bool allShown = !cut;
        bool filesCut = false;
        json folders = json::array(), files = json::array();
        for (const Child &c : *kids) {
            if (timer.elapsed() > 250) {
                allShown = false;
                break;
            }
            const QString child = path + QLatin1Char('/') + c.name;
            if (!c.known || c.link || !access.allows(child) || !FileAccessPolicy::discoverable(child)
                || snapshot.isDoNotRead(child)) {
                allShown = false;
                continue;
            }
            if (c.folder)
                folders.push_back(c.name.toStdString());
            else if (files.size() < 12)
                files.push_back(c.name.toStdString());
            else
                filesCut = true;
        }
        // Extra files leave the folder list complete: 3 folders and 15 files, all allowed, give 12
        // file names, folders_complete true, files_complete and complete false.
        const bool filesComplete = allShown && !filesCut;
        const json record = {{"path", path.toStdString()},     {"folders", folders},
                             {"files", files},                 {"folders_complete", allShown},
                             {"files_complete", filesComplete}, {"complete", filesComplete}};
        const QString written = ToolJson::write(record);
        if (written == ToolJson::kSerializationFailed)
            break;
        const qsizetype size = written.toUtf8().size();
        // A record goes in whole or not at all, and the first that would pass 32768 bytes ends the
        // list, even if a later one would fit.
        if (bytes + size > 32768)
            break;
        bytes += size;
        records.push_back(record);
    }
    const QString out = ToolJson::write(records);
    return out == ToolJson::kSerializationFailed ? QStringLiteral("[]") : out;
}

QSet<QString> observedDirectories(const QString &evidence, const FileContentSnapshot &snapshot)
{
    QSet<QString> out;
    // With exceptions off, malformed text yields a discarded value, which is not an array, so the
    // result is empty.
    const json parsed = json::parse(evidence.toStdString(), nullptr, false);
    if (!parsed.is_array())
        return out;
    // One element that is not an object voids the whole evidence, before any path is taken from
    // it.
    for (const json &o : parsed)
        if (!o.is_object())
            return out;
    const FileAccessPolicy::Snapshot access = FileAccessPolicy::snapshot();
    for (const json &o : parsed) {
        const auto path = ToolJson::string(o, "path");
        const auto folders = o.find("folders");
        if (!path || folders == o.end() || !folders->is_array())
            continue;
        QStringList candidates{*path};
        for (const json &f : *folders) {
            if (!f.is_string())
                continue;
            const QString name = QString::fromStdString(f.get<std::string>());
            // A name must be a single component; ".." or a slash would make the joined path point
            // outside the listed folder.
            if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")
                || name.contains(QLatin1Char('/')) || name.contains(QChar(0)))
                continue;
            candidates << *path + QLatin1Char('/') + name;
        }
        for (const QString &c : candidates) {
            // Being listed is not enough: the folder must pass the present rules, those held in
            // the snapshot if it has any, and still be a link-free folder on disk.
            if (access.allows(c) && (!snapshot.accessAtEntry || snapshot.accessAtEntry->allows(c))
                && FileAccessPolicy::permits(c) && !snapshot.isDoNotRead(c) && freeOfLinks(c) && isRealFolder(c))
                out.insert(c);
        }
    }
    return out;
}

QStringList explicitDirectories(const QString &text)
{
    // The match runs through spaces up to a quote, angle bracket or line end, since folder names
    // may hold spaces; the loop below trims what follows the name.
    static const QRegularExpression re(QStringLiteral("(?:^|[\\s\\\"'])(~?/[^\\n\\\"'<>]+)"));
    QStringList out;
    auto it = re.globalMatch(text);
    int matches = 0;
    while (it.hasNext() && matches < 8) {
        const auto m = it.next();
        ++matches;
        QString candidate = m.captured(1);
        // Tries the longest text first, so "Tax 2023" wins over "Tax". "~/Tax 2023, please" loses
        // " please", then the comma, and is then tested as "~/Tax 2023". With no space or end
        // punctuation left it gives up rather than try a parent folder.
        for (int tries = 0; tries < 32 && !candidate.isEmpty(); ++tries) {
            const QString expanded = AppPaths::expandTilde(candidate);
            if (FileAccessPolicy::permits(expanded) && QFileInfo(expanded).isDir()) {
                if (!out.contains(expanded))
                    out << expanded;
                break;
            }
            if (QStringLiteral(".,;:!?").contains(candidate.back()))
                candidate.chop(1);
            else if (candidate.contains(QLatin1Char(' ')))
                candidate = candidate.left(candidate.lastIndexOf(QLatin1Char(' ')));
            else
                break;
        }
    }
    return out;
}

} // namespace FolderTreeScanner
} // namespace quimo
