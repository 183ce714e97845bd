/*
 * Ties the flow names used by the chat screen to the chat module's flow values and to the texts
 * shown for them. One constant table, kNames, holds the pairing and is scanned in both directions:
 * by name in rowOf, by value in nameOf. Titles and icons are not in the table; they go through
 * flowOf to the chat module. finishedDraft works apart from the table and turns raw sheet input
 * into a complete project draft or refuses it.
 */
#include "ChatFlows.h"

#include "ChatScreenRules.h"

#include "model/GraphemeText.h"
#include "model/Project.h"

#include <QRegularExpression>

namespace quimo::chatui::ChatFlows {

namespace R = ChatScreenRules;

namespace {

// The name is held as a pointer to the header's constant, so a row needs only its address and not
// a finished string while the table is set up.
struct FlowName {
    chat::ChatFlow flow;
    const QString *name;
    const char *subtitle;
    const char *placeholder;
};

const FlowName kNames[] = {
    {chat::ChatFlow::findFile, &kFindFile, "Track down a file from whatever you remember",
     "What do you remember about it?"},
    {chat::ChatFlow::findInfo, &kFindInfo, "Get an answer out of your files, not just the file",
     "What do you want to know?"},
    {chat::ChatFlow::cleanFolder, &kCleanFolder, "Sort a messy folder — every move undoable in a tap",
     "How should it be organized? Blank = I'll figure it out."},
    {chat::ChatFlow::moveThings, &kMoveThings, "Pick things — or describe them — and say where they go",
     "Anything else worth mentioning?"},
    {chat::ChatFlow::setUpProject, &kSetUpProject, "Describe your work — get folders, rules, and naming built for you",
     "What do you do? Clients, classes, chaos — describe it."},
    {chat::ChatFlow::renameFiles, &kRenameFiles, "Pick files, say the naming — batch renamed, undoable",
     "What should they be called?"},
};

const FlowName *rowOf(const QString &name)
{
    for (const FlowName &row : kNames)
        if (*row.name == name)
            return &row;
    return nullptr;
}

} // namespace

QStringList offered()
{
    QStringList out;
    // The order is that of allChatFlows, not of the table; a flow without a row in kNames would be
    // listed here as an empty name.
    for (chat::ChatFlow flow : chat::allChatFlows())
        out << nameOf(flow);
    return out;
}

std::optional<chat::ChatFlow> flowOf(const QString &name)
{
    const FlowName *row = rowOf(name);
    return row ? std::optional(row->flow) : std::nullopt;
}

QString nameOf(chat::ChatFlow flow)
{
    for (const FlowName &row : kNames)
        if (row.flow == flow)
            return *row.name;
    return {};
}

QString title(const QString &flow)
{
    const auto f = flowOf(flow);
    return f ? chat::title(*f) : QString();
}

QString icon(const QString &flow)
{
    const auto f = flowOf(flow);
    return f ? chat::icon(*f) : QString();
}

QString subtitle(const QString &flow)
{
    const FlowName *row = rowOf(flow);
    return row ? QString::fromUtf8(row->subtitle) : QString();
}

QString placeholder(const QString &flow)
{
    const FlowName *row = rowOf(flow);
    return row ? QString::fromUtf8(row->placeholder) : QString();
}

std::optional<agent::ProjectFlowDraft> finishedDraft(agent::ProjectFlowDraft draft, const QString &home)
{
    // Cut as the new-project sheet cuts a name: the draft's name is the project's.
    draft.name = GraphemeText::prefix(R::trimSpacesAndTabs(draft.name), Project::kNameLimit);
    // Tested after the trimming, so a name made of blanks is refused like an empty one.
    if (draft.name.isEmpty())
        return std::nullopt;
    // The seed is the trimmed and cut name, the one the project ends up with.
    if (draft.colorHex.isEmpty())
        draft.colorHex = R::projectColor(draft.name);
    // Checked after the fill-in, so a derived colour has to pass the same test as a given one:
    // "#1A2b3C" passes, "#abc" does not.
    static const QRegularExpression hex(QStringLiteral("^#[0-9A-Fa-f]{6}$"));
    if (!hex.match(draft.colorHex).hasMatch())
        return std::nullopt;
    if (draft.importPath && draft.importPath->isEmpty())
        draft.importPath.reset();
    if (R::trimSpacesAndTabs(draft.parentLocation).isEmpty()) {
        // The default root's parent: the project folder is made inside it.
        const QString root = R::defaultProjectRootPath(draft.name, home);
        // A root of /a/b/Name leaves /a/b, without the trailing slash.
        draft.parentLocation = root.left(root.lastIndexOf(u'/'));
    }
    return draft;
}

} // namespace quimo::chatui::ChatFlows
