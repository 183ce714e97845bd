#include "NameSearch.h"

#include "ContentSearchSource.h"
#include "ToolJson.h"

#include "files/ApprovedRoots.h"
#include "files/FileAccessPolicy.h"
#include "model/GraphemeText.h"
#include "platform/LocalSearch.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

namespace quimo::NameSearch {

QStringList find(const QString &rawTerm, const QString &rawScope, const FileContentSnapshot &snapshot,
                 const Options &options)
{
    const QString term = GraphemeText::trimmed(rawTerm);
    if (term.isEmpty() || options.token.isCancelled())
        return {};
    const QString scope = QDir::cleanPath(ToolJson::expandTilde(rawScope));
    if (!QFileInfo(scope).isDir())
        return {};
    const QStringList roots = ApprovedRoots::expandedPaths();
    const FileAccessPolicy::Snapshot policy = FileAccessPolicy::snapshot();
    QStringList found;
    QSet<QString> seen;
    // The walk covers the approved folders inside the scope, or the scope
    // itself when it lies inside one of them.
    QStringList walkRoots;
    for (const QString &root : roots) {
        if (root == scope || root.startsWith(scope + QLatin1Char('/')))
            walkRoots << root;
    }
    if (walkRoots.isEmpty() && FileAccessPolicy::allows(scope, roots))
        walkRoots << scope;

    LocalSearch::Limits limits;
    limits.maxDepth = options.maxDepth;
    limits.deadline = LocalSearch::deadlineAfter(nullptr, options.deadline);
    LocalSearch::Progress progress;
    for (const QString &root : walkRoots) {
        LocalSearch::walk(root, limits, progress, [&](const LocalSearch::Entry &entry) {
            if (options.token.isCancelled())
                return LocalSearch::Visit::Stop;
            if (entry.isSymlink())
                return LocalSearch::Visit::Continue;
            if (entry.isDirectory())
                return policy.permits(entry.path) && FileAccessPolicy::discoverable(entry.path)
                           ? LocalSearch::Visit::Continue
                           : LocalSearch::Visit::SkipChildren;
            if (!entry.isRegularFile() || !entry.name.contains(term, Qt::CaseInsensitive))
                return LocalSearch::Visit::Continue;
            if (!policy.permits(entry.path) || seen.contains(entry.path))
                return LocalSearch::Visit::Continue;
            seen.insert(entry.path);
            found << entry.path;
            return found.size() >= options.maxResults ? LocalSearch::Visit::Stop : LocalSearch::Visit::Continue;
        });
        if (progress.ended())
            break;
    }
    if (snapshot.contentAccessEnabled && found.size() < options.maxResults && !options.token.isCancelled()) {
        if (const auto source = contentSearchSource()) {
            const QStringList words = term.split(QLatin1Char(' '), Qt::SkipEmptyParts);
            for (const QString &path : source->pathsMentioning(words, scope, options.maxResults - int(found.size()))) {
                if (seen.contains(path) || !FileAccessPolicy::allows(path, roots) || snapshot.isDoNotRead(path)
                    || !QFileInfo(path).isFile())
                    continue;
                seen.insert(path);
                found << path;
            }
        }
    }
    return found.mid(0, options.maxResults);
}

} // namespace quimo::NameSearch
