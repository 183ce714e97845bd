/*
 * Turns path text into one comparable form and tests whether a path lies in a root. standardize
 * tidies the text without looking at links; canonicalize builds on it and asks the disk, following
 * links and allowing names that do not exist yet. isWithin compares two paths as given, so its
 * callers must bring them to canonical form; isInside does this for both sides. fromOutside and
 * fromScreen take in a path or file URL, the first byte for byte, the second expanding "~" and
 * folding "..".
 */
#include "CanonicalPath.h"

#include "core/AppPaths.h"
#include "platform/Volumes.h"

#include <QDir>
#include <QFile>
#include <QUrl>

#include <climits>
#include <cstdlib>

#include <sys/stat.h>

namespace quimo::CanonicalPath {
namespace {

bool isAscii(const QString &s)
{
    for (QChar c : s) {
        if (c.unicode() >= 0x80)
            return false;
    }
    return true;
}

// The match must end at a component: "/a/b" lies in "/a", "/ab" does not. A root ending in a
// slash, such as "/", already carries that boundary. An empty root holds nothing.
bool prefixMatch(const QString &path, const QString &root)
{
    if (root.isEmpty())
        return false;
    if (path == root)
        return true;
    if (root.endsWith(QLatin1Char('/')))
        return path.startsWith(root);
    return path.size() > root.size() && path.startsWith(root) && path[root.size()] == QLatin1Char('/');
}

std::optional<QString> realPath(const QByteArray &path)
{
    char buffer[PATH_MAX];
    if (!::realpath(path.constData(), buffer))
        return std::nullopt;
    return QFile::decodeName(buffer);
}

QString appendComponents(const QString &base, const QStringList &reversed)
{
    QString out = base;
    // The names were gathered from the end of the path upwards, so they are read backwards here. A
    // base of "/" gets no second slash.
    for (auto it = reversed.crbegin(); it != reversed.crend(); ++it) {
        if (!out.endsWith(QLatin1Char('/')))
            out += QLatin1Char('/');
        out += *it;
    }
    return out;
}

} // namespace

bool hasDotDotComponent(const QString &path)
{
    const QStringList parts = path.split(QLatin1Char('/'));
    return parts.contains(QStringLiteral(".."));
}

namespace {

// standardize() of a path whose "~" is already expanded.
QString standardized(QString expanded)
{
    if (expanded.isEmpty())
        return {};
    if (!expanded.startsWith(QLatin1Char('/')))
        expanded = QDir::currentPath() + QLatin1Char('/') + expanded;
    QString out;
    out.reserve(expanded.size());
    // "/a//./b/" becomes "/a/b". A ".." is kept, since dropping it together with the name before
    // it would give another folder where that name is a link.
    for (const QStringView part : QStringView(expanded).split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (part == QLatin1String("."))
            continue;
        out += QLatin1Char('/');
        out += part;
    }
    return out.isEmpty() ? QStringLiteral("/") : out;
}

} // namespace

QString standardize(const QString &path)
{
    return standardized(AppPaths::expandTilde(path));
}

std::optional<QString> canonicalize(const QString &path)
{
    // The standardised form keeps every ".." of the text (the current folder
    // put before a relative path has none).
    const QString p = standardize(path);
    if (p.isEmpty() || hasDotDotComponent(p))
        return std::nullopt;
    QByteArray current = QFile::encodeName(p);
    if (auto resolved = realPath(current))
        return resolved;

    // Find the deepest existing ancestor, resolve it and put the missing names
    // back. Something that exists only as a link (lstat succeeds, stat does
    // not) is a dangling or looping link: refuse rather than guess.
    QStringList removed;
    // With "/a" as the deepest existing folder, "/a/new/x" gathers "x", then "new", and the
    // resolved "/a" gets them back as "new/x".
    for (;;) {
        struct stat st {};
        if (::lstat(current.constData(), &st) == 0) {
            if (::stat(current.constData(), &st) != 0)
                return std::nullopt;
            const auto base = realPath(current);
            if (!base)
                return std::nullopt;
            return appendComponents(*base, removed);
        }
        const qsizetype slash = current.lastIndexOf('/');
        if (slash < 0)
            return p;
        removed.append(QFile::decodeName(current.mid(slash + 1)));
        // Keeps "/" when the first component goes, so the root itself is the last thing tested.
        current.truncate(slash == 0 ? 1 : slash);
    }
}

bool isWithin(const QString &path, const QString &root, Match match)
{
    if (prefixMatch(path, root))
        return true;
    if (match == Match::Exact)
        return false;
    QString a = path, b = root;
    // An accented letter may be one code point or a letter plus a combining mark; form C makes
    // both equal. Plain ASCII has one form, so that work is skipped.
    if (!isAscii(a) || !isAscii(b)) {
        a = a.normalized(QString::NormalizationForm_C);
        b = b.normalized(QString::NormalizationForm_C);
        if (prefixMatch(a, b))
            return true;
    }
    // vfat and exfat keep one name per case-folded spelling.
    if (!Volumes::removableRootOf(a).isEmpty() && Volumes::pathIsOnCaseInsensitiveFileSystem(a))
        return prefixMatch(a.toCaseFolded(), b.toCaseFolded());
    return false;
}

bool isInside(const QString &path, const QStringList &roots, Match match)
{
    if (roots.isEmpty())
        return false;
    const auto canonical = canonicalize(path);
    return canonical && isInsideCanonical(*canonical, roots, match);
}

bool isInsideCanonical(const QString &canonical, const QStringList &roots, Match match)
{
    for (const QString &root : roots) {
        // Roots are resolved afresh at every call; one that does not resolve is passed over and
        // the rest still count.
        const auto r = canonicalize(root);
        if (r && isWithin(canonical, *r, match))
            return true;
    }
    return false;
}

std::optional<QString> fromOutside(const QString &pathOrUrl)
{
    QByteArray bytes;
    if (pathOrUrl.startsWith(QLatin1Char('/'))) {
        bytes = QFile::encodeName(pathOrUrl);
    } else {
        const QUrl url(pathOrUrl, QUrl::StrictMode);
        if (!url.isValid() || !url.isLocalFile() || !(url.host().isEmpty() || url.host() == QLatin1String("localhost")))
            return std::nullopt;
        // The escapes name bytes: take them as bytes, not as decoded text.
        bytes = QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
        if (!bytes.startsWith('/'))
            return std::nullopt;
    }
    const QString path = QFile::decodeName(bytes);
    // A zero byte would cut the name short in system calls, and bytes that do not survive decoding
    // and encoding would name another file, so "%00" and "%FF" are refused.
    if (bytes.contains('\0') || QFile::encodeName(path) != bytes || path.contains(QChar::ReplacementCharacter))
        return std::nullopt;
    if (pathOrUrl.startsWith(QLatin1Char('/')) && path != pathOrUrl)
        return std::nullopt; // a lone surrogate, which no byte sequence spells
    return path;
}

std::optional<QString> fromScreen(const QString &pathOrUrl)
{
    QString path = pathOrUrl;
    if (pathOrUrl.startsWith(QLatin1String("file:"))) {
        const QUrl url(pathOrUrl);
        if (!url.isLocalFile())
            return std::nullopt;
        path = url.toLocalFile();
    }
    path = AppPaths::expandTilde(path);
    if (!path.startsWith(QLatin1Char('/')) || path.contains(QChar(0)))
        return std::nullopt;
    // cleanPath folds ".." by text: "/a/b/../c" gives "/a/c" with no look at whether "b" is a
    // link.
    return QDir::cleanPath(path);
}

} // namespace quimo::CanonicalPath
