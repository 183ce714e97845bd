/*
 * Splits a path's text at its last slash, ignoring slashes at the end.
 */
#include "PathText.h"

namespace quimo::PathText {
namespace {

qsizetype endWithoutSlashes(const QString &path)
{
    // Stopping at one character keeps the root: "//" gives 1, an empty path 0.
    qsizetype end = path.size();
    while (end > 1 && path.at(end - 1) == QLatin1Char('/'))
        --end;
    return end;
}

} // namespace

QString lastComponent(const QString &path)
{
    const QString trimmed = path.left(endWithoutSlashes(path));
    if (trimmed == QLatin1String("/"))
        return trimmed;
    // Without a slash, lastIndexOf gives -1, so mid(0) keeps the whole name.
    return trimmed.mid(trimmed.lastIndexOf(QLatin1Char('/')) + 1);
}

QString parentPath(const QString &path)
{
    const qsizetype slash = path.left(endWithoutSlashes(path)).lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return QString();
    if (slash == 0)
        return QStringLiteral("/");
    return path.left(slash);
}

} // namespace quimo::PathText
