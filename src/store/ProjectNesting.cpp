/*
 * Tests a folder against a list of project roots and reports the first one that it equals, lies in
 * or contains. Both public searches hand firstClash their own skip test; it brings the chosen path
 * and each root to the same form and compares them with isInside. Nothing is kept between calls,
 * and the order of the roots decides which clash is reported.
 */
#include "ProjectNesting.h"

#include "model/Project.h"

#include <QDir>

namespace quimo::ProjectNesting {

QString Conflict::message() const
{
    return pathIsInside ? QStringLiteral("You can't pick this — it's already inside “%1”.").arg(conflictingProject)
                        : QStringLiteral("You can't pick this — it contains your project “%1”.").arg(conflictingProject);
}

QString normalized(const QString &path)
{
    if (path.isEmpty())
        return path;
    return QDir::cleanPath(Project::rootOnDisk(path));
}

bool isInside(const QString &path, const QString &folder)
{
    // Equal paths give false here, so firstClash tests equality itself. An empty folder contains
    // nothing; its prefix would otherwise be "/" and match every absolute path.
    if (folder.isEmpty() || path.size() <= folder.size())
        return false;
    // The file-system root is the one folder that already ends in "/".
    const QString prefix = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    return path.startsWith(prefix);
}

namespace {

template <typename Skip>
std::optional<Conflict> firstClash(const QString &path, const std::vector<Root> &roots, Skip skip,
                                   const std::function<QString(const QString &)> &resolve)
{
    // Normalised before resolve so that it gets an expanded path, and again after it so that its
    // answer has no trailing "/" to upset the comparison.
    const auto form = [&](const QString &p) { return resolve ? normalized(resolve(normalized(p))) : normalized(p); };
    const QString chosen = form(path);
    for (const Root &root : roots) {
        if (skip(root))
            continue;
        const QString other = form(root.rootPath);
        // Equality counts as inside. Against a root /a/Work, choosing /a/Work or /a/Work/x gives
        // true, while choosing /a gives false below.
        if (chosen == other || isInside(chosen, other))
            return Conflict{root.name, true};
        if (isInside(other, chosen))
            return Conflict{root.name, false};
    }
    return std::nullopt;
}

} // namespace

std::optional<Conflict> conflict(const QString &path, const std::vector<Root> &roots, const std::optional<QString> &excludingName,
                                 const std::function<QString(const QString &)> &resolve)
{
    return firstClash(path, roots, [&](const Root &root) { return excludingName && *excludingName == root.name; }, resolve);
}

std::optional<Conflict> conflictExcludingId(const QString &path, const std::vector<Root> &roots, const QUuid &excludingId,
                                            const std::function<QString(const QString &)> &resolve)
{
    // A null excludingId skips every root whose id is null.
    return firstClash(path, roots, [&](const Root &root) { return root.id == excludingId; }, resolve);
}

} // namespace quimo::ProjectNesting
