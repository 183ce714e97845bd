#include "NameSearch.h"

#include "ContentSearchSource.h"
#include "ToolJson.h"

#include "files/ApprovedRoots.h"
#include "files/CanonicalPath.h"
#include "files/FileAccessPolicy.h"
#include "model/GraphemeText.h"
#include "platform/LocalSearch.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

namespace quimo::NameSearch {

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
    const QString scope = QDir::cleanPath(ToolJson::expandTilde(rawScope));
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
    if (walkRoots.isEmpty() && FileAccessPolicy::allows(scope, roots)) {
        if (const auto canonical = CanonicalPath::canonicalize(scope))
            walkRoots << *canonical;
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
        LocalSearch::walk(root, limits, progress, [&](const LocalSearch::Entry &entry) {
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
