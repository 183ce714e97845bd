#include "ProjectNames.h"

#include <QList>

namespace quimo::projectsui::ProjectNames {

QString trimSpacesAndTabs(const QString &text)
{
    qsizetype start = 0, end = text.size();
    auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
    while (start < end && blank(text.at(start)))
        ++start;
    while (end > start && blank(text.at(end - 1)))
        --end;
    return text.mid(start, end - start);
}

namespace {

// Marks that change the order in which the following text is drawn: with
// them a folder can read as another name than it has (an "exe" shown as "pdf").
bool reordersText(char32_t c)
{
    return c == 0x200E || c == 0x200F || c == 0x061C || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

} // namespace

std::optional<QString> folderNameProblem(const QString &name)
{
    if (name.isEmpty())
        return QStringLiteral("Give the project a name.");
    if (name == u'.' || name == QStringLiteral(".."))
        return QStringLiteral("“%1” can't be a folder name. Pick another name.").arg(name);
    if (name.contains(u'/'))
        return QStringLiteral("A project name can't contain “/”: it names one folder.");
    for (const char32_t c : name.toUcs4()) {
        if (c < 0x20 || c == 0x7F)
            return QStringLiteral("A project name can't contain line breaks or control characters.");
        if (reordersText(c))
            return QStringLiteral("A project name can't contain marks that change the direction of the text.");
    }
    // The longest name a Linux file system takes.
    if (name.toUtf8().size() > 255)
        return QStringLiteral("That name is too long for a folder.");
    return std::nullopt;
}

QString withTilde(const QString &path, const QString &home)
{
    if (home.isEmpty() || home == u'/')
        return path;
    QString out = path;
    return out.replace(home, QStringLiteral("~"));
}

} // namespace quimo::projectsui::ProjectNames
