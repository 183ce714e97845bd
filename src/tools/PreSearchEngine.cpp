/*
 * Turns a query into a short ranked list of folders, each with some of its file names.
 * findFolderCandidates splits the query into keywords and picks one main root. It then runs two
 * rankings at once: folder names and paths on the calling thread, and a name search on a second
 * thread. The two lists are merged by position, and each merged item must pass the access checks
 * before its folder is kept. The kept folders are listed afresh for the names that
 * formatAsContextBlock prints. The only state outliving a call is the stage hook, which has no
 * lock and so has to be set before a search starts.
 */
#include "PreSearchEngine.h"

#include "FolderTreeScanner.h"
#include "NameSearch.h"
#include "ToolJson.h"

#include "core/Async.h"
#include "core/FileName.h"
#include "files/CanonicalPath.h"
#include "files/CheckedPath.h"
#include "files/FileAccessPolicy.h"
#include "model/GraphemeText.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <deque>
#include <future>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quimo::PreSearchEngine {

namespace {

// Compared with pieces that extractKeywords has already lower-cased, so entries must be lower case
// and free of its separators to have any effect.
const QSet<QString> kStopwords = {"my",    "the",  "a",    "an",   "is",    "was",   "from",  "to",    "in",
                                  "on",    "at",   "for",  "of",   "and",   "or",    "it",    "its",   "that",
                                  "this",  "with", "where", "find", "show", "me",    "get",   "which", "what",
                                  "how",   "do",   "does", "all",  "any",   "some",  "every", "please"};

// One entry of a ranking. Its place in the list is what applyRRF scores, and filePath is the key
// under which entries of both lists are merged.
struct RankedItem {
    QString filePath;
    QString fileName;
    // Decides which folder the item stands for: the path itself when true, the parent of the path
    // when false.
    bool isFolder = false;
};

using Deadline = std::chrono::steady_clock::time_point;

bool passed(Deadline deadline)
{
    return std::chrono::steady_clock::now() >= deadline;
}

// The file names directly in a folder inside `roots`, in listing order: no
// hidden names, no folders, only what the access rules permit; at most
// kListedFilesCap entries are looked at. The folder is listed through what
// the gate holds of it, so a folder on the way swapped for a link meanwhile
// lists nothing rather than the folder the link leads to.
QStringList listFiles(const QString &folder, const QStringList &roots, bool *cut = nullptr)
{
    QStringList out;
    const auto checked = CheckedPath::allowed(folder, roots);
    if (!checked)
        return out;
    auto opened = checked->openFolder();
    // fdopendir takes the descriptor over only when it succeeds, so `opened` gives it up after the
    // null test and not before.
    DIR *dir = opened ? ::fdopendir(opened->get()) : nullptr;
    if (!dir)
        return out;
    const int fd = opened->release(); // the listing owns it now
    int seen = 0;
    const QString prefix = folder + QLatin1Char('/');
    const QString &canonical = checked->path();
    const FileAccessPolicy::Snapshot policy = FileAccessPolicy::snapshot();
    while (const dirent *e = ::readdir(dir)) {
        if (e->d_name[0] == '.')
            continue;
        // Subfolders count towards the cap, hidden names do not. A folder with exactly 2000
        // entries is listed whole; the 2001st sets `cut`.
        if (++seen > kListedFilesCap) {
            if (cut)
                *cut = true;
            break;
        }
        // Links and entries of unknown type need a stat, which here follows links: a link to a
        // file is kept, and a link to a folder or to nothing is dropped.
        const bool plain = e->d_type != DT_LNK && e->d_type != DT_UNKNOWN;
        if (plain ? e->d_type == DT_DIR : false)
            continue;
        struct stat st {};
        if (!plain && (::fstatat(fd, e->d_name, &st, 0) != 0 || S_ISDIR(st.st_mode)))
            continue;
        const QString name = QFile::decodeName(e->d_name);
        // The folder is canonical, so an entry known not to be a link has a canonical path too and
        // can use the snapshot taken once. The others go through the full test of the path.
        if (plain ? policy.permitsCanonical(canonical + QLatin1Char('/') + name) : FileAccessPolicy::permits(prefix + name))
            out << name;
    }
    ::closedir(dir);
    return out;
}

// Breadth-first folders below root, down to maxDepth + 1 levels, sharing the
// call's deadline; at most about 1,000 folders and 20,000 entries.
QStringList collectFolderPaths(const QString &rawRoot, int maxDepth, Deadline deadline, const CancellationToken &token)
{
    // The root itself is not in the result, so callers add it. The paths returned start with the
    // canonical root, which may differ from `rawRoot`.
    QStringList collected;
    // Walked below the canonical root without following links: every folder
    // met is canonical and is tested as such.
    const auto canonicalRoot = CanonicalPath::canonicalize(rawRoot);
    if (!canonicalRoot)
        return collected;
    const QString root = *canonicalRoot;
    const FileAccessPolicy::Snapshot policy = FileAccessPolicy::snapshot();
    // Each entry pairs a folder with its distance from the root. First in, first out means shallow
    // folders are collected before deep ones when a limit or the deadline ends the walk.
    std::deque<std::pair<QString, int>> queue{{root, 0}};
    int examined = 0;
    while (!queue.empty()) {
        if (collected.size() > 999 || passed(deadline) || token.isCancelled())
            break;
        const auto [path, depth] = queue.front();
        queue.pop_front();
        if (depth > maxDepth || !policy.discoverableCanonical(path))
            continue;
        // No link anywhere on the way: the walk met each level as a folder,
        // and one swapped for a link since is not followed.
        auto opened = FileOps::openDirectoryNoLinks(AT_FDCWD, path);
        const int fd = opened ? opened->release() : -1;
        DIR *dir = fd >= 0 ? ::fdopendir(fd) : nullptr;
        if (!dir) {
            // The descriptor was released above, so nothing else closes it when fdopendir fails.
            if (fd >= 0)
                ::close(fd);
            continue;
        }
        // A break inside the reading loop leaves only that loop; this flag ends the whole walk
        // once the listing is closed.
        bool stop = false;
        while (const dirent *e = ::readdir(dir)) {
            if (e->d_name[0] == '.')
                continue;
            // `examined` runs across the whole walk and includes files, so one huge folder can use
            // up the allowance for all that follow.
            if (++examined > 20000 || collected.size() > 999 || passed(deadline)) {
                stop = true;
                break;
            }
            if (e->d_type != DT_DIR && e->d_type != DT_UNKNOWN)
                continue;
            struct stat st {};
            // Settles entries of unknown type and confirms the others. Links are not followed, so
            // a link to a folder is not taken for one.
            if (::fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode))
                continue;
            const QString child = path + QLatin1Char('/') + QFile::decodeName(e->d_name);
            if (!policy.discoverableCanonical(child))
                continue;
            collected << child;
            // Children of a folder at maxDepth are collected but not entered. With maxDepth 2 the
            // result reaches three levels below the root.
            if (depth < maxDepth)
                queue.emplace_back(child, depth + 1);
        }
        ::closedir(dir);
        if (stop)
            break;
    }
    return collected;
}

// Counts how many keywords occur, not how often, and matches inside words: "tax" hits "taxes". The
// comparison is case-sensitive, so callers lower-case the text first.
int hits(const QString &text, const QStringList &keywords)
{
    int n = 0;
    for (const QString &k : keywords)
        if (text.contains(k))
            ++n;
    return n;
}

QList<RankedItem> folderMatchList(const QStringList &keywords, const QString &writeRoot, const QStringList &readRoots,
                                  const QSet<QString> &inboxes, Deadline deadline, const CancellationToken &token)
{
    const QStringList roots = QStringList{writeRoot} + readRoots;
    QList<RankedItem> out;
    // Also keeps `k`, the divisor of every score below, from being zero.
    if (keywords.isEmpty())
        return out;
    QStringList candidates{writeRoot};
    // The roots share one deadline and the write root is walked first, so a slow walk there leaves
    // less time for the read roots.
    candidates += collectFolderPaths(writeRoot, 5, deadline, token);
    for (const QString &r : readRoots) {
        candidates << r;
        candidates += collectFolderPaths(r, inboxes.contains(r) ? 2 : 5, deadline, token);
    }
    const double k = double(keywords.size());
    struct Scored {
        QString path;
        double score;
    };
    QList<Scored> scored;
    for (const QString &c : candidates) {
        const QString name = QFileInfo(c).fileName().toLower();
        // The write root's own path is taken off, otherwise a keyword in it would score every
        // folder below. Folders of read roots usually keep their full path.
        const QString relative = (c.startsWith(writeRoot) ? c.mid(writeRoot.size()) : c).toLower();
        // The name counts double. For the keywords "tax" and "2023", a folder "tax/2023" has one
        // hit in its name and two in its path: 2 × 1/2 + 2/2 = 2. The highest score is 3.
        const double score = 2.0 * hits(name, keywords) / k + hits(relative, keywords) / k;
        if (score > 0)
            scored.push_back({c, score});
    }
    // Stable, so equal scores keep the order of the candidates: the write root's folders first,
    // and shallower ones before deeper ones.
    std::stable_sort(scored.begin(), scored.end(), [](const Scored &a, const Scored &b) { return a.score > b.score; });
    scored = scored.mid(0, 5);
    for (const Scored &s : scored) {
        out.push_back({s.path, QFileInfo(s.path).fileName(), true});
        QList<std::pair<double, QString>> files;
        // Files without a hit are kept as well, behind those with one. As only the place in the
        // list counts later, a better folder and all its files rank ahead of the next folder.
        for (const QString &f : listFiles(s.path, roots))
            files.push_back({s.score + hits(f.toLower(), keywords) / k, f});
        std::stable_sort(files.begin(), files.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
        for (const auto &[score, f] : files)
            out.push_back({s.path + QLatin1Char('/') + f, f, false});
    }
    // Brings in matching files lying directly in a read root even if that root is not among the
    // five best. A file already listed above appears twice, and applyRRF adds up both places.
    for (const QString &r : readRoots) {
        for (const QString &f : listFiles(r, roots))
            if (hits(f.toLower(), keywords) > 0)
                out.push_back({r + QLatin1Char('/') + f, f, false});
    }
    return out;
}

QList<RankedItem> nameSearchList(const QString &query, const QStringList &keywords, const QString &writeRoot,
                                 const FileContentSnapshot &snapshot, const CancellationToken &token)
{
    // For "tax report 2023" the terms are the whole query, "report", "2023", "tax report" and
    // "report 2023". Keywords under four characters are searched only as part of a pair or of the
    // query.
    QStringList terms{query};
    for (const QString &k : keywords)
        if (k.size() >= 4)
            terms << k;
    for (qsizetype i = 0; i + 1 < keywords.size(); ++i)
        terms << keywords[i] + QLatin1Char(' ') + keywords[i + 1];
    terms.removeDuplicates();
    // The search starts at the parent of the write root, so it can return paths outside every
    // root; findFolderCandidates drops those.
    const QString scope = QFileInfo(writeRoot).path();
    // One walk serves every term, within the name search's own deadline.
    NameSearch::Options options;
    options.token = token;
    QList<RankedItem> out;
    QSet<QString> seen;
    for (const QStringList &paths : NameSearch::findEach(terms, scope, snapshot, options)) {
        for (const QString &p : paths) {
            // A path found by several terms keeps its first place, so it is scored once for this
            // list.
            if (seen.contains(p))
                continue;
            seen.insert(p);
            out.push_back({p, QFileInfo(p).fileName(), false});
        }
    }
    return out;
}

QList<RankedItem> applyRRF(const QList<QList<RankedItem>> &lists)
{
    QHash<QString, double> score;
    QHash<QString, RankedItem> items;
    // Paths in the order first met. A QHash has no dependable order of its own, and this one also
    // decides ties in the stable sort below.
    QStringList order;
    for (const auto &list : lists) {
        for (qsizetype i = 0; i < list.size(); ++i) {
            const RankedItem &item = list[i];
            // The first place gives 1/61 and the second 1/62. The curve is so flat that a path in
            // 61st place of both lists (2/121, about 0.0165) still beats one that is first in a
            // single list (about 0.0164).
            score[item.filePath] += 1.0 / (61.0 + double(i));
            if (!items.contains(item.filePath)) {
                items.insert(item.filePath, item);
                order << item.filePath;
            } else if (item.isFolder) {
                // One list knowing the path as a folder is enough, whichever list came first.
                items[item.filePath].isFolder = true;
            }
        }
    }
    std::stable_sort(order.begin(), order.end(), [&](const QString &a, const QString &b) { return score[a] > score[b]; });
    QList<RankedItem> out;
    for (const QString &p : order)
        out << items[p];
    return out;
}

std::function<void(Stage)> &stageHook()
{
    // Read from both ranking threads during a search, so a hook may be called on two threads at
    // once.
    static std::function<void(Stage)> hook;
    return hook;
}

void reachStage(Stage stage)
{
    if (const auto &hook = stageHook())
        hook(stage);
}

bool admittedByEntrySnapshot(const QString &path, const FileContentSnapshot &snapshot)
{
    // Without a record of the access at entry this test holds nothing back, and the other checks
    // decide alone.
    return !snapshot.accessAtEntry || snapshot.accessAtEntry->allows(path);
}

} // namespace

QStringList extractKeywords(const QString &query)
{
    static const QString separators = QStringLiteral(" ,.\t\n-_/?!:;()\"'");
    QStringList out;
    QString current;
    // The added space ends the last word, which would otherwise never be flushed. "Where is my
    // tax-report 2023?" gives "tax", "report", "2023".
    for (const QChar c : query.toLower() + QLatin1Char(' ')) {
        if (!separators.contains(c)) {
            current += c;
            continue;
        }
        const QString piece = GraphemeText::trimmed(current);
        current.clear();
        // Neighbouring separators produce empty pieces, which the length test drops. Order and
        // repeats are kept, as nameSearchList pairs neighbouring keywords.
        if (piece.size() >= 2 && !kStopwords.contains(piece))
            out << piece;
    }
    return out;
}

QList<PreSearchFolderCandidate> findFolderCandidates(const QString &rawQuery, const QStringList &approvedFolders,
                                                     const FileContentSnapshot &snapshot, int limit,
                                                     const CancellationToken &token)
{
    const QString query = GraphemeText::trimmed(rawQuery);
    if (query.isEmpty())
        return {};
    const QStringList keywords = extractKeywords(query);
    QStringList roots;
    // The gate's anchors: canonical already.
    for (const QString &r : FileAccessPolicy::roots(approvedFolders)) {
        if (QFileInfo(r).isDir())
            roots << r;
    }
    if (roots.isEmpty())
        return {};
    QSet<QString> inboxes;
    for (const QString &i : FolderTreeScanner::readInboxFolders())
        inboxes.insert(i);
    // The first root that is not an inbox becomes the main one; if all are inboxes, the first root
    // stays.
    QString writeRoot = roots.first();
    for (const QString &r : roots) {
        if (!inboxes.contains(r)) {
            writeRoot = r;
            break;
        }
    }
    QStringList readRoots;
    for (const QString &r : roots)
        if (r != writeRoot)
            readRoots << r;

    // The name search runs beside the folder matching from the start, on its
    // own deadline. When folder matching found enough, the name search gets a
    // short grace and is then ended; its partial result is not used.
    const CancellationToken nameToken = token.child();
    // Everything is captured by value for the other thread. The async policy matters: a deferred
    // task would not start until waited for, and wait_for would never report it ready.
    auto names = std::async(std::launch::async, [query, keywords, writeRoot, snapshot, nameToken] {
        reachStage(Stage::nameSearch);
        return nameSearchList(query, keywords, writeRoot, snapshot, nameToken);
    });
    reachStage(Stage::folderMatching);
    // Taken after the hook has returned, so a test that holds this stage back does not use up the
    // walk's time.
    const Deadline deadline = std::chrono::steady_clock::now() + kWalkDeadline;
    const QList<RankedItem> folderList = folderMatchList(keywords, writeRoot, readRoots, inboxes, deadline, token);
    QList<RankedItem> nameList;
    // The size counts folders and files together, so one folder with two files is enough. Below
    // three items the grace is skipped and get() waits for the name search to finish.
    if (folderList.size() < 3 || names.wait_for(kNameSearchGrace) == std::future_status::ready) {
        nameList = names.get();
    } else {
        // Cancelling has to come before the wait, which would otherwise last as long as the whole
        // search.
        nameToken.cancel();
        names.wait();
    }
    // The folder list goes first, so on equal scores its items win.
    const QList<RankedItem> fused = applyRRF({folderList, nameList});

    QStringList folders;
    for (const RankedItem &item : fused) {
        const QString p = CanonicalPath::standardize(item.filePath);
        bool inRoot = false;
        // The slash keeps a sibling such as "/a/docs2" from passing as part of "/a/docs".
        for (const QString &r : roots)
            inRoot = inRoot || p == r || p.startsWith(r + QLatin1Char('/'));
        // The item itself is tested before its folder is derived, so a file that is refused cannot
        // bring its folder into the result.
        if (!inRoot || !FileAccessPolicy::allows(p, roots) || !admittedByEntrySnapshot(p, snapshot)
            || !FileAccessPolicy::permits(p))
            continue;
        if (!snapshot.doNotReadPaths.isEmpty() && CanonicalPath::isInside(p, snapshot.doNotReadPaths))
            continue;
        const QString folder = item.isFolder ? item.filePath : QFileInfo(item.filePath).path();
        // The limit counts distinct folders: several files from one folder take up a single place.
        if (!folders.contains(folder))
            folders << folder;
        if (folders.size() >= limit)
            break;
    }
    QList<PreSearchFolderCandidate> out;
    for (const QString &folder : folders) {
        // Reset for each folder, because listFiles only ever sets it to true.
        bool cut = false;
        const QStringList listed = listFiles(folder, roots, &cut);
        QStringList admitted;
        for (const QString &name : listed) {
            const QString path = folder + QLatin1Char('/') + name;
            if (!admittedByEntrySnapshot(path, snapshot) || !FileAccessPolicy::permits(path)
                || (!snapshot.doNotReadPaths.isEmpty() && snapshot.isDoNotRead(path)))
                continue;
            admitted << name;
        }
        PreSearchFolderCandidate c;
        c.path = folder;
        c.name = QFileInfo(folder).fileName();
        // The count covers all admitted names while `files` holds the first 25. With 30 admitted,
        // fileCount is 30 and `truncated` is set; it is also set when a listed name was withheld.
        c.fileCount = admitted.size();
        c.truncated = cut || admitted.size() > 25 || admitted.size() != listed.size();
        c.files = admitted.mid(0, 25);
        out << c;
    }
    return out;
}

QCoro::Task<QList<PreSearchFolderCandidate>> findFolderCandidatesAsync(QString query, QStringList approvedFolders,
                                                                       FileContentSnapshot snapshot, int limit,
                                                                       CancellationToken token)
{
    // The arguments arrive by value and move into the closure, so the worker does not depend on
    // anything the caller holds.
    auto task = runOnWorker([query = std::move(query), approvedFolders = std::move(approvedFolders),
                             snapshot = std::move(snapshot), limit, token]() {
        return findFolderCandidates(query, approvedFolders, snapshot, limit, token);
    });
    co_return co_await task;
}

void setStageHookForTesting(std::function<void(Stage)> hook)
{
    // An empty function removes the hook, as reachStage calls only a non-empty one.
    stageHook() = std::move(hook);
}

std::optional<QString> formatAsContextBlock(const QList<PreSearchFolderCandidate> &candidates, const QString &query)
{
    if (candidates.isEmpty())
        return std::nullopt;
    const qsizetype n = candidates.size();
    QStringList lines;
    lines << QStringLiteral("[Pre-search ran for query: \"") + query + QStringLiteral("\"]");
    lines << QStringLiteral("Top %1 likely folder location%2:").arg(n).arg(n == 1 ? "" : "s");
    lines << QString();
    for (qsizetype i = 0; i < n; ++i) {
        const auto &c = candidates[i];
        lines << QStringLiteral("%1. %2 (%3 file%4)")
                     .arg(i + 1)
                     .arg(FileName::oneLine(c.path))
                     .arg(c.fileCount)
                     .arg(c.fileCount == 1 ? "" : "s");
        // Shows fewer names than a candidate carries. With a fileCount of 30, eight names are
        // printed, followed by "…and 22 more".
        const qsizetype shown = std::min<qsizetype>(c.files.size(), 8);
        for (qsizetype j = 0; j < shown; ++j)
            lines << QStringLiteral("   ") + FileName::oneLine(c.files[j]);
        if (c.files.size() > 8 || c.truncated)
            lines << QStringLiteral("   …and %1 more").arg(c.fileCount - shown);
        lines << QString();
    }
    lines << QStringLiteral("If your answer is in the listings above, call `respond` immediately.");
    lines << QStringLiteral("If not, pivot to your tools and search elsewhere.");
    return lines.join(QLatin1Char('\n'));
}

} // namespace quimo::PreSearchEngine
