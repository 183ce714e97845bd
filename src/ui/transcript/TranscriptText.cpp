/*
 * Turns the file entries of an answer into the labels, keys and paths that a transcript row shows
 * or acts on. The functions are free and keep no state between calls. Paths of moved and renamed
 * files are only put together from the entry's fields, so they can name something that is no
 * longer there. Listed files and bare names go through permitted() instead, which loads the
 * approved folders again on each call.
 */
#include "TranscriptText.h"

#include "core/AppPaths.h"
#include "core/FileOps.h"
#include "files/FileAccessPolicy.h"
#include "files/FileRevealer.h"
#include "tools/ToolExecutor.h"
#include "ui/design/ActivitySymbol.h"

#include <QDir>
#include <QHash>
#include <QSet>

#include <cmath>

namespace quimo::transcript {

namespace {

QString clean(const QString &path)
{
    return path.isEmpty() ? path : QDir::cleanPath(path);
}

// The path when something is there, it is not reached through a link, and
// the access policy lets the approved folders show it.
std::optional<QString> permitted(const QString &path)
{
    if (path.isEmpty() || !QDir::isAbsolutePath(path))
        return std::nullopt;
    // Cleaned before the checks, so that the string that was checked is the one returned, with any
    // ".." already folded.
    const QString cleaned = QDir::cleanPath(path);
    if (!FileOps::captureIdentity(cleaned))
        return std::nullopt;
    if (!FileAccessPolicy::allows(cleaned, ToolExecutor::loadApprovedExpandedPaths()))
        return std::nullopt;
    return cleaned;
}

} // namespace

// Trailing slashes are dropped first: "/a/b/" gives "b", while "/" alone gives an empty string.
QString lastPathPart(const QString &path)
{
    QString p = path;
    while (p.size() > 1 && p.endsWith(u'/'))
        p.chop(1);
    return p.mid(p.lastIndexOf(u'/') + 1);
}

QString summaryLabel(std::optional<double> duration, qsizetype stepsListed, qint64 stepCount)
{
    const QString thought = QStringLiteral("Thought process");
    if (!duration || !std::isfinite(*duration) || *duration < 0 || *duration >= 10)
        return thought;
    const double d = *duration;
    // The cap keeps the label at one digit: 9.7 passes the test above and would round to 10, but
    // shows as "9s".
    const QString time = d < 1 ? QStringLiteral("under 1s")
                               : QStringLiteral("%1s").arg(std::min<long long>(std::llround(d), 9));
    // The larger count wins: 3 listed steps with a count of 5 read "5 steps".
    const qint64 n = std::max<qint64>(stepsListed, stepCount);
    if (n > 0)
        return QStringLiteral("%1 step%2 \u00B7 %3").arg(n).arg(n == 1 ? QString() : QStringLiteral("s"), time);
    return QStringLiteral("Replied in ") + time;
}

// Keeps the last two folders of a deep path: "~/Documents/Work/Invoices" becomes "Work/Invoices".
// With fewer than three parts only the "~/" goes.
QString shortenDestination(const QString &path)
{
    QString text = path;
    text.remove(QStringLiteral("~/"));
    const QStringList parts = text.split(u'/', Qt::SkipEmptyParts);
    if (parts.size() >= 3)
        return parts.mid(parts.size() - 2).join(u'/');
    return text;
}

QString toolSymbol(const std::optional<QString> &toolName)
{
    return activitySymbol(toolName);
}

QString undoKey(const MovedFile &move)
{
    if (move.historyEntryId)
        return move.historyEntryId->toString(QUuid::WithoutBraces);
    // Without a history entry the key rests on the three fields alone, so two moves that agree in
    // all of them share one undo state.
    return move.from + u'\n' + move.to + u'\n' + move.file;
}

QString movedLocation(const MovedFile &move, bool undone)
{
    // A move that also renamed the file puts it back under its earlier name.
    const QString base = undone ? move.fromOnDisk() : move.toOnDisk();
    const QString name = undone ? move.originalFilename.value_or(move.file) : move.file;
    // The destination may already end in the file's name: "/d/a.pdf" stays as it is, while "/d"
    // becomes "/d/a.pdf".
    if (!undone && lastPathPart(base) == name)
        return clean(base);
    return clean(base + u'/' + name);
}

QString movedTarget(const MovedFile &move)
{
    return movedLocation(move, false);
}

std::optional<QString> renamedTarget(const RenamedFile &file)
{
    const auto folder = file.pathOnDisk();
    if (!folder)
        return std::nullopt;
    return clean(*folder + u'/' + file.to);
}

std::optional<QList<ListedFile>> dedupedListed(const QuimoResponse &response)
{
    if (!response.listed)
        return std::nullopt;
    if (!response.presentation)
        return response.listed;
    QSet<QString> paths;
    QSet<QString> names;
    auto add = [&](const PresentationFile &f) {
        paths.insert(f.path);
        names.insert(lastPathPart(f.path));
    };
    for (const PresentationFile &f : response.presentation->files.value_or(QList<PresentationFile>()))
        add(f);
    const QList<PresentationGroup> groups = response.presentation->groups.value_or(QList<PresentationGroup>());
    // Items past the fourth group, or past the eighth in a group, do not count as shown, so they
    // stay in the list.
    for (qsizetype g = 0; g < std::min<qsizetype>(groups.size(), 4); ++g)
        for (qsizetype i = 0; i < std::min<qsizetype>(groups[g].items.size(), 8); ++i)
            add(groups[g].items[i]);
    if (paths.isEmpty())
        return response.listed;
    QList<ListedFile> kept;
    for (const ListedFile &f : *response.listed) {
        // An entry with a path is matched by path alone, so a file of the same name in another
        // folder is kept. The name decides only when there is no path.
        const bool shown = f.path ? paths.contains(*f.path) : names.contains(lastPathPart(f.file));
        if (!shown)
            kept << f;
    }
    return kept;
}

bool hasTimeline(const QuimoResponse &r)
{
    auto any = [](const auto &list) { return list && !list->isEmpty(); };
    return any(r.moved) || any(r.renamed) || any(r.created) || any(r.deleted) || any(r.uncertain) || any(r.listed);
}

bool isBareName(const QString &name)
{
    return !name.isEmpty() && !name.contains(u'/') && !name.contains(QChar(0)) && name != QStringLiteral(".")
           && name != QStringLiteral("..");
}

std::optional<QString> resolveByName(const QString &name)
{
    if (!isBareName(name))
        return std::nullopt;
    const QStringList roots = ToolExecutor::loadApprovedExpandedPaths();
    const auto found = FileRevealer::resolveURL(name, roots, {});
    if (!found)
        return std::nullopt;
    return permitted(*found);
}

std::optional<QString> resolveListed(const ListedFile &file)
{
    // A missing or refused path is not final; the lookup by name below still gets its turn.
    if (const auto folder = file.pathOnDisk())
        if (const auto full = permitted(*folder))
            return full;
    return resolveByName(file.file);
}

QString abbreviateHome(const QString &path)
{
    const QString home = AppPaths::home();
    // Replacing an empty string would insert "~" around every character.
    if (home.isEmpty())
        return path;
    QString out = path;
    return out.replace(home, QStringLiteral("~"));
}

} // namespace quimo::transcript
