/*
 * Holds the choices made in the guided flows' panels and turns them into the message a send
 * carries. Option setters translate a label back to its enum value and emit changed() only when
 * the value really moves, while the picker methods for folders, items and files share pick(),
 * which filters the chosen URLs, and skippedWarning(), which words the refusals. compile() reads
 * the accumulated state for one flow and either returns the finished message with its badges or
 * returns nothing, in some cases raising a warning flag for the panel. canSend() is the looser
 * check: it lets a missing destination through, so that compile() can raise the warning for it.
 * All view properties that can change share the one changed() signal, so every mutation has to end
 * by emitting it.
 */
#include "ChatFlowPanels.h"

#include "ChatScreenRules.h"

#include "files/FileAccessPolicy.h"
#include "files/FileContentSnapshot.h"
#include "tools/ToolExecutor.h"

#include <QFileInfo>

#include <algorithm>
#include <limits>

namespace quimo::chatui {

namespace C = chat::ChatFlowCompiler;
namespace R = ChatScreenRules;

namespace {

// Labels come out in the order of allOptions(), so that order is also the order the view lists
// them in.
template<typename Option>
QStringList labels()
{
    QStringList out;
    for (Option option : chat::allOptions<Option>())
        out << chat::label(option);
    return out;
}

// The reverse of label(): an exact, case-sensitive comparison against each option in turn. Text
// that matches no option gives nothing, which callers treat as "leave the field alone".
template<typename Option>
std::optional<Option> fromLabel(const QString &text)
{
    for (Option option : chat::allOptions<Option>())
        if (chat::label(option) == text)
            return option;
    return std::nullopt;
}

// Sets `field` to the option with that label; false when there is none or
// nothing changes.
template<typename Option>
bool assign(Option &field, const QString &text)
{
    // An unchanged value reports false so that the setters stay silent; a view writing back the
    // value it has just read then causes no further changed().
    const auto option = fromLabel<Option>(text);
    if (!option || *option == field)
        return false;
    field = *option;
    return true;
}

// A URL that is not a local file becomes an empty path, and pick() and pickMoveDestination() treat
// an empty path as a refusal.
QString pathOf(const QUrl &url)
{
    return url.isLocalFile() ? url.toLocalFile() : QString();
}

// Only the first four paths become chips; renameMoreCount() in the header subtracts the same 4.
// With six paths the view gets four chips and a remainder of 2, so the two limits must change
// together.
QVariantList chips(const QStringList &paths)
{
    QVariantList out;
    for (qsizetype i = 0; i < paths.size() && i < 4; ++i)
        out << QVariantMap{{QStringLiteral("path"), paths.at(i)}, {QStringLiteral("name"), C::lastComponent(paths.at(i))}};
    return out;
}

} // namespace

// The noun is passed in the singular and gets a plain "s" for other counts: 1 with "file" gives "1
// file isn't inside…", 3 gives "3 files aren't inside…". Callers assign the result directly to
// their warning field, so a pick without refusals also clears the warning of the pick before it.
std::optional<QString> skippedWarning(int skipped, const QString &noun)
{
    if (skipped <= 0)
        return std::nullopt;
    return QString::number(skipped) + u' ' + noun + (skipped == 1 ? QStringLiteral(" isn't") : QStringLiteral("s aren't"))
         + QStringLiteral(" inside your approved folders — skipped.");
}

ChatFlowPanels::ChatFlowPanels(QObject *parent)
    : QObject(parent)
{
}

// Resets the choices, lists, typed texts and warnings, then emits once at the end so that the view
// never sees a half-reset state. The project list and the admitter factory are left alone, because
// they are supplied from outside and are not choices of a flow. A new panel field needs a line
// here, or its value carries over into the next flow.
void ChatFlowPanels::reset()
{
    m_findFileType = chat::FindFileType::anything;
    m_findFileWhen = chat::FindFileWhen::noIdea;
    m_findInfoSource = chat::FindInfoSource::anything;
    m_findInfoShape = chat::FindInfoShape::whatever;
    m_cleanFolderPaths.clear();
    m_cleanFolderCounts.clear();
    m_cleanFolderDestination.reset();
    m_cleanFolderDestWarning = false;
    m_cleanFolderWarning.reset();
    m_moveItems.clear();
    m_moveDestination.reset();
    m_moveDestWarning = false;
    m_movePickWarning.reset();
    m_moveDestPickWarning.reset();
    m_moveSourceText.clear();
    m_moveDestText.clear();
    m_projectTarget.reset();
    m_projectDepth = chat::ProjectDepth::autoDepth;
    m_projectRepetition = chat::ProjectRepetition::autoRepetition;
    m_projectTargetWarning.reset();
    m_renamePaths.clear();
    m_renamePickWarning.reset();
    emit changed();
}

std::function<bool(const QString &)> ChatFlowPanels::admitter() const
{
    if (m_admitters)
        return m_admitters();
    // The roots are captured by value, so the returned function stays valid after this call and
    // judges a whole batch against one and the same list.
    const QStringList roots = ToolExecutor::loadApprovedExpandedPaths();
    return [roots](const QString &path) { return FileAccessPolicy::allows(path, roots); };
}

// Sorts the URLs of one pick without touching the panel; the caller appends the result to its own
// list. `known` tells whether that list already holds a path. Example: picking a new allowed file
// twice together with one web URL gives one added path and skipped = 1.
ChatFlowPanels::Picked ChatFlowPanels::pick(const QList<QUrl> &urls,
                                           const std::function<bool(const QString &)> &known) const
{
    Picked out;
    const auto admitted = admitter();
    for (const QUrl &url : urls) {
        const QString path = pathOf(url);
        // Admission is tested before the duplicate check, so a path that is already listed but no
        // longer allowed counts as skipped.
        if (path.isEmpty() || !admitted(path)) {
            ++out.skipped;
            continue;
        }
        // Covers both kinds of repeat: paths listed by earlier picks and paths occurring twice in
        // this one.
        if (known(path) || out.added.contains(path))
            continue;
        out.added << path;
    }
    return out;
}

// --- Find a file, find information ------------------------------------------

QStringList ChatFlowPanels::findFileTypes() const { return labels<chat::FindFileType>(); }
QStringList ChatFlowPanels::findFileTimes() const { return labels<chat::FindFileWhen>(); }
QStringList ChatFlowPanels::findInfoSources() const { return labels<chat::FindInfoSource>(); }
QStringList ChatFlowPanels::findInfoShapes() const { return labels<chat::FindInfoShape>(); }

void ChatFlowPanels::setFindFileType(const QString &label)
{
    if (assign(m_findFileType, label))
        emit changed();
}

void ChatFlowPanels::setFindFileWhen(const QString &label)
{
    if (assign(m_findFileWhen, label))
        emit changed();
}

void ChatFlowPanels::setFindInfoSource(const QString &label)
{
    if (assign(m_findInfoSource, label))
        emit changed();
}

void ChatFlowPanels::setFindInfoShape(const QString &label)
{
    if (assign(m_findInfoShape, label))
        emit changed();
}

bool ChatFlowPanels::contentAccessEnabled() const
{
    return FileContentSnapshot::current().contentAccessEnabled;
}

// --- Clean up a folder ---------------------------------------------------------

QStringList ChatFlowPanels::cleanDestinations() const { return labels<chat::CleanFolderDestination>(); }

// Passes the raw counts on, including the huge value of a walk that gave up; cleanFolderCount() is
// the accessor that filters it out.
QVariantMap ChatFlowPanels::cleanFolderCounts() const
{
    QVariantMap out;
    for (auto it = m_cleanFolderCounts.cbegin(); it != m_cleanFolderCounts.cend(); ++it)
        out.insert(it.key(), it.value());
    return out;
}

std::optional<qint64> ChatFlowPanels::cleanFolderCount(const QString &path) const
{
    // Nothing is returned both for a folder not counted yet and for a count of 2147483647 or more,
    // whereas a known count of 0 is returned as 0.
    const auto it = m_cleanFolderCounts.constFind(path);
    // A walk that gave up at its limit knows no count: the request then
    // names the folder without one rather than an absurd number.
    if (it == m_cleanFolderCounts.cend() || *it >= std::numeric_limits<int>::max())
        return std::nullopt;
    return *it;
}

QString ChatFlowPanels::cleanFolderDestination() const
{
    return m_cleanFolderDestination ? chat::label(*m_cleanFolderDestination) : QString();
}

void ChatFlowPanels::setCleanFolderDestination(const QString &label)
{
    // Does not go through assign(): the field is optional, and choosing the same destination again
    // must still clear the warning.
    const auto option = fromLabel<chat::CleanFolderDestination>(label);
    if (!option)
        return;
    m_cleanFolderDestination = option;
    m_cleanFolderDestWarning = false;
    emit changed();
}

bool ChatFlowPanels::showsBatchNote() const
{
    // Whether some known count is one or more: no sum, so a walk that gave up
    // (the largest count) cannot overflow it.
    return std::any_of(m_cleanFolderPaths.cbegin(), m_cleanFolderPaths.cend(), [this](const QString &path) {
        // A folder without a count reads as 0 and does not trigger the note, while a walk that
        // gave up holds the largest count and does.
        return m_cleanFolderCounts.value(path, 0) >= 1;
    });
}

void ChatFlowPanels::setCleanFolders(const QStringList &paths)
{
    m_cleanFolderPaths = paths;
    // Counts belong to the previous list and are dropped with it. cleanFoldersAdded() is not
    // emitted here, so new counts appear only once setCleanFolderCount() is called for the new
    // folders.
    m_cleanFolderCounts.clear();
    emit changed();
}

void ChatFlowPanels::setCleanFolderCount(const QString &path, qint64 files)
{
    if (!m_cleanFolderPaths.contains(path))
        return; // removed meanwhile: the late count is dropped
    m_cleanFolderCounts.insert(path, files);
    emit changed();
}

void ChatFlowPanels::pickCleanFolders(const QList<QUrl> &folders)
{
    if (folders.isEmpty())
        return; // a cancelled picker changes nothing
    const Picked picked = pick(folders, [this](const QString &p) { return m_cleanFolderPaths.contains(p); });
    m_cleanFolderWarning = skippedWarning(picked.skipped, QStringLiteral("folder"));
    // The folders must be in the list before cleanFoldersAdded() goes out: setCleanFolderCount()
    // drops counts for unlisted folders, so a receiver answering at once would otherwise lose its
    // result. The signal is also emitted with an empty list when every folder was refused or
    // already listed.
    m_cleanFolderPaths << picked.added;
    emit changed();
    emit cleanFoldersAdded(picked.added);
}

void ChatFlowPanels::removeCleanFolder(const QString &path)
{
    if (m_cleanFolderPaths.removeAll(path) == 0)
        return;
    // The count goes with the folder, so adding the folder again later starts without a stale
    // number.
    m_cleanFolderCounts.remove(path);
    emit changed();
}

// --- Move things -----------------------------------------------------------------

QVariantList ChatFlowPanels::moveItemsList() const
{
    QVariantList out;
    // At most four items are handed to the view; moveMoreCount() reports the rest using the same
    // 4.
    for (qsizetype i = 0; i < m_moveItems.size() && i < 4; ++i) {
        const auto &item = m_moveItems.at(i);
        out << QVariantMap{{QStringLiteral("path"), item.path},
                           {QStringLiteral("name"), C::lastComponent(item.path)},
                           {QStringLiteral("isFolder"), item.isFolder}};
    }
    return out;
}

bool ChatFlowPanels::movesFolder() const
{
    return std::any_of(m_moveItems.cbegin(), m_moveItems.cend(), [](const auto &i) { return i.isFolder; });
}

void ChatFlowPanels::setMoveSourceText(const QString &text)
{
    if (text == m_moveSourceText)
        return;
    m_moveSourceText = text;
    emit changed();
}

void ChatFlowPanels::setMoveDestText(const QString &text)
{
    if (text == m_moveDestText)
        return;
    m_moveDestText = text;
    emit changed();
}

bool ChatFlowPanels::showsMoveDestWarning() const
{
    // The flag set by compile() is only half of the condition. Typing a destination hides the
    // warning without clearing the flag, so emptying the text again brings it back; picking a
    // folder clears the flag itself.
    return m_moveDestWarning && !m_moveDestination && R::trimSpacesAndTabs(m_moveDestText).isEmpty();
}

void ChatFlowPanels::pickMoveItems(const QList<QUrl> &items)
{
    if (items.isEmpty())
        return;
    const Picked picked = pick(items, [this](const QString &p) {
        return std::any_of(m_moveItems.cbegin(), m_moveItems.cend(), [&](const auto &i) { return i.path == p; });
    });
    m_movePickWarning = skippedWarning(picked.skipped, QStringLiteral("item"));
    // Whether an item is a folder is read from disk once, at pick time, and stored with it; the
    // badges and the message use that stored answer.
    for (const QString &path : picked.added)
        m_moveItems << chat::MoveThingsItem{path, QFileInfo(path).isDir()};
    emit changed();
}

void ChatFlowPanels::removeMoveItem(const QString &path)
{
    if (m_moveItems.removeIf([&](const auto &i) { return i.path == path; }) > 0)
        emit changed();
}

void ChatFlowPanels::pickMoveDestination(const QUrl &folder)
{
    const QString path = pathOf(folder);
    // An empty URL means that nothing was chosen and leaves everything as it is. A URL that is set
    // but not local has an empty path and falls into the refusal branch below.
    if (folder.isEmpty())
        return;
    if (!path.isEmpty() && admitter()(path)) {
        m_moveDestination = path;
        m_moveDestPickWarning.reset();
        m_moveDestWarning = false;
    } else {
        // A refused folder raises the warning but keeps a destination that was picked earlier.
        m_moveDestPickWarning = QStringLiteral("That folder isn't inside your approved folders — skipped.");
    }
    emit changed();
}

void ChatFlowPanels::clearMoveDestination()
{
    if (!m_moveDestination)
        return;
    // Only the picked folder is dropped; the typed destination text stays and can still satisfy
    // compile().
    m_moveDestination.reset();
    emit changed();
}

// --- Rename files ------------------------------------------------------------------

QVariantList ChatFlowPanels::renameFilesList() const
{
    return chips(m_renamePaths);
}

void ChatFlowPanels::pickRenameFiles(const QList<QUrl> &files)
{
    if (files.isEmpty())
        return;
    const Picked picked = pick(files, [this](const QString &p) { return m_renamePaths.contains(p); });
    m_renamePickWarning = skippedWarning(picked.skipped, QStringLiteral("file"));
    m_renamePaths << picked.added;
    emit changed();
}

void ChatFlowPanels::removeRenameFile(const QString &path)
{
    if (m_renamePaths.removeAll(path) > 0)
        emit changed();
}

// --- Set up a project -----------------------------------------------------------------

QStringList ChatFlowPanels::projectDepths() const { return labels<chat::ProjectDepth>(); }
QStringList ChatFlowPanels::projectRepetitions() const { return labels<chat::ProjectRepetition>(); }

void ChatFlowPanels::setProjectDepth(const QString &label)
{
    if (assign(m_projectDepth, label))
        emit changed();
}

void ChatFlowPanels::setProjectRepetition(const QString &label)
{
    if (assign(m_projectRepetition, label))
        emit changed();
}

void ChatFlowPanels::setProjectTarget(std::optional<chat::ProjectFlowTarget> target)
{
    m_projectTarget = std::move(target);
    // Setting a target settles the "first" warning raised by compile(); passing nothing leaves
    // that warning standing.
    if (m_projectTarget)
        m_projectTargetWarning.reset();
    emit changed();
}

void ChatFlowPanels::setProjects(std::vector<ProjectSnapshot> projects)
{
    // QString's operator< compares by character code, so "Zoo" sorts before "apple". Projects with
    // equal names keep the order they arrived in.
    std::stable_sort(projects.begin(), projects.end(),
                     [](const ProjectSnapshot &a, const ProjectSnapshot &b) { return a.name < b.name; });
    m_projects = std::move(projects);
    emit changed();
}

QVariantList ChatFlowPanels::existingProjects() const
{
    QVariantList out;
    for (const ProjectSnapshot &p : m_projects)
        out << QVariantMap{{QStringLiteral("id"), p.id.toString(QUuid::WithoutBraces)},
                           {QStringLiteral("name"), p.name},
                           {QStringLiteral("color"), p.color}};
    return out;
}

void ChatFlowPanels::chooseExistingProject(const QString &id)
{
    // existingProjects() hands ids out without braces, and fromString() accepts that form. An id
    // that matches no listed project changes nothing.
    const QUuid wanted = QUuid::fromString(id);
    for (const ProjectSnapshot &p : m_projects)
        if (p.id == wanted) {
            // A copy: a later rename of the project does not change the chip.
            setProjectTarget(chat::ExistingProjectTarget{p.id, p.name, p.rootPath, p.color});
            return;
        }
}

void ChatFlowPanels::clearProjectTarget()
{
    if (!m_projectTarget)
        return;
    m_projectTarget.reset();
    emit changed();
}

// --- Sending ---------------------------------------------------------------------------

bool ChatFlowPanels::canSend(chat::ChatFlow flow, const QString &text, bool filesAttached) const
{
    switch (flow) {
    case chat::ChatFlow::findFile:
    case chat::ChatFlow::findInfo:
        // Spaces and tabs alone do not count as text, but an attached file is enough by itself.
        return !R::trimSpacesAndTabs(text).isEmpty() || filesAttached;
    case chat::ChatFlow::cleanFolder:
        // The destination is deliberately not required here or for moving things: the send then
        // reaches compile(), which refuses it and raises the warning the user sees.
        return !m_cleanFolderPaths.isEmpty();
    case chat::ChatFlow::moveThings:
        return !m_moveItems.isEmpty() || !R::trimSpacesAndTabs(m_moveSourceText).isEmpty();
    case chat::ChatFlow::setUpProject:
        // Unlike the destinations above, a missing target already blocks the send here; compile()
        // checks it again for callers that do not ask first.
        return m_projectTarget && !R::trimSpacesAndTabs(text).isEmpty();
    case chat::ChatFlow::renameFiles:
        return !m_renamePaths.isEmpty();
    }
    return false;
}

std::optional<ChatFlowPanels::Compiled> ChatFlowPanels::compile(chat::ChatFlow flow, const QString &text)
{
    // The text as typed is the default for the transcript; only the move flow replaces it, because
    // its source and destination fields also have to show.
    Compiled out;
    out.flowId = chat::rawValue(flow);
    out.display.rawText = text;
    switch (flow) {
    case chat::ChatFlow::findFile:
        out.message = C::findFileMessage(text, m_findFileType, m_findFileWhen);
        out.display.badges = C::findFileBadges(m_findFileType, m_findFileWhen);
        break;
    case chat::ChatFlow::findInfo:
        out.message = C::findInfoMessage(text, m_findInfoSource, m_findInfoShape);
        out.display.badges = C::findInfoBadges(m_findInfoSource, m_findInfoShape);
        break;
    case chat::ChatFlow::cleanFolder: {
        if (m_cleanFolderPaths.isEmpty())
            return std::nullopt;
        // Without folders the refusal is silent, but with folders and no destination the panel is
        // told what is missing. Past this check the optional can be dereferenced.
        if (!m_cleanFolderDestination) {
            m_cleanFolderDestWarning = true;
            emit changed();
            return std::nullopt;
        }
        QList<chat::CleanFolderEntry> folders;
        // A folder whose count is unknown is still sent, just without a number.
        for (const QString &path : std::as_const(m_cleanFolderPaths))
            folders << chat::CleanFolderEntry{path, cleanFolderCount(path)};
        out.message = C::cleanFolderMessage(folders, text, *m_cleanFolderDestination);
        out.display.badges = C::cleanFolderBadges(m_cleanFolderPaths, *m_cleanFolderDestination);
        break;
    }
    case chat::ChatFlow::moveThings:
        // Either a picked folder or typed text will do as the destination; blanks alone do not.
        if (!m_moveDestination && R::trimSpacesAndTabs(m_moveDestText).isEmpty()) {
            m_moveDestWarning = true;
            emit changed();
            return std::nullopt;
        }
        out.message = C::moveThingsMessage(m_moveItems, m_moveDestination, m_moveSourceText, m_moveDestText, text);
        out.display.badges = C::moveThingsBadges(m_moveItems, m_moveDestination);
        out.display.rawText = C::moveThingsDisplayText(m_moveSourceText, m_moveDestText, m_moveDestination, text);
        break;
    case chat::ChatFlow::setUpProject:
        if (!m_projectTarget) {
            m_projectTargetWarning = QStringLiteral("Create a project — or pick an existing one — first.");
            emit changed();
            return std::nullopt;
        }
        // Relies on the target check above, since the optional is dereferenced here and in the
        // lines that follow.
        out.display.badges = C::setUpProjectBadges(*m_projectTarget, m_projectDepth, m_projectRepetition);
        if (const auto *draft = std::get_if<agent::ProjectFlowDraft>(&*m_projectTarget)) {
            out.message = C::setUpProjectMessage(*draft, m_projectDepth, m_projectRepetition, text);
            out.projectDraft = *draft;
        } else {
            // Copied rather than referenced, because the function below outlives this call and the
            // panel's target may be cleared or replaced before it runs.
            const auto existing = std::get<chat::ExistingProjectTarget>(*m_projectTarget);
            // Replaces the identifier set at the top: working on an existing project travels under
            // its own flow id.
            out.flowId = chat::kAmendProjectFlowId;
            // The rules as they are when the turn starts; a project gone by
            // then has no lines, and the stored id, name and root still go.
            out.composeWithProjects = [existing, text](const std::vector<ProjectSnapshot> &projects) {
                QStringList state;
                for (const ProjectSnapshot &p : projects)
                    if (p.id == existing.id) {
                        state = C::projectStateLines(p);
                        break;
                    }
                return C::amendProjectMessage(existing.id, existing.name, existing.rootPath, state, text);
            };
            // Composed once with the projects the panel knows now, so `message` is filled right
            // away; calling the function again with a newer list gives the text for that moment.
            out.message = out.composeWithProjects(m_projects);
        }
        break;
    case chat::ChatFlow::renameFiles:
        if (m_renamePaths.isEmpty())
            return std::nullopt;
        out.message = C::renameFilesMessage(m_renamePaths, text);
        out.display.badges = C::renameFilesBadges(m_renamePaths);
        break;
    }
    return out;
}

} // namespace quimo::chatui
