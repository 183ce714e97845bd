#include "ChatFlows.h"

#include "ChatScreenRules.h"

#include <QRegularExpression>

namespace quimo::chatui::ChatFlows {

namespace R = ChatScreenRules;

QStringList offered()
{
    return {kCleanFolder, kSetUpProject};
}

namespace {

// What the screen shows for each offered flow.
struct FlowText {
    QString title;
    QString icon;
    QString placeholder;
};

const FlowText *textOf(const QString &flow)
{
    static const FlowText cleanFolder{QStringLiteral("Clean up a folder"), QStringLiteral("sparkles"),
                                      QStringLiteral("How should it be organized? Blank = I'll figure it out.")};
    static const FlowText setUpProject{QStringLiteral("Set up a project"), QStringLiteral("folder.badge.plus"),
                                       QStringLiteral("What do you do? Clients, classes, chaos — describe it.")};
    if (flow == kCleanFolder)
        return &cleanFolder;
    if (flow == kSetUpProject)
        return &setUpProject;
    return nullptr;
}

} // namespace

QString title(const QString &flow)
{
    const FlowText *text = textOf(flow);
    return text ? text->title : QString();
}

QString icon(const QString &flow)
{
    const FlowText *text = textOf(flow);
    return text ? text->icon : QString();
}

QString placeholder(const QString &flow)
{
    const FlowText *text = textOf(flow);
    return text ? text->placeholder : QString();
}

namespace {

QString lastComponent(const QString &path)
{
    const QStringList parts = path.split(u'/', Qt::SkipEmptyParts);
    return parts.isEmpty() ? path : parts.constLast();
}

QString destinationText(const QString &destination)
{
    return destination == kDestinationProjects ? QStringLiteral("into my existing projects")
                                               : QStringLiteral("inside the folder itself");
}

} // namespace

Compiled cleanFolder(const QStringList &folders, const QMap<QString, int> &counts, const QString &destination,
                     const QString &instructions)
{
    Compiled c;
    c.flowId = QStringLiteral("clean_folder");
    c.rawText = instructions;
    QStringList lines{QStringLiteral("Clean up these folders:")};
    for (const QString &folder : folders) {
        QString line = QStringLiteral("- ") + folder;
        if (const auto it = counts.constFind(folder); it != counts.constEnd())
            line += QStringLiteral(" (%1 files)").arg(*it);
        lines << line;
        c.badges << agent::FlowBadge{QStringLiteral("folder"), lastComponent(folder)};
    }
    lines << QStringLiteral("Put things %1.").arg(destinationText(destination));
    const QString said = R::trimSpacesAndTabs(instructions);
    lines << (said.isEmpty() ? QStringLiteral("No further instructions: use your judgement.")
                             : QStringLiteral("Instructions: ") + said);
    c.message = lines.join(u'\n');
    c.badges << agent::FlowBadge{destination == kDestinationProjects ? QStringLiteral("folder.fill")
                                                                     : QStringLiteral("folder"),
                                 destination == kDestinationProjects ? QStringLiteral("Into projects")
                                                                     : QStringLiteral("In place")};
    return c;
}

Compiled setUpProject(const agent::ProjectFlowDraft &draft, const QString &description)
{
    Compiled c;
    c.flowId = QStringLiteral("set_up_project");
    c.rawText = description;
    QStringList lines{QStringLiteral("Set up a new project.")};
    lines << QStringLiteral("Name: ") + draft.name;
    if (draft.importPath)
        lines << QStringLiteral("Adopt the existing folder as its root: ") + *draft.importPath;
    else
        lines << QStringLiteral("Make its folder inside: ") + draft.parentLocation;
    if (!draft.notes.trimmed().isEmpty())
        lines << QStringLiteral("Notes: ") + draft.notes.trimmed();
    lines << QStringLiteral("What I do: ") + R::trimSpacesAndTabs(description);
    c.message = lines.join(u'\n');
    c.badges << agent::FlowBadge{QStringLiteral("folder.badge.plus"), draft.name};
    return c;
}

std::optional<agent::ProjectFlowDraft> finishedDraft(agent::ProjectFlowDraft draft, const QString &home)
{
    draft.name = R::trimSpacesAndTabs(draft.name);
    if (draft.name.isEmpty())
        return std::nullopt;
    if (draft.colorHex.isEmpty())
        draft.colorHex = R::projectColor(draft.name);
    static const QRegularExpression hex(QStringLiteral("^#[0-9A-Fa-f]{6}$"));
    if (!hex.match(draft.colorHex).hasMatch())
        return std::nullopt;
    if (draft.importPath && draft.importPath->isEmpty())
        draft.importPath.reset();
    if (R::trimSpacesAndTabs(draft.parentLocation).isEmpty()) {
        // The default root's parent: the project folder is made inside it.
        const QString root = R::defaultProjectRootPath(draft.name, home);
        draft.parentLocation = root.left(root.lastIndexOf(u'/'));
    }
    return draft;
}

} // namespace quimo::chatui::ChatFlows
