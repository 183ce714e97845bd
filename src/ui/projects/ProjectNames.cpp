/*
 * Trims, checks and shortens the names and paths that the project forms take in and show.
 */
#include "ProjectNames.h"

#include "core/FileName.h"
#include "ui/design/NameDisplay.h"

#include <QList>

namespace quimo::projectsui::ProjectNames {

QString trimSpacesAndTabs(const QString &text)
{
    qsizetype start = 0, end = text.size();
    auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
    while (start < end && blank(text.at(start)))
        ++start;
    // Stops at start, so a text of blanks alone ends as an empty string.
    while (end > start && blank(text.at(end - 1)))
        --end;
    return text.mid(start, end - start);
}

std::optional<QString> folderNameProblem(const QString &name)
{
    if (name.isEmpty())
        return QStringLiteral("Give the project a name.");
    if (const auto why = FileName::refusal(name))
        return QStringLiteral("“%1” can’t be a folder name. %2 Pick another name.").arg(NameDisplay::text(name), *why);
    return std::nullopt;
}

QString withTilde(const QString &path, const QString &home)
{
    // With "/" as home, each separator would be replaced: "/srv/work" would turn into "~srv~work".
    if (home.isEmpty() || home == u'/')
        return path;
    QString out = path;
    return out.replace(home, QStringLiteral("~"));
}

} // namespace quimo::projectsui::ProjectNames
