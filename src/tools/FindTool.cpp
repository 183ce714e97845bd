/*
 * Answers filename searches within the approved folders: one pattern as readable text, or a chat's
 * batch of one to four patterns as JSON. makePlan turns a pattern into the folders to walk and the
 * globs that an entry's name, and sometimes its parent's name, must match. walkRoot asks the gate
 * about a folder again just before walking it, and the visitor callbacks drop refused entries
 * before any name is matched. A batch merges the folders of its plans and tests an entry against
 * the plans in one visit. A deadline and caps can end a walk early, so both answers have a way to
 * say they are incomplete.
 */
#include "ToolExecutor.h"

#include "ToolJson.h"

#include "core/AppPaths.h"
#include "core/FileName.h"
#include "files/CanonicalPath.h"
#include "files/CheckedPath.h"
#include "files/CheckedWalk.h"
#include "files/ContentAccessEpoch.h"
#include "files/FileAccessPolicy.h"
#include "model/GraphemeText.h"
#include "platform/LocalSearch.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include <mutex>

namespace quimo::ToolExecutor {

namespace {

// The single search hands this to the walk as its limit. The batch measures depth per entry
// instead, because one walk there can serve plans whose roots lie at different levels.
constexpr int kMaxDepth = 10;
// In a single search this caps the matches of all roots together; in a batch each pattern has its
// own count.
constexpr qsizetype kMatchesPerPattern = 300;

// The entry passes the access gates: walks start at canonical roots and never
// follow a link, so only a link's own target needs resolving.
bool admitted(const FileAccessPolicy::Snapshot &policy, const LocalSearch::Entry &entry)
{
    if (entry.isSymlink())
        return policy.permits(entry.path) && FileAccessPolicy::discoverable(entry.path);
    return policy.discoverableCanonical(entry.path);
}

// Guards g_timeLimit, which a setter may change while a search on another thread reads it; the
// value is copied out under the lock.
std::mutex g_limitLock;
std::optional<std::chrono::milliseconds> g_timeLimit;

std::chrono::milliseconds findTimeLimit()
{
    std::lock_guard lock(g_limitLock);
    return g_timeLimit.value_or(std::chrono::milliseconds(3000));
}

// What one pattern asks for. An entry matches when its own name fits nameGlob and, if
// parentNameGlob is set, the folder directly holding it fits that one too. Empty roots are valid
// and simply yield no matches.
struct Plan {
    QStringList roots;
    QString nameGlob;
    std::optional<QString> parentNameGlob;
};

struct Match {
    QString path;
    bool folder = false;
};

// Builds an anchored, case-insensitive expression: "*.pdf" becomes "^.*\.pdf$" and so matches
// "Report.PDF" but not "a.pdf.zip". Only "*" and "?" are special; brackets and the like are
// escaped and match themselves. Going by whole code points keeps a character outside the basic
// plane from being escaped as two halves.
QRegularExpression compiledGlob(const QString &glob)
{
    QString pattern = QStringLiteral("^");
    for (const uint scalar : glob.toUcs4()) {
        if (scalar == '*')
            pattern += QStringLiteral(".*");
        else if (scalar == '?')
            pattern += QLatin1Char('.');
        else
            pattern += QRegularExpression::escape(QString::fromUcs4(reinterpret_cast<const char32_t *>(&scalar), 1));
    }
    pattern += QLatin1Char('$');
    QRegularExpression re(pattern, QRegularExpression::CaseInsensitiveOption);
    re.optimize();
    return re;
}

// A glob that matches every name is not compiled at all.
struct Glob {
    bool all = false;
    QRegularExpression re;
    explicit Glob(const QString &glob)
    {
        const QString t = GraphemeText::trimmed(glob);
        all = t.isEmpty() || t == QLatin1String("*") || t == QLatin1String("**");
        if (!all)
            re = compiledGlob(glob);
    }
    bool matches(const QString &name) const { return all || re.match(name).hasMatch(); }
};

std::variant<Plan, QString> makePlan(const QString &rawPattern, const QStringList &approvedRoots)
{
    const QString pattern = GraphemeText::trimmed(rawPattern);
    QString folder, name;
    const qsizetype slash = pattern.lastIndexOf(QLatin1Char('/'));
    if (slash < 0) {
        folder = QStringLiteral("**");
        name = pattern;
    } else {
        folder = pattern.left(slash);
        name = pattern.mid(slash + 1);
    }
    if (name.isEmpty())
        name = QStringLiteral("*");
    while (folder.endsWith(QLatin1String("/*")) || folder.endsWith(QLatin1String("/**"))) {
        folder = folder.left(folder.lastIndexOf(QLatin1Char('/')));
        if (!folder.contains(QLatin1Char('/'))) {
            folder = QStringLiteral("**");
            break;
        }
    }
    // A pattern such as "/notes.txt" leaves an empty folder part, which means the approved roots
    // and not the root of the file system.
    if (folder.isEmpty())
        folder = QStringLiteral("**");
    // Approved folders that do not exist are left out. The rest are resolved, because admitted
    // tests entries that are not links by their canonical path, which holds only if the walk
    // starts from a canonical root.
    QStringList existing;
    for (const QString &root : approvedRoots) {
        const QString standard = CanonicalPath::standardize(root);
        if (QFileInfo::exists(standard))
            existing << CanonicalPath::canonicalize(standard).value_or(standard);
    }
    if (folder == QLatin1String(".") || folder == QLatin1String("**"))
        return Plan{existing, name, std::nullopt};
    if (folder.startsWith(QLatin1String("**/"))) {
        const QString rest = folder.mid(3);
        const QString parent = rest.mid(rest.lastIndexOf(QLatin1Char('/')) + 1);
        return Plan{existing, name, parent.isEmpty() ? std::nullopt : std::optional<QString>(parent)};
    }
    // Judged and resolved once: the folder walked is the one judged.
    if (const auto checked = CheckedPath::allowed(CanonicalPath::standardize(folder), approvedRoots))
        return Plan{{checked->path()}, name, std::nullopt};
    // Borrows the escaping of literalError: mid(11) drops the leading {"error": " and chopped(2)
    // the closing "}, leaving the escaped folder text to put inside this message. The two numbers
    // depend on that exact wrapper, spacing included.
    return QStringLiteral("{\"error\": \"Access denied. '") + ToolJson::literalError(folder).mid(11).chopped(2)
           + QStringLiteral("' is outside approved folders.\"}");
}

// Counts the names between root and path: "/a/b/c" is 2 below "/a". The root itself, and a path
// elsewhere, give 0.
int depthBelow(const QString &path, const QString &root)
{
    const QString prefix = root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/');
    if (!path.startsWith(prefix))
        return 0;
    return int(path.mid(prefix.size()).split(QLatin1Char('/'), Qt::SkipEmptyParts).size());
}

// The slash is part of the comparison so that "/a/bc" does not count as below "/a/b". A folder is
// not below itself.
bool isBelow(const QString &path, const QString &root)
{
    return path.startsWith(root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/'));
}

struct Walked {
    QList<Match> matches;
    bool incomplete = false; // deadline or cap reached before the walk ran through
};

// Walks below `root`, a folder of the plan, from what the gate holds of it
// now: a folder on the way swapped for a link since the plan was made leads
// nowhere else.
bool walkRoot(const QString &root, const QStringList &approvedRoots, const LocalSearch::Limits &limits,
              LocalSearch::Progress &progress, const LocalSearch::Visitor &visit)
{
    // A root the gate no longer allows is passed over as if walked to its end, so the remaining
    // roots still get their turn, unless the shared progress has already ended.
    const auto checked = CheckedPath::allowed(root, approvedRoots);
    return checked ? walkChecked(*checked, limits, progress, visit) : !progress.ended();
}

// Walks the plan's roots in turn. Deadline and progress are set up once before the loop, so the
// time limit covers the roots together and not each one. Nested roots can report the same path
// twice; the caller removes the repeats.
Walked collectSingle(const Plan &plan, const QStringList &approvedRoots)
{
    Walked walked;
    const Glob nameGlob(plan.nameGlob);
    const std::optional<Glob> parentGlob = plan.parentNameGlob ? std::optional<Glob>(Glob(*plan.parentNameGlob)) : std::nullopt;
    const FileAccessPolicy::Snapshot policy = FileAccessPolicy::snapshot();
    LocalSearch::Limits limits;
    limits.maxDepth = kMaxDepth;
    limits.typeFromListing = true;
    limits.deadline = LocalSearch::deadlineAfter(nullptr, findTimeLimit());
    LocalSearch::Progress progress;
    for (const QString &root : plan.roots) {
        const bool ranThrough = walkRoot(root, approvedRoots, limits, progress, [&](const LocalSearch::Entry &entry) {
            // Skipping the children too means nothing inside a refused folder is looked at.
            if (!admitted(policy, entry))
                return LocalSearch::Visit::SkipChildren;
            if (entry.name.endsWith(QLatin1String(".DS_Store")))
                return LocalSearch::Visit::Continue;
            // The inner path() cuts off the entry's name and fileName() takes the last part of
            // what remains: "/a/b/c.txt" gives "b". A mismatch still continues into the folder,
            // since a fitting parent may lie deeper.
            if (parentGlob && !parentGlob->matches(QFileInfo(QFileInfo(entry.path).path()).fileName()))
                return LocalSearch::Visit::Continue;
            if (!nameGlob.matches(entry.name))
                return LocalSearch::Visit::Continue;
            walked.matches.push_back({entry.path, entry.isDirectory()});
            // The match is stored before the count is tested, so the list ends at exactly 300 and
            // the walk stops there.
            return walked.matches.size() >= kMatchesPerPattern ? LocalSearch::Visit::Stop : LocalSearch::Visit::Continue;
        });
        if (!ranThrough) {
            walked.incomplete = true;
            break;
        }
    }
    return walked;
}

} // namespace

void setFindTimeLimitForTesting(std::optional<std::chrono::milliseconds> limit)
{
    std::lock_guard lock(g_limitLock);
    g_timeLimit = limit;
}

QString executeFindFilesOrFolders(const json &input)
{
    const auto pattern = ToolJson::string(input, "pattern");
    if (!pattern || pattern->isEmpty())
        return QStringLiteral("{\"error\": \"no pattern provided\"}");
    const QStringList approved = loadApprovedExpandedPaths();
    const auto planned = makePlan(*pattern, approved);
    if (const auto *message = std::get_if<QString>(&planned))
        return *message;
    const Walked walked = collectSingle(std::get<Plan>(planned), approved);
    QSet<QString> seen;
    QStringList folders, files;
    // Repeats are recognised by the real path, not by the shown form. Folders and files are capped
    // at 50 separately, so many files cannot crowd out the folders found after them.
    for (const Match &m : walked.matches) {
        if (seen.contains(m.path))
            continue;
        seen.insert(m.path);
        const QString shown = ToolJson::displayPath(m.path);
        if (m.folder && folders.size() < 50)
            folders << shown;
        else if (!m.folder && files.size() < 50)
            files << shown;
        if (folders.size() >= 50 && files.size() >= 50)
            break;
    }
    // A walk cut short by its time limit has not shown that nothing matches.
    const QString incomplete = QStringLiteral(
        "The search stopped at its time limit before covering every folder, so the result is incomplete.");
    if (folders.isEmpty() && files.isEmpty()) {
        if (walked.incomplete)
            return QStringLiteral("No files or folders found matching '") + *pattern + QStringLiteral("' so far. ")
                   + incomplete;
        return QStringLiteral("No files or folders found matching '") + *pattern + QStringLiteral("'.");
    }
    QStringList lines;
    // The pattern is appended after the arg calls and not passed through them, so a "%1" typed in
    // a pattern stays as it is.
    lines << QStringLiteral("Found %1 folder(s) and %2 file(s) matching '").arg(folders.size()).arg(files.size())
                 + *pattern + QStringLiteral("':");
    if (!folders.isEmpty()) {
        lines << QString() << QStringLiteral("Folders (%1):").arg(folders.size());
        for (const QString &f : folders)
            lines << QStringLiteral("  ") + FileName::oneLine(f);
    }
    if (!files.isEmpty()) {
        lines << QString();
        if (folders.isEmpty())
            lines << QString();
        lines << QStringLiteral("Files (%1):").arg(files.size());
        for (const QString &f : files)
            lines << QStringLiteral("  ") + FileName::oneLine(f);
    }
    // Reaching the cap also sets incomplete, but this sentence speaks of the time limit, so it is
    // added only when the cap was not the cause.
    if (walked.incomplete && walked.matches.size() < kMatchesPerPattern)
        lines << QString() << incomplete;
    return lines.join(QLatin1Char('\n'));
}

// Serves chats only, and refuses the whole batch if one pattern is malformed or has no usable
// plan. The matches of the patterns are gathered in separate lists during shared walks and merged
// at the end.
QString executeFindBatch(const json &input, const ToolExecutionContext &context)
{
    const QString patternError = jsonError(QStringLiteral("Use 1–4 bounded filename patterns."));
    if (!context.isChat())
        return patternError;
    const json &patterns = input.at("patterns");
    if (!patterns.is_array() || patterns.empty() || patterns.size() > 4)
        return patternError;
    QStringList texts;
    for (const json &p : patterns) {
        // The limit of 512 counts UTF-8 bytes, so text outside ASCII reaches it with fewer
        // characters.
        if (!p.is_string() || p.get<std::string>().empty() || p.get<std::string>().size() > 512)
            return patternError;
        texts << QString::fromStdString(p.get<std::string>());
    }
    // Taken before the approved folders are read and compared after the walks. If access changes
    // in between, the whole result is dropped, because it was gathered under rules that no longer
    // hold.
    const quint64 epoch = ContentAccessEpoch::current();
    const QStringList approved = loadApprovedExpandedPaths();
    std::vector<Plan> plans;
    for (const QString &t : texts) {
        auto planned = makePlan(t, approved);
        if (!std::holds_alternative<Plan>(planned))
            return jsonError(QStringLiteral("Invalid or unavailable search scope."));
        plans.push_back(std::get<Plan>(std::move(planned)));
    }

    QStringList walkRoots;
    for (const Plan &p : plans)
        for (const QString &r : p.roots)
            if (!walkRoots.contains(r))
                walkRoots << r;
    // A nested folder has a longer path than the one around it, so it is walked first: "/a/b" goes
    // before "/a", whose walk then skips "/a/b" through the walked list. Equal lengths are ordered
    // by text to keep the order fixed.
    std::stable_sort(walkRoots.begin(), walkRoots.end(), [](const QString &a, const QString &b) {
        return a.size() != b.size() ? a.size() > b.size() : a < b;
    });
    std::vector<Glob> nameGlobs;
    std::vector<std::optional<Glob>> parentGlobs;
    for (const Plan &p : plans) {
        nameGlobs.emplace_back(p.nameGlob);
        parentGlobs.push_back(p.parentNameGlob ? std::optional<Glob>(Glob(*p.parentNameGlob)) : std::nullopt);
    }
    std::vector<QList<Match>> matches(plans.size());
    bool limited = false;
    const FileAccessPolicy::Snapshot policy = FileAccessPolicy::snapshot();
    LocalSearch::Limits limits;
    limits.typeFromListing = true;
    limits.deadline = LocalSearch::deadlineAfter(nullptr, findTimeLimit());
    LocalSearch::Progress progress;
    QStringList walked;
    for (const QString &root : walkRoots) {
        const bool ranThrough = walkRoot(root, approved, limits, progress, [&](const LocalSearch::Entry &entry) {
            if (context.cancellation.isCancelled())
                return LocalSearch::Visit::Stop;
            for (const QString &w : walked) {
                if (entry.path == w)
                    return LocalSearch::Visit::SkipChildren;
                if (isBelow(entry.path, w))
                    return LocalSearch::Visit::SkipChildren;
            }
            if (!admitted(policy, entry))
                return LocalSearch::Visit::SkipChildren;
            const bool folder = entry.isDirectory();
            bool relevant = false;
            for (size_t i = 0; i < plans.size(); ++i) {
                std::optional<QString> within;
                // Takes the first root that has the entry within ten levels. With roots "/a" and
                // "/a/b", an entry 11 below "/a" is still matched through "/a/b", where its depth
                // is 10, though the result is marked limited.
                for (const QString &r : plans[i].roots) {
                    if (entry.path == r || isBelow(entry.path, r))
                        relevant = true;
                    if (isBelow(entry.path, r)) {
                        const int depth = depthBelow(entry.path, r);
                        if (depth > kMaxDepth)
                            limited = true;
                        else if (!within)
                            within = r;
                    }
                }
                if (!within)
                    continue;
                relevant = true;
                // A full list no longer tests names, so whether this entry would have matched
                // stays unknown and the result counts as limited.
                if (matches[i].size() >= kMatchesPerPattern) {
                    limited = true;
                    continue;
                }
                if (parentGlobs[i] && !parentGlobs[i]->matches(QFileInfo(QFileInfo(entry.path).path()).fileName()))
                    continue;
                if (nameGlobs[i].matches(entry.name))
                    matches[i].push_back({entry.path, folder});
            }
            if (folder && !relevant) {
                limited = true;
                return LocalSearch::Visit::SkipChildren;
            }
            // There is at least one list here, since an empty batch was refused at the start, so
            // the flag cannot stay true for lack of lists.
            bool allFull = true;
            for (const auto &m : matches)
                allFull = allFull && m.size() >= kMatchesPerPattern;
            if (allFull) {
                limited = true;
                return LocalSearch::Visit::Stop;
            }
            return LocalSearch::Visit::Continue;
        });
        // Only a passed deadline or a stop ends the loop. Other unfinished walks mark the result
        // limited and let the next root go ahead.
        if (!ranThrough) {
            limited = true;
            if (progress.deadlinePassed || progress.stopped)
                break;
        }
        walked << root;
    }
    if (context.cancellation.isCancelled() || !ContentAccessEpoch::isCurrent(epoch))
        return jsonError(QStringLiteral("Access changed or search was cancelled."));

    qsizetype longest = 0;
    for (const auto &m : matches)
        longest = std::max(longest, m.size());
    QSet<QString> seen;
    json results = json::array();
    // Takes the first match of each pattern, then the second of each, and so on, so a pattern with
    // many matches cannot fill the answer alone. Lists of 3 and 1 come out as A1, B1, A2, A3.
    for (qsizetype rank = 0; rank < longest; ++rank) {
        for (const auto &list : matches) {
            if (list.size() <= rank)
                continue;
            const Match &m = list[rank];
            // Asked again with freshly loaded folders, since the snapshot used in the walk may be
            // out of date by now.
            if (!FileAccessPolicy::allows(m.path, loadApprovedExpandedPaths()))
                continue;
            if (seen.contains(m.path))
                continue;
            seen.insert(m.path);
            // Goes on instead of breaking so that seen keeps counting. With 95 distinct paths,
            // results holds 80 and seen 95, which sets truncated below.
            if (results.size() >= 80)
                continue;
            results.push_back({{"path", m.path.toStdString()},
                               {"display_path", ToolJson::displayPath(m.path).toStdString()},
                               {"kind", m.folder ? "folder" : "file"}});
        }
    }
    const bool truncated = limited || qsizetype(results.size()) < seen.size();
    return ToolJson::write(json{{"results", results},
                                {"sampled", true},
                                {"truncated", truncated},
                                {"coverage", "Bounded filename search; an empty or partial result does not prove "
                                             "absence."}});
}

} // namespace quimo::ToolExecutor
