/*
 * Turns stored settings and the prepared folder tree into the SortContext that goes with a
 * request. build reads the approved folders once and derives both the inbox list and the top-level
 * tree from them, so the two speak of the same folders. Optional values that are missing or blank
 * stay unset, while the folder texts fall back to a fixed wording.
 */
#include "SortContextBuilder.h"

#include "ProjectSummary.h"

#include "core/FileName.h"
#include "core/Json.h"
#include "core/UserDefaults.h"
#include "files/AccessSettings.h"
#include "files/FileAccessPolicy.h"

#include <algorithm>

namespace quimo::agent::SortContextBuilder {
namespace {

const QString kProjectMarker = QStringLiteral("  (project)");

QStringList treeLines(const QString &tree)
{
    QStringList lines;
    for (const QString &line : tree.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QString trimmed = ProjectSummary::trimBlanks(line);
        if (!trimmed.isEmpty())
            lines << trimmed;
    }
    return lines;
}

std::optional<QString> nonBlank(const QVariant &value)
{
    // A value of another type counts as missing and is not converted to text.
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    const QString trimmed = ProjectSummary::trimBlanks(value.toString());
    return trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed);
}

} // namespace

QStringList approvedFoldersList(const UserDefaults &defaults)
{
    if (AccessSettings::storedBool(defaults, AccessSettings::kBroadAccess))
        return FileAccessPolicy::broadRoots();
    return AccessSettings::pathList(defaults, AccessSettings::kApprovedFolders);
}

QString quimoRoot(const QString &annotatedTree)
{
    // The first matching line in tree order wins, even if others follow.
    for (const QString &line : treeLines(annotatedTree))
        if (line.endsWith(QStringLiteral("/quimo")))
            return line;
    return QStringLiteral("~/quimo");
}

QString inboxList(const QStringList &folders)
{
    if (folders.isEmpty())
        return QStringLiteral("the user's inbox folders");
    QStringList lines;
    for (const QString &folder : folders)
        lines << QStringLiteral("- ") + FileName::oneLine(folder) + QLatin1Char('/');
    return lines.join(QLatin1Char('\n'));
}

QString topLevelTree(const QString &annotatedTree, const QStringList &folders)
{
    const QStringList lines = treeLines(annotatedTree);
    QStringList out;
    for (const QString &folder : folders) {
        // The closing slash keeps ~/Docs from also matching ~/Docs2/x. The test is on plain text,
        // so a folder has to be spelled the way the tree spells it.
        const QString prefix = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
        QStringList entries;
        for (const QString &line : lines) {
            QString bare = line;
            bare.remove(kProjectMarker);
            if (!bare.startsWith(prefix))
                continue;
            // For ~/Docs, the line "~/Docs/Taxes  (project)" gives the entry "Taxes/ (project)",
            // while ~/Docs/Taxes/Old is dropped because what remains still has a slash in it.
            const QString child = bare.mid(prefix.size());
            if (child.isEmpty() || child.contains(QLatin1Char('/')))
                continue;
            entries << QStringLiteral("  - ") + child + QLatin1Char('/') +
                           (line.endsWith(QStringLiteral("(project)")) ? QStringLiteral(" (project)") : QString());
        }
        if (entries.isEmpty())
            continue;
        std::sort(entries.begin(), entries.end());
        // The empty string makes a blank line between folders; trimmed() below takes off the last
        // one.
        out << prefix << entries << QString();
    }
    const QString text = out.join(QLatin1Char('\n')).trimmed();
    return text.isEmpty()
               ? QStringLiteral("(no top-level folders visible — call `list_folder` on your approved root to discover)")
               : text;
}

SortContext build(const Inputs &inputs, const UserDefaults &defaults)
{
    SortContext context;
    context.userName = nonBlank(defaults.value(QStringLiteral("userName")));
    context.aboutText = nonBlank(defaults.value(QStringLiteral("aboutText")));
    context.date = inputs.locale.toString(inputs.today, QStringLiteral("dddd, MMMM d, yyyy"));
    context.quimoRoot = quimoRoot(inputs.annotatedTree);
    const QStringList folders = approvedFoldersList(defaults);
    context.inboxList = inboxList(folders);
    context.topLevelTree = topLevelTree(inputs.annotatedTree, folders);
    // Blanks only decide whether the text is sent; it goes out untrimmed.
    if (inputs.memoryContext && !ProjectSummary::trimBlanks(*inputs.memoryContext).isEmpty())
        context.memoryContext = inputs.memoryContext;
    const QString summary = ProjectSummary::build(inputs.projects, inputs.forChat);
    if (!summary.isEmpty())
        context.projectSummary = summary;
    context.fileContentAccessEnabled = inputs.contentAccessEnabled;
    const QVariant rename = defaults.value(QStringLiteral("renameOnArrivalEnabled"));
    // Only a stored boolean false switches renaming off. A missing value or one of another type
    // leaves the field unset, which SortRunState::renamesNeedNamingRule treats as renaming
    // allowed.
    if (rename.typeId() == QMetaType::Bool && !rename.toBool())
        context.renamingEnabled = false;
    return context;
}

} // namespace quimo::agent::SortContextBuilder
