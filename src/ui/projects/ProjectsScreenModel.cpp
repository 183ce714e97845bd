/*
 * Feeds the projects screen: it snapshots the live project query into rows, keeps the choice of
 * project and folder, and derives from both what the header, the rule pane and the sheets show. A
 * refetch or a new selection ends in followEffectiveProject, which reads the rules of the shown
 * project and starts a rescan when its id or root changed. A rescan waits for two answers, the
 * folder walk from ProjectTrees and the folders declared by templates, and finishes with whichever
 * comes last. While rules are unsaved, user selections are refused. Deletion is offered first and
 * runs after a confirm.
 */
#include "ProjectsScreenModel.h"

#include "ProjectNames.h"

#include "core/AppPaths.h"
#include "model/LiveQuery.h"
#include "model/ModelContainer.h"
#include "model/ObjectStoreNotifier.h"
#include "model/Project.h"

#include <QCoro/QCoroTask>

namespace quimo::projectsui {

namespace {

// One value for the whole process, reached through static functions, so a project can be asked for
// before a screen exists. ProjectsScreenModel::appear takes it and empties it.
std::optional<QUuid> s_pendingSelection;

// Text that is not a UUID parses to the null UUID and comes back as no id, so callers treat an
// empty or malformed string as nothing chosen.
std::optional<QUuid> idFrom(const QString &text)
{
    const QUuid id = QUuid::fromString(text);
    return id.isNull() ? std::nullopt : std::optional<QUuid>(id);
}

// The reverse of idFrom: the null id becomes an empty string instead of a row of zeros, and a real
// id is written without braces, a form idFrom reads back.
QString text(const QUuid &id)
{
    return id.isNull() ? QString() : id.toString(QUuid::WithoutBraces);
}

QVariantMap mapOf(const ScannedFolder &folder, bool synthetic)
{
    return {{QStringLiteral("name"), folder.name},
            {QStringLiteral("relativePath"), folder.relativePath},
            {QStringLiteral("absolutePath"), folder.absolutePath},
            {QStringLiteral("depth"), folder.depth},
            {QStringLiteral("synthetic"), synthetic}};
}

// Recurses once per level of folders, so each map carries its whole subtree under "children"; a
// leaf carries an empty list there.
QVariantList treeOf(const QList<ScannedFolder> &folders)
{
    QVariantList out;
    out.reserve(folders.size());
    for (const ScannedFolder &folder : folders) {
        QVariantMap map = mapOf(folder, false);
        map.insert(QStringLiteral("children"), treeOf(folder.children));
        out << map;
    }
    return out;
}

// The folders the project's templates declare, read for the screen.
QCoro::Task<void> readDeclared(QPointer<ProjectsScreenModel> screen, std::shared_ptr<ProjectWriter> writer, QUuid id,
                               std::function<void(QSet<QString>)> done)
{
    // Without a writer the set stays empty and done is still called, within the call itself, so a
    // scan waiting for this answer does not wait for ever.
    QSet<QString> declared;
    if (writer) {
        auto reading = writer->declaredFolderPaths(id);
        declared = co_await reading;
    }
    // The callbacks capture the screen as a plain pointer. The guarded pointer is therefore tested
    // after the wait, and the answer is dropped if the screen was destroyed meanwhile.
    if (screen)
        done(std::move(declared));
}

// The coroutine holds its own share of the writer, so the removal can run to its end even if the
// services let go of it. The outcome is reported only to a screen that still exists.
QCoro::Task<void> runDeletion(QPointer<ProjectsScreenModel> screen, std::shared_ptr<ProjectWriter> writer, QUuid id,
                              std::function<void(ProjectWriter::Outcome)> done)
{
    auto removing = writer->remove(id);
    auto outcome = co_await removing;
    if (screen)
        done(std::move(outcome));
}

} // namespace

std::optional<QUuid> ProjectsScreenModel::pendingSelectProjectId()
{
    return s_pendingSelection;
}

void ProjectsScreenModel::setPendingSelectProjectId(std::optional<QUuid> id)
{
    s_pendingSelection = id;
}

ProjectsScreenModel::ProjectsScreenModel(QObject *parent) : QObject(parent)
{
    connect(&ProjectTrees::instance(), &ProjectTrees::walked, this, &ProjectsScreenModel::treeWalked);
    connect(&m_ruleActions, &RuleActionHost::pendingChanged, this,
            [this] { setShowRuleActionSheet(!m_ruleActions.pending().isEmpty()); });
    // The list follows projects; the rule counts of its rows and of the
    // folder header follow rules, which a save may change without touching
    // any project (the rule editor, the tree, the assistant).
    connect(&ObjectStoreNotifier::instance(), &ObjectStoreNotifier::didSave, this, [this](const QStringList &entities) {
        // Several saves in one turn of the event loop lead to one refetch: the first queues it and
        // the flag turns the others away. The query is tested again in the queued call because
        // setServices may have dropped it in between.
        if (!m_query || m_rulesRefetchScheduled || !entities.contains(FileRule::entityName()))
            return;
        m_rulesRefetchScheduled = true;
        QMetaObject::invokeMethod(this, [this] {
            m_rulesRefetchScheduled = false;
            if (m_query)
                m_query->refetchNow();
        }, Qt::QueuedConnection);
    });
}

ProjectsScreenModel::~ProjectsScreenModel() = default;

void ProjectsScreenModel::setServices(ProjectsServices *services)
{
    if (services == m_services)
        return;
    m_services = services;
    // The old query goes before a new one is made, and its connection goes with it. With no
    // services or no container there is no query, and the refetch below then empties the list.
    m_query.reset();
    if (m_services && m_services->container()) {
        FetchDescriptor byName;
        byName.entityName = Project::entityName();
        // The order matters beyond the list: with nothing chosen, the first project is the
        // effective one. Equal names are ordered by creation time.
        byName.sortBy = {SortDescriptor{QStringLiteral("name"), true, SortDescriptor::Comparison::localizedStandard},
                         SortDescriptor::forward(QStringLiteral("createdAt"))};
        m_query = std::make_unique<LiveQuery>(m_services->container()->mainContext(), byName);
        connect(m_query.get(), &LiveQuery::refetched, this, &ProjectsScreenModel::refetch);
    }
    emit servicesChanged();
    refetch();
}

// Rebuilds the snapshots, the counts and the rows together from the query. The chosen id is left
// alone, even when its project is no longer in the list.
void ProjectsScreenModel::refetch()
{
    std::vector<Project> records;
    if (m_query) {
        records.reserve(size_t(m_query->count()));
        for (int i = 0; i < m_query->count(); ++i)
            if (const auto record = m_query->recordAt<Project>(i); ProjectSnapshot::isLive(record))
                records.push_back(record);
    }
    // The counts are matched to the records by position, which is why records that are not live
    // were left out before this call and not after it.
    const std::vector<qint64> counts = Project::ruleCountsOfEach(records);
    m_projects.clear();
    m_projects.reserve(records.size());
    m_ruleCounts.clear();
    for (size_t i = 0; i < records.size(); ++i) {
        // The snapshots are made with no rules: the list needs only counts, and readSelectedRules
        // reads the rules themselves for the one project shown.
        const ProjectSnapshot &listed = m_projects.emplace_back(records[i], std::vector<FileRule>{});
        m_ruleCounts.insert(listed.id, int(counts[i]));
    }
    m_rows.reset(m_projects, m_ruleCounts, effectiveId());
    followEffectiveProject();
    emit changed();
}

// An explicit choice wins even if the list does not hold it; selected then answers null and the
// rule pane says "noProject". The first project stands in only when nothing is chosen.
QUuid ProjectsScreenModel::effectiveId() const
{
    if (m_selected)
        return *m_selected;
    return m_projects.empty() ? QUuid() : m_projects.front().id;
}

const ProjectSnapshot *ProjectsScreenModel::selected() const
{
    const QUuid id = effectiveId();
    if (id.isNull())
        return nullptr;
    for (const ProjectSnapshot &p : m_projects)
        if (p.id == id)
            return &p;
    return nullptr;
}

QString ProjectsScreenModel::selectedProjectId() const
{
    return m_selected ? text(*m_selected) : QString();
}

QString ProjectsScreenModel::effectiveProjectId() const
{
    return text(effectiveId());
}

QString ProjectsScreenModel::homeFolder() const
{
    return m_services && m_services->home ? m_services->home() : AppPaths::home();
}

// The rule count comes from m_ruleCounts, since the snapshot itself holds no rules. A project
// without an entry there shows 0.
QVariantMap ProjectsScreenModel::mapOf(const ProjectSnapshot &p) const
{
    return {{QStringLiteral("id"), text(p.id)},
            {QStringLiteral("name"), p.name},
            {QStringLiteral("color"), p.color},
            {QStringLiteral("rootPath"), p.rootPath},
            {QStringLiteral("rootFolder"), p.rootFolder},
            {QStringLiteral("projectNotes"), p.projectNotes},
            {QStringLiteral("location"), ProjectNames::withTilde(p.rootPath, homeFolder())},
            {QStringLiteral("ruleCount"), m_ruleCounts.value(p.id)}};
}

QVariantMap ProjectsScreenModel::selectedProject() const
{
    const ProjectSnapshot *p = selected();
    return p ? mapOf(*p) : QVariantMap();
}

QVariantMap ProjectsScreenModel::projectById(const QString &id) const
{
    const auto wanted = idFrom(id);
    for (const ProjectSnapshot &p : m_projects)
        if (wanted && p.id == *wanted)
            return mapOf(p);
    return {};
}

// --- Selection ---------------------------------------------------------------

void ProjectsScreenModel::selectId(std::optional<QUuid> id)
{
    if (id == m_selected)
        return;
    m_selected = id;
    // Every switch of the chosen project lands on no folder, or on the root
    // settings when the switch came from "Edit...".
    m_folder = m_openRootAfterSwitch ? kRoot : QString();
    // Used up by one switch, so the next change of project lands on no folder again.
    m_openRootAfterSwitch = false;
    m_rows.select(effectiveId());
    followEffectiveProject();
    emit changed();
}

// Gathers the target folder of each readable rule, one entry per rule with repeats kept, because
// headerRuleCount counts the repeats. With no match in the query both results stay empty.
void ProjectsScreenModel::readSelectedRules()
{
    m_selectedRuleFolders.clear();
    m_unreadableRules = 0;
    const QUuid id = effectiveId();
    for (int i = 0; m_query && !id.isNull() && i < m_query->count(); ++i) {
        const auto record = m_query->recordAt<Project>(i);
        if (!ProjectSnapshot::isLive(record) || record.id() != id)
            continue;
        const auto rules = record.rules();
        for (const FileRule &rule : rules)
            m_selectedRuleFolders << rule.targetFolder();
        // The store counts every row; the rules read leave out those that
        // cannot be decoded.
        const std::vector<qint64> stored = Project::ruleCountsOfEach({record});
        // With 5 rows stored and 3 rules read, 2 are unreadable. The floor of 0 covers a rules
        // read that returns more than the count taken after it.
        m_unreadableRules = int(std::max<qint64>(0, stored.front() - qint64(rules.size())));
        return;
    }
}

// Runs after each refetch as well as after a switch, so rules saved elsewhere reach the header
// even when the project stays the same.
void ProjectsScreenModel::followEffectiveProject()
{
    m_rows.select(effectiveId());
    readSelectedRules();
    const ProjectSnapshot *p = selected();
    if (!p)
        return;
    // A rename, a new colour or a saved rule also refetches the list; without this test each of
    // them would walk the project's folders again.
    if (m_scanned && p->id == m_scannedId && p->rootPath == m_scannedRoot)
        return;
    m_scanned = true;
    m_scannedId = p->id;
    m_scannedRoot = p->rootPath;
    rescan();
}

TreeSource ProjectsScreenModel::treeSource(const ProjectSnapshot &project) const
{
    return {project.id, project.rootPath, homeFolder(),
            m_services && m_services->approvedRoots ? m_services->approvedRoots() : QStringList()};
}

void ProjectsScreenModel::rescan()
{
    const ProjectSnapshot *p = selected();
    if (!p)
        return;
    ProjectTrees &trees = ProjectTrees::instance();
    const TreeSource source = treeSource(*p);
    bool shown = false;
    // The source includes the home folder and the approved roots, so a change in those drops the
    // old tree too. For an unchanged source the present tree stays on screen until the new walk
    // lands.
    if (source != m_source) {
        shown = !m_tree.isEmpty() || !m_templatePaths.isEmpty();
        // Another project or root: nothing of the last one's tree stays.
        m_tree.clear();
        m_paths.clear();
        m_treeOf = QUuid();
        m_templatePaths.clear();
        // Walk numbers start at 1, so after this reset whichever walk of the new source lands
        // first counts as newer than what is shown.
        m_shownWalk = 0;
    }
    m_source = source;
    // The walk begins after this turn of the event loop, so its number is stored here before
    // treeWalked can hear of it.
    m_wantedWalk = trees.walk(source);
    m_scanning = true;
    m_readingDeclared = true;
    emit treeChanged();
    if (shown)
        emit changed();
    // The screen's own copy waits for the walk: the folder tree shows the
    // remembered folders meanwhile, and what reads this copy (the orphaned
    // rules' folders, "Apply to subfolders") takes it once, when it is
    // current, in a turn apart from the click that made the panes.
    const int generation = ++m_generation;
    // Both flags are raised before this call because, with no writer, the callback runs before the
    // call returns and clears m_readingDeclared. The counter lets a newer rescan disown the answer
    // of an older one.
    readDeclared(this, m_services ? m_services->writer : nullptr, p->id, [this, generation](QSet<QString> declared) {
        if (generation != m_generation)
            return; // a later rescan reads them again
        m_templatePaths = withAncestors(declared);
        m_readingDeclared = false;
        finishScanIfDone();
    });
}

// Takes the walk as the screen's copy and answers whether the folders differ from those shown. The
// list of all paths is rebuilt only on a difference. After a change of source m_treeOf is null, so
// the first walk counts as different even when it found no folders.
bool ProjectsScreenModel::adopt(const WalkedTree &walked)
{
    m_shownWalk = walked.generation;
    const bool same = m_treeOf == m_source.id && ProjectFolderScanner::sameTrees(m_tree, walked.scan.folders);
    m_tree = walked.scan.folders;
    m_treeOf = m_source.id;
    if (!same)
        m_paths = ProjectFolderScanner::allPaths(m_tree);
    return !same;
}

void ProjectsScreenModel::treeWalked(const QUuid &id)
{
    // Walks of other projects arrive here too, since all of them share one signal. The lookup
    // below asks for the exact source, so a walk of the same project under an old root does not
    // pass for the present one.
    if (id.isNull() || id != m_source.id)
        return;
    const auto walked = ProjectTrees::instance().remembered(m_source);
    if (!walked || walked->generation <= m_shownWalk)
        return;
    // Shown now unless the scan ends with it (which says so itself): an
    // earlier walk than the one asked for shows until that one lands, and a
    // walk the tree asked for alone shows when it lands.
    const bool differs = adopt(*walked);
    // Suppose walk 7 is wanted and walk 5 lands with new folders: it is announced here and the
    // scan goes on. When 7 lands and the declared folders are in, finishScanIfDone does the
    // announcing, so the signals are not sent twice.
    const bool ends = m_scanning && !m_readingDeclared && m_shownWalk >= m_wantedWalk;
    if (differs && !ends) {
        emit treeChanged();
        emit changed();
    }
    finishScanIfDone();
}

// Called from both answers, in whichever order they come; the first call finds the other one
// missing and returns. A walk newer than the wanted one also ends the scan.
void ProjectsScreenModel::finishScanIfDone()
{
    if (!m_scanning || m_readingDeclared || m_shownWalk < m_wantedWalk)
        return;
    m_scanning = false;
    emit treeChanged();
    emit changed();
}

void ProjectsScreenModel::prefetchTrees()
{
    // The home folder and the approved folders are read once for the list.
    const ProjectSnapshot *shown = selected();
    if (!shown)
        return;
    const TreeSource first = treeSource(*shown);
    std::vector<TreeSource> sources;
    sources.reserve(m_projects.size() + 1);
    sources.push_back(first);
    // The shown project is in this list a second time. Prefetching passes over a source that is
    // already remembered when its turn comes, so the repeat costs no second walk once the first
    // was kept.
    for (const ProjectSnapshot &p : m_projects)
        sources.push_back({p.id, p.rootPath, first.home, first.approvedRoots});
    ProjectTrees::instance().prefetch(std::move(sources));
}

void ProjectsScreenModel::refuse()
{
    if (m_services && m_services->refusalSound)
        m_services->refusalSound();
    // A count and not a flag, so that a second refusal in a row is a change of value as well.
    ++m_blockSignal;
    emit blockSignalChanged();
    emit refused();
}

// An id that cannot be read clears the choice, which falls back to the first project. Choosing the
// project already chosen keeps its open folder, as selectId then does nothing.
bool ProjectsScreenModel::selectProject(const QString &id)
{
    if (m_unsaved) {
        refuse();
        return false;
    }
    m_openRootAfterSwitch = false;
    selectId(idFrom(id));
    return true;
}

bool ProjectsScreenModel::openProjectSettings(const QString &id)
{
    if (m_unsaved) {
        refuse();
        return false;
    }
    const auto wanted = idFrom(id);
    // The project is already chosen, so selectId would return early and leave the folder as it is;
    // the root settings are opened directly instead.
    if (wanted && wanted == m_selected) {
        m_folder = kRoot;
        emit changed();
        return true;
    }
    m_openRootAfterSwitch = true;
    selectId(wanted);
    // The same id as before (none chosen, none asked) changes nothing.
    m_openRootAfterSwitch = false;
    return true;
}

bool ProjectsScreenModel::canSelectFolder()
{
    if (m_unsaved) {
        refuse();
        return false;
    }
    return true;
}

// The path is stored without a look at the tree. The header and the rule pane search for it each
// time they are read, so a folder that appears in a later walk is found then.
bool ProjectsScreenModel::chooseFolder(const QString &relativePath)
{
    if (!canSelectFolder())
        return false;
    if (relativePath != m_folder) {
        m_folder = relativePath;
        emit changed();
    }
    return true;
}

void ProjectsScreenModel::setHasUnsavedRules(bool unsaved)
{
    if (unsaved == m_unsaved)
        return;
    m_unsaved = unsaved;
    emit hasUnsavedRulesChanged();
}

void ProjectsScreenModel::appear()
{
    // The request is cleared before it is used, so it applies to one appearance. It takes
    // precedence over the fallback below, which acts only when nothing is chosen.
    if (const auto pending = s_pendingSelection) {
        s_pendingSelection.reset();
        selectId(pending);
    }
    if (!m_selected && !m_projects.empty())
        selectId(m_projects.front().id);
    m_present = true;
    emit changed();
}

void ProjectsScreenModel::listShown()
{
    // Runs once in the life of the model and only after appear. Leaving the screen stops the
    // prefetch, and coming back does not start it again.
    if (m_present && !m_prefetched) {
        m_prefetched = true;
        prefetchTrees();
    }
}

void ProjectsScreenModel::disappear()
{
    m_present = false;
    ProjectTrees::instance().stopPrefetch();
    // Drops the unsaved mark, which would otherwise refuse the first selection on the next visit.
    setHasUnsavedRules(false);
    emit changed();
}

// --- Panes ---------------------------------------------------------------------

std::optional<ScannedFolder> ProjectsScreenModel::findFolder(const QString &relativePath, const QList<ScannedFolder> &folders)
{
    for (const ScannedFolder &folder : folders) {
        if (folder.relativePath == relativePath)
            return folder;
        if (auto inside = findFolder(relativePath, folder.children))
            return inside;
    }
    return std::nullopt;
}

QSet<QString> ProjectsScreenModel::withAncestors(const QSet<QString> &declared)
{
    QSet<QString> out = declared;
    for (const QString &path : declared) {
        QStringList pieces = path.split(u'/', Qt::SkipEmptyParts);
        // From "a/b/c" this adds "a/b" and then "a", and stops at the single piece that is left. A
        // path of one piece adds nothing.
        while (pieces.size() >= 2) {
            pieces.removeLast();
            out.insert(pieces.join(u'/'));
        }
    }
    return out;
}

// Stands in for a declared folder whose name still holds a placeholder and so need not exist on
// disk. For "Clients/{name}" the name is "{name}" and the depth 2. A path without a brace, or one
// the templates do not declare, gives nothing.
std::optional<ScannedFolder> ProjectsScreenModel::syntheticTemplateFolder(const ProjectSnapshot &project, const QString &path,
                                                                          const QSet<QString> &declaredPaths)
{
    if (!path.contains(u'{') || !declaredPaths.contains(path))
        return std::nullopt;
    const QStringList pieces = path.split(u'/');
    ScannedFolder folder;
    folder.name = pieces.constLast();
    folder.relativePath = path;
    const QString root = project.rootOnDisk();
    // A root that ends in a slash, such as "/", must not yield a doubled one.
    folder.absolutePath = root.endsWith(u'/') ? root + path : root + u'/' + path;
    folder.depth = int(pieces.size());
    return folder;
}

QString ProjectsScreenModel::headerKind() const
{
    if (m_folder.isEmpty())
        return {};
    if (m_folder == kRoot)
        return selected() ? QStringLiteral("settings") : QString();
    // Only folders found by the walk have a header. A template folder with a placeholder has none,
    // although rulePaneKind opens the editor for it.
    return findFolder(m_folder, m_tree) ? QStringLiteral("folder") : QString();
}

QString ProjectsScreenModel::headerFolderName() const
{
    const auto folder = m_folder.isEmpty() || m_folder == kRoot ? std::nullopt : findFolder(m_folder, m_tree);
    return folder ? folder->name : QString();
}

QString ProjectsScreenModel::headerRuleCount() const
{
    const auto folder = m_folder.isEmpty() || m_folder == kRoot ? std::nullopt : findFolder(m_folder, m_tree);
    // Counts the rules aimed at exactly this folder, not those of its subfolders. Rules that could
    // not be read are not among them.
    const int count = folder ? int(m_selectedRuleFolders.count(folder->relativePath)) : 0;
    return QStringLiteral("%1 rules").arg(count);
}

QString ProjectsScreenModel::rulePaneKind() const
{
    const ProjectSnapshot *p = selected();
    if (!p)
        return QStringLiteral("noProject");
    if (m_folder == kRoot)
        return QStringLiteral("settings");
    // A chosen path that neither the tree nor the templates hold falls through to "noFolder". That
    // is also the state after a change of root, until the new walk or the declared folders bring
    // the path back.
    if (!m_folder.isEmpty() && !ruleEditorFolder().isEmpty())
        return QStringLiteral("editor");
    return QStringLiteral("noFolder");
}

QVariantMap ProjectsScreenModel::ruleEditorFolder() const
{
    const ProjectSnapshot *p = selected();
    if (!p || m_folder.isEmpty() || m_folder == kRoot)
        return {};
    // The walked folder is tried first, so a folder on disk whose real name contains a brace is
    // not marked synthetic.
    if (const auto folder = findFolder(m_folder, m_tree))
        return projectsui::mapOf(*folder, false);
    if (const auto synthetic = syntheticTemplateFolder(*p, m_folder, m_templatePaths))
        return projectsui::mapOf(*synthetic, true);
    return {};
}

QVariantList ProjectsScreenModel::scannedTree() const
{
    return treeOf(m_tree);
}

// --- Sheets --------------------------------------------------------------------

void ProjectsScreenModel::setShowCreateSheet(bool shown)
{
    if (shown == m_showCreateSheet)
        return;
    m_showCreateSheet = shown;
    emit changed();
}

void ProjectsScreenModel::setShowDeleteConfirm(bool shown)
{
    if (shown == m_showDeleteConfirm)
        return;
    // A click outside only closes the sheet: the offered deletion stays until
    // the next offer replaces it, and never runs without a confirm.
    m_showDeleteConfirm = shown;
    emit changed();
}

void ProjectsScreenModel::setShowEditSheet(bool shown)
{
    if (shown == m_showEditSheet)
        return;
    m_showEditSheet = shown;
    emit changed();
}

QVariantMap ProjectsScreenModel::editingProject() const
{
    // Looked up by id at each read, so the sheet sees the project as last fetched, and an empty
    // map once it has left the list.
    return m_editing ? projectById(text(*m_editing)) : QVariantMap();
}

void ProjectsScreenModel::setShowRuleActionSheet(bool shown)
{
    if (shown == m_showRuleActionSheet)
        return;
    // Lowered before the pending actions are cleared: if clearing them reports a change, the
    // handler comes back here with the same value and stops at the test above.
    m_showRuleActionSheet = shown;
    emit changed();
    if (!shown)
        m_ruleActions.clear();
}

void ProjectsScreenModel::offerDeletion(const QString &id)
{
    const auto wanted = idFrom(id);
    const auto it = std::find_if(m_projects.begin(), m_projects.end(), [&](const ProjectSnapshot &p) { return wanted && p.id == *wanted; });
    if (it == m_projects.end())
        return;
    // The name is copied beside the id, so the sheet can still show it if the project leaves the
    // list while the question is open.
    m_pendingDeletionName = it->name;
    m_pendingDeletion = it->id;
    m_showDeleteConfirm = true;
    emit changed();
}

void ProjectsScreenModel::cancelDeletion()
{
    m_showDeleteConfirm = false;
    m_pendingDeletion.reset();
    emit changed();
}

void ProjectsScreenModel::confirmDeletion()
{
    // Copied first, because the offer is withdrawn before anything runs; a second confirm then
    // finds no id and deletes nothing.
    const auto id = m_pendingDeletion;
    m_showDeleteConfirm = false;
    m_pendingDeletion.reset();
    emit changed();
    if (!id)
        return;
    // The selection moves to the first other project before the removal starts, so the screen does
    // not stay on a project that is about to go. With no other project the choice becomes empty.
    if (m_selected == id) {
        std::optional<QUuid> next;
        for (const ProjectSnapshot &p : m_projects)
            if (p.id != *id) {
                next = p.id;
                break;
            }
        selectId(next);
    }
    ProjectTrees::instance().forget(*id);
    if (!m_services || !m_services->writer)
        return;
    runDeletion(this, m_services->writer, *id, [this](ProjectWriter::Outcome outcome) {
        // On failure the project was already deselected and its trees forgotten; only the error is
        // added here. The finished signal follows in both cases.
        if (!outcome) {
            m_error = outcome.error();
            emit changed();
        }
        emit deletionFinished();
    });
}

void ProjectsScreenModel::dismissError()
{
    if (m_error.isEmpty())
        return;
    m_error.clear();
    emit changed();
}

QString ProjectsHandOff::pending() const
{
    const auto id = ProjectsScreenModel::pendingSelectProjectId();
    return id ? id->toString(QUuid::WithoutBraces) : QString();
}

void ProjectsHandOff::setPending(const QString &id)
{
    // Text that is not an id withdraws an earlier request. The value is shared with the screen
    // model, so it is kept even if this object goes away.
    ProjectsScreenModel::setPendingSelectProjectId(idFrom(id));
    emit pendingChanged();
}


QString ProjectsScreenModel::unreadableRulesNote() const
{
    if (m_unreadableRules <= 0)
        return {};
    if (m_unreadableRules == 1)
        return QStringLiteral("1 rule of this project could not be read, so sorting leaves it out.");
    return QStringLiteral("%1 rules of this project could not be read, so sorting leaves them out.").arg(m_unreadableRules);
}

} // namespace quimo::projectsui
