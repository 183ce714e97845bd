#include "NameSearch.h"

#include "ContentSearchSource.h"
#include "ToolJson.h"

#include "core/AppPaths.h"
#include "files/ApprovedRoots.h"
#include "files/CanonicalPath.h"
#include "files/CheckedPath.h"
#include "files/CheckedWalk.h"
#include "files/FileAccessPolicy.h"
#include "model/ContainerFactory.h"
#include "model/GraphemeText.h"
#include "model/HistoryEntry.h"
#include "model/SqliteConnection.h"
#include "platform/LocalSearch.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <sqlite3.h>

#include <algorithm>

namespace quimo::NameSearch {

namespace {

// Rows looked at per term: moved files whose name holds the term, most
// recent first; many may have moved on or left the scope since.
constexpr int kHistoryRowsPerResult = 4;

QString likePattern(const QString &term)
{
    QString escaped = term;
    escaped.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    escaped.replace(QLatin1Char('%'), QStringLiteral("\\%"));
    escaped.replace(QLatin1Char('_'), QStringLiteral("\\_"));
    return QLatin1Char('%') + escaped + QLatin1Char('%');
}

// Where the files our own moves placed, named with the term, were last
// known to be (the current path recorded for the file, else the destination
// folder and name). Read through a read-only connection; the term and the
// limit are bound, never spliced. Moves that were undone or never finished
// do not count. Empty when there is no store or no such row.
QStringList historyPaths(const QString &term, int rows)
{
    const QString store = ContainerFactory::storePath();
    if (!QFileInfo(store).isFile())
        return {};
    auto db = SqliteConnection::open(store, SqliteConnection::Mode::readOnly);
    if (!db || !(*db)->exec(QStringLiteral("PRAGMA query_only = ON")))
        return {};
    sqlite3_busy_timeout((*db)->handle(), 100);
    auto statement = (*db)->prepare(QStringLiteral(
        "SELECT filename, destinationPath, currentFilePath FROM HistoryEntry\n"
        "WHERE coalesce(isUndone, 0) = 0 AND coalesce(isPending, 0) = 0\n"
        "  AND (filename LIKE ?1 ESCAPE '\\' OR currentFilePath LIKE ?1 ESCAPE '\\')\n"
        "ORDER BY timestamp DESC LIMIT ?2"));
    if (!statement)
        return {};
    sqlite3_stmt *s = *statement;
    const StatementReset reset(s);
    const QByteArray pattern = likePattern(term).toUtf8();
    sqlite3_bind_text(s, 1, pattern.constData(), int(pattern.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int(s, 2, rows);
    auto column = [s](int i) {
        const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(s, i));
        return text ? QString::fromUtf8(text, sqlite3_column_bytes(s, i)) : QString();
    };
    QStringList out;
    while (sqlite3_step(s) == SQLITE_ROW) {
        const QString current = column(2);
        const QString path = current.isEmpty() ? column(1) + QLatin1Char('/') + column(0) : current;
        out << QDir::cleanPath(HistoryEntry::onDisk(path));
    }
    return out;
}

// Whether the walk from `root` could have met `path` (canonical, inside the
// root): no hidden name on the way and every folder on the way open to it.
bool reachableFrom(const QString &root, const QString &path, const FileAccessPolicy::Snapshot &policy)
{
    if (!path.startsWith(root + QLatin1Char('/')))
        return false;
    QString folder = root;
    const QStringList parts = path.mid(root.size() + 1).split(QLatin1Char('/'));
    for (qsizetype i = 0; i < parts.size(); ++i) {
        if (parts[i].startsWith(QLatin1Char('.')))
            return false;
        if (i + 1 < parts.size()) {
            folder += QLatin1Char('/') + parts[i];
            if (!policy.discoverableCanonical(folder))
                return false;
        }
    }
    return true;
}

} // namespace

QStringList find(const QString &term, const QString &scope, const FileContentSnapshot &snapshot,
                 const Options &options)
{
    return findEach({term}, scope, snapshot, options).value(0);
}

QList<QStringList> findEach(const QStringList &rawTerms, const QString &rawScope, const FileContentSnapshot &snapshot,
                            const Options &options)
{
    QStringList terms;
    for (const QString &t : rawTerms)
        terms << GraphemeText::trimmed(t);
    QList<QStringList> found(terms.size());
    const QString scope = QDir::cleanPath(AppPaths::expandTilde(rawScope));
    if (options.token.isCancelled() || !QFileInfo(scope).isDir())
        return found;
    const QStringList roots = ApprovedRoots::expandedPaths();
    const FileAccessPolicy::Snapshot policy = FileAccessPolicy::snapshot();
    // The walk covers the approved folders inside the scope, or the scope
    // itself when it lies inside one of them.
    QStringList walkRoots;
    for (const QString &root : roots) {
        if (root == scope || root.startsWith(scope + QLatin1Char('/')))
            walkRoots << root;
    }
    // Judged and resolved once: the folder walked is the one judged.
    if (walkRoots.isEmpty()) {
        if (const auto checked = CheckedPath::allowed(scope, roots))
            walkRoots << checked->path();
    }
    QList<QSet<QString>> seen(terms.size());
    qsizetype open = 0;
    for (const QString &t : terms)
        open += t.isEmpty() ? 0 : 1;
    if (open == 0)
        return found;

    LocalSearch::Limits limits;
    limits.maxDepth = options.maxDepth;
    limits.typeFromListing = true;
    limits.deadline = LocalSearch::deadlineAfter(nullptr, options.deadline);
    LocalSearch::Progress progress;
    for (const QString &root : walkRoots) {
        // From what the gate holds of the root now: a folder on the way
        // swapped for a link meanwhile leads the walk nowhere else.
        const auto checked = CheckedPath::allowed(root, roots);
        if (!checked)
            continue;
        walkChecked(*checked, limits, progress, [&](const LocalSearch::Entry &entry) {
            if (options.token.isCancelled())
                return LocalSearch::Visit::Stop;
            // The walk starts at canonical roots and never follows a link, so
            // every path it meets is canonical already.
            if (entry.isDirectory())
                return policy.discoverableCanonical(entry.path) ? LocalSearch::Visit::Continue
                                                                : LocalSearch::Visit::SkipChildren;
            if (!entry.isRegularFile())
                return LocalSearch::Visit::Continue;
            std::optional<bool> permitted;
            for (qsizetype i = 0; i < terms.size(); ++i) {
                if (terms[i].isEmpty() || found[i].size() >= options.maxResults
                    || !entry.name.contains(terms[i], Qt::CaseInsensitive))
                    continue;
                if (!permitted)
                    permitted = policy.permitsCanonical(entry.path);
                if (!*permitted || seen[i].contains(entry.path))
                    continue;
                seen[i].insert(entry.path);
                found[i] << entry.path;
                if (found[i].size() >= options.maxResults && --open == 0)
                    return LocalSearch::Visit::Stop;
            }
            return LocalSearch::Visit::Continue;
        });
        if (progress.ended())
            break;
    }
    // The history answers for files the walk did not reach in its time or
    // depth: only as they are now, inside the walked approved folders, under
    // the same access rules, and still named with the term.
    for (qsizetype i = 0; i < terms.size() && !options.token.isCancelled(); ++i) {
        if (terms[i].isEmpty() || found[i].size() >= options.maxResults)
            continue;
        for (const QString &path : historyPaths(terms[i], options.maxResults * kHistoryRowsPerResult)) {
            if (found[i].size() >= options.maxResults)
                break;
            if (seen[i].contains(path) || !QFileInfo(path).fileName().contains(terms[i], Qt::CaseInsensitive))
                continue;
            const auto canonical = CanonicalPath::canonicalize(path);
            if (!canonical || *canonical != path || !FileAccessPolicy::allows(path, roots)
                || !policy.permitsCanonical(path) || !QFileInfo(path).isFile() || QFileInfo(path).isSymLink())
                continue;
            if (std::none_of(walkRoots.begin(), walkRoots.end(),
                             [&](const QString &root) { return reachableFrom(root, path, policy); }))
                continue;
            seen[i].insert(path);
            found[i] << path;
        }
    }
    if (snapshot.contentAccessEnabled && !options.token.isCancelled()) {
        if (const auto source = contentSearchSource()) {
            for (qsizetype i = 0; i < terms.size(); ++i) {
                if (terms[i].isEmpty() || found[i].size() >= options.maxResults)
                    continue;
                const QStringList words = terms[i].split(QLatin1Char(' '), Qt::SkipEmptyParts);
                for (const QString &path :
                     source->pathsMentioning(words, scope, options.maxResults - int(found[i].size()))) {
                    if (seen[i].contains(path) || !FileAccessPolicy::allows(path, roots) || snapshot.isDoNotRead(path)
                        || !QFileInfo(path).isFile())
                        continue;
                    seen[i].insert(path);
                    found[i] << path;
                }
            }
        }
    }
    return found;
}

} // namespace quimo::NameSearch
