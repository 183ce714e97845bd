/*
 * Cuts a path at its last slash by text alone, once trailing slashes are gone.
 */
#include "PathNames.h"

namespace quimo::agent {

namespace {

QString withoutTrailingSlashes(QString path)
{
    // The size test spares "/" itself: parentOf("/") is "/" and lastComponent("/") is empty.
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

} // namespace

QString lastComponent(const QString &path)
{
    const QString p = withoutTrailingSlashes(path);
    return p.mid(p.lastIndexOf(QLatin1Char('/')) + 1);
}

QString parentOf(const QString &path)
{
    const QString p = withoutTrailingSlashes(path);
    const qsizetype slash = p.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return QString();
    return slash == 0 ? QStringLiteral("/") : p.left(slash);
}

} // namespace quimo::agent
