/*
 * Drives the project folder tree: it shows walks of the disk, joins them with the project's notes
 * and templates, and carries out folder changes. A change is checked on the panel, copies what it
 * needs into a worker function that checks the root again and touches the disk, and then comes
 * back to a completion that writes history, adjusts rules and reports through operationFinished.
 * Walks and record reads carry generation numbers, so a late result does not replace a newer one.
 * Completions reach the panel through a Shown handle, since the project may have changed
 * meanwhile, yet they still record what happened on disk.
 */
#include "FolderTreePanelModel.h"

#include "FolderDrop.h"
#include "FolderOperations.h"

#include "core/AppPaths.h"
#include "core/Async.h"
#include "core/Log.h"
#include "core/NotificationCenter.h"
#include "files/ApprovedPath.h"
#include "files/CanonicalPath.h"
#include "files/FolderMaker.h"
#include "model/FetchDescriptor.h"
#include "model/FileRule.h"
#include "model/ModelContainer.h"
#include "model/ModelContext.h"
#include "model/ObjectStoreNotifier.h"
#include "model/Project.h"
#include "model/Template.h"
#include "store/DataStore.h"
#include "tools/ProjectFolderScanner.h"
#include "ui/projects/ProjectNames.h"
#include "ui/design/NameDisplay.h"

#include <QCoro/QCoroTask>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <sys/stat.h>

namespace quimo::treeui {

namespace {

const QString kRootMarker = QStringLiteral("__ROOT__");
const QString kComponent = QStringLiteral("FolderTreePanel");

using Result = FolderOperations::Result;

// Makes its own context from the container, so it can run on a worker apart from contexts used
// elsewhere. If the context or a fetch fails, that part of the result stays empty, just as for a
// project without rules or templates.
ProjectRecords readRecords(const ModelContainer &container, const QUuid &projectId)
{
    ProjectRecords out;
    auto context = container.makeContext();
    if (!context)
        return out;
    FetchDescriptor byId;
    byId.predicate = Predicate::equal(QStringLiteral("id"), Value(projectId));
    if (auto projects = (*context)->fetch<Project>(byId); projects && !projects->empty())
        for (const FileRule &rule : projects->front().rules())
            out.rules.push_back({rule.id(), RuleSnapshot(rule)});
    FetchDescriptor ofProject;
    ofProject.predicate = Predicate::equal(QStringLiteral("project.id"), Value(projectId));
    if (auto templates = (*context)->fetch<Template>(ofProject))
        for (const Template &t : *templates)
            out.templateStructures << t.structureJson();
    return out;
}

// lstat does not follow links, so a link whose target is gone still counts as a taken name. A path
// that can't be examined counts as absent, and the change that follows then meets the error
// itself.
bool exists(const QString &path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

// A project designed with the assistant has no folder on disk until its
// first instance, which makes the missing project folder on its way as it
// makes any other: inside the approved folders only, never through a link.
// A refusal is left for the root check that follows to report.
QString inRoot(const QString &root, const QString &relativePath)
{
    // The empty path gives the root without a trailing slash, so two results can be compared as
    // strings, as renameFolder does to tell a rename from a move. The relative path is not checked
    // here.
    return relativePath.isEmpty() ? root : root + u'/' + relativePath;
}

// A fresh Work counts as a success, because an expected without a value type starts out holding
// success; an operation therefore sets the result only to report an error. For the same reason
// `declined` has to be looked at before `result`, which it leaves untouched.
struct Work {
    Result result;
    QString root;   // the checked root it ran in
    QString detail; // the trashed item's place, for one
    bool declined = false; // nothing to do, not a failure
    ProjectRecords records; // read after the change, where the change needs them
};

// The project root is checked again on the worker for every operation: the
// folder may have been swapped for a link since the tree was read.
template <typename F>
Work inCheckedRoot(const QString &rootPath, const QString &home, const QStringList &approved, F operation)
{
    Work work;
    auto root = FolderOperations::checkedRoot(rootPath, home, approved);
    if (!root) {
        work.result = std::unexpected(root.error());
        return work;
    }
    work.root = *root;
    // Runs before this function returns, which is why the operations passed in may capture their
    // surroundings by reference.
    operation(work);
    return work;
}

// What an operation writes once its change is on disk, taken as it begins:
// the history row and the rules follow the change even when the panel has
// gone to another project, or is gone, by the time it ends.
struct Record {
    // Sharing ownership keeps the container alive until the history and rules are written, even if
    // the screen that supplied it has gone.
    std::shared_ptr<ModelContainer> container;
    FileMoveRecord row;
    QUuid projectId;
};

// `done` always runs, so that what was changed on disk is recorded; it
// touches the panel only through `self`, which is empty once the panel shows
// another project or is gone.
QCoro::Task<void> runWork(FolderTreePanelModel::Shown self, std::function<Work()> work,
                          std::function<void(Work, FolderTreePanelModel::Shown)> done)
{
    // The arguments are taken by value because the coroutine goes on after its caller has
    // returned; references to the caller's locals would be dangling once the worker finishes.
    auto running = runOnWorker(std::move(work));
    Work result = co_await running;
    done(std::move(result), self);
}

// A change that failed on disk: the log keeps what the system said, the
// panel says on screen why nothing changed, and the operation ends undone.
void failed(const FolderTreePanelModel::Shown &self, const QString &operation, FolderOperations::Change change,
            const QString &name, const FolderOperations::Failure &failure)
{
    // Logged before the handle is tested, so a failure leaves a trace even when no panel is there
    // to show it.
    Log::info(kComponent, QStringLiteral("%1 failed: %2").arg(operation, failure.message));
    if (!self)
        return;
    // The text is set ahead of the signal so that whoever handles operationFinished already finds
    // the reason.
    self->setChangeError(FolderOperations::failureSentence(change, name, failure));
    emit self->operationFinished(operation, false);
}

// Each step is skipped when its argument is empty: a new folder passes just a row, a rename also
// the two paths, a trashed folder a row and rule ids, a spawned instance just rules to add. The
// steps await one another in turn, and everything is taken by value to outlast the caller.
QCoro::Task<void> recordAndRetarget(std::shared_ptr<ModelContainer> container, std::optional<FileMoveRecord> row,
                                    QUuid projectId, QString oldPath, QString newPath, std::vector<QUuid> deleted,
                                    std::vector<std::pair<RuleType, std::pair<QString, RuleFields>>> added,
                                    std::function<void()> then)
{
    // Without a container nothing can be written, but `then` still runs, so the operation is
    // reported as finished on screen.
    if (container) {
        DataStore store(container);
        if (row) {
            auto recording = store.recordFileMove(*row);
            co_await recording;
        }
        if (!oldPath.isEmpty()) {
            auto renaming = store.cascadeRenameFolder(projectId, oldPath, newPath);
            co_await renaming; // an error leaves the rules as they were
        }
        for (const QUuid &id : deleted) {
            auto deleting = store.deleteRule(id);
            co_await deleting;
        }
        for (const auto &[type, target] : added) {
            auto adding = store.addRule(type, target.first, projectId, target.second);
            co_await adding; // a refusal (the per-type cap) drops that copy only
        }
    }
    // Runs after the last write, so a loadRecords started from it reads the rules as they are now
    // and not as they were before the change.
    if (then)
        then();
}

} // namespace

FolderTreePanelModel::FolderTreePanelModel(QObject *parent) : QObject(parent)
{
    // A backstop for setHoldChecks(true): if the release does not come within kMostCheckHoldMs,
    // the timer lets go by itself.
    m_checkHoldLimit.setSingleShot(true);
    m_checkHoldLimit.setInterval(kMostCheckHoldMs);
    connect(&m_checkHoldLimit, &QTimer::timeout, this, [this] { setHoldChecks(false); });
    // ProjectTrees is shared, so walks of other projects are announced here as well; treeWalked
    // sorts them out by id.
    connect(&projectsui::ProjectTrees::instance(), &projectsui::ProjectTrees::walked, this, &FolderTreePanelModel::treeWalked);
    // Notes and templates written elsewhere (the rule editor, the builder)
    // show once saved.
    connect(&ObjectStoreNotifier::instance(), &ObjectStoreNotifier::didSave, this, [this](const QStringList &entities) {
        // Before the first appearance there is nothing to bring up to date, as appear() reads the
        // records itself.
        if (m_appeared && (entities.contains(QStringLiteral("FileRule")) || entities.contains(QStringLiteral("Template"))))
            loadRecords();
    });
}

FolderTreePanelModel::~FolderTreePanelModel()
{
    // A hold belongs to the shared ProjectTrees and would outlive the panel, keeping checks back
    // with no one left to release them. Without a hold this does nothing.
    setHoldChecks(false);
}

void FolderTreePanelModel::setScreen(projectsui::ProjectsScreenModel *screen)
{
    if (m_screen == screen)
        return;
    // Home folder, approved folders and container all come from the screen's services, so a panel
    // already shown has to walk and read again with the new ones.
    m_screen = screen;
    emit screenChanged();
    if (m_appeared)
        appear();
}

void FolderTreePanelModel::setProject(const QVariantMap &project)
{
    if (m_project == project)
        return;
    // The old id and root are read before the map is replaced. A new id means another project and
    // a full reset; the same id with a new root needs just another walk; a changed name or colour
    // needs neither.
    const QVariant oldId = m_project.value(QStringLiteral("id"));
    const QVariant oldRoot = m_project.value(QStringLiteral("rootPath"));
    m_project = project;
    emit projectChanged();
    if (!m_appeared)
        return;
    if (oldId != project.value(QStringLiteral("id"))) {
        // The lines of the last project stay made until they show the
        // folders of this one, remembered from its last walk, in this same
        // turn: making the visible lines is most of what showing another
        // project costs. With nothing remembered they go at once.
        forgetProject();
        appear();
        showRemembered();
        // Zero means that no walk has been shown for the new project, either because none is
        // remembered or because remembered trees are held back at the moment.
        if (m_shownWalk == 0)
            m_rows.clear();
    }
    else if (oldRoot != project.value(QStringLiteral("rootPath")))
        rescan();
}

// Fills in what the operations have in common; each completion adds names, paths and the action.
// It is called as an operation begins, because by the end m_project may describe another project.
FileMoveRecord FolderTreePanelModel::historyRow() const
{
    FileMoveRecord row;
    row.trigger = RoutingTrigger::drop;
    row.ruleType = HistoryMark::folderTree;
    row.projectId = projectId();
    row.projectName = m_project.value(QStringLiteral("name")).toString();
    row.projectColor = m_project.value(QStringLiteral("color")).toString();
    return row;
}

QUuid FolderTreePanelModel::projectId() const
{
    return QUuid::fromString(m_project.value(QStringLiteral("id")).toString());
}

QString FolderTreePanelModel::rootPath() const
{
    return m_project.value(QStringLiteral("rootPath")).toString();
}

QString FolderTreePanelModel::home() const
{
    const auto *services = m_screen ? m_screen->services() : nullptr;
    // The function itself may be unset in the services, so both it and the services are tested
    // before falling back to the application's own home path.
    return services && services->home ? services->home() : AppPaths::home();
}

QStringList FolderTreePanelModel::approvedRoots() const
{
    const auto *services = m_screen ? m_screen->services() : nullptr;
    // Without services the list is empty, so no folder counts as approved.
    return services && services->approvedRoots ? services->approvedRoots() : QStringList();
}

std::shared_ptr<ModelContainer> FolderTreePanelModel::container() const
{
    const auto *services = m_screen ? m_screen->services() : nullptr;
    return services ? services->container() : nullptr;
}

QString FolderTreePanelModel::location() const
{
    return projectsui::ProjectNames::withTilde(rootPath(), home());
}

QString FolderTreePanelModel::spawnPlace() const
{
    // Uses the root that the last shown walk accepted, not the project's path as written, and so
    // stays empty until such a walk has arrived.
    return m_root.isEmpty() ? QString() : projectsui::ProjectNames::withTilde(m_root, home());
}

QString FolderTreePanelModel::dragMimeType() const
{
    return FolderDrop::kMimeType;
}

void FolderTreePanelModel::setChangeError(const QString &error)
{
    if (m_changeError == error)
        return;
    m_changeError = error;
    emit changeErrorChanged();
}

// True means the operation is over: the sentence is set and operationFinished(false) already sent,
// so the caller just returns and must not send it again.
bool FolderTreePanelModel::refused(const QString &operation, std::optional<QString> why)
{
    if (!why)
        return false;
    Log::info(kComponent, QStringLiteral("%1 refused: %2").arg(operation, *why));
    setChangeError(*why);
    emit operationFinished(operation, false);
    return true;
}

void FolderTreePanelModel::setSpawnError(const QString &error)
{
    // Done ahead of the comparison so that clearing the message resets the partial mark even when
    // the text was already empty.
    if (error.isEmpty())
        m_spawnPartial = false;
    if (m_spawnError == error)
        return;
    m_spawnError = error;
    emit spawnErrorChanged();
}

QVariantList FolderTreePanelModel::templateRows() const
{
    QVariantList out;
    for (const TemplateTreeRow &row : m_templates)
        out << QVariantMap{{QStringLiteral("id"), row.id},
                           {QStringLiteral("name"), row.name},
                           {QStringLiteral("depth"), row.depth},
                           {QStringLiteral("note"), row.note},
                           {QStringLiteral("isToken"), row.isToken}};
    return out;
}

// One note is kept for a folder: should two rules name the same one, the later in the list
// replaces the earlier.
QHash<QString, QString> FolderTreePanelModel::notesByPath() const
{
    QHash<QString, QString> notes;
    for (const TreeRule &r : m_records.rules)
        if (r.rule.type == RuleType::folderNote && r.rule.notes && !r.rule.notes->isEmpty())
            notes.insert(r.rule.targetFolder, *r.rule.notes);
    return notes;
}

// Returns to the state before a first walk, keeping the project map itself. The rows are told to
// forget what they show but are not cleared, since setProject wants the visible lines kept until
// the next project's folders fill them.
void FolderTreePanelModel::forgetProject()
{
    // A new token marks the end of the old project's showing, which is how Shown handles held by
    // running operations come to be empty.
    m_showing = std::make_shared<const int>(0);
    // A record read still under way for the old project carries the former number and is dropped
    // when it returns.
    ++m_recordsGeneration;
    m_records = {};
    m_rows.forgetShown();
    if (!m_templates.isEmpty()) {
        m_templates.clear();
        emit templateRowsChanged();
    }
    m_root.clear();
    m_scanned = false;
    m_source = {};
    // Zero stands for no walk at all, so the next tree shown is newer than this and is treated as
    // a first one.
    m_wantedWalk = 0;
    m_shownWalk = 0;
    setSpawnError(QString());
    setChangeError(QString());
    emit treeChanged();
}

// Nothing is walked or read before this is first called. It also serves as the restart after a
// change of project or screen, so it has to bear repeated calls.
void FolderTreePanelModel::appear()
{
    m_appeared = true;
    rescan();
    loadRecords();
}

void FolderTreePanelModel::checkRoot()
{
    QString problem;
    // Existence is asked before approval, so a folder that is gone and also not approved reads as
    // "missing". stat follows links here, unlike exists(). Without a project, or with a path
    // ApprovedPath can't spell, no problem is reported.
    if (const auto root = ApprovedPath::spelling(rootPath()); root && !m_project.isEmpty()) {
        struct stat st {};
        if (::stat(QFile::encodeName(*root).constData(), &st) != 0 || !S_ISDIR(st.st_mode))
            problem = QStringLiteral("missing");
        else if (!ApprovedPath::contains(*root, approvedRoots()))
            problem = QStringLiteral("notApproved");
    }
    if (problem == m_rootProblem)
        return;
    m_rootProblem = problem;
    emit rootProblemChanged();
}

// Approves the project's present path as it stands, then looks again so that the warning can go
// and the tree can fill. A failed approval leaves both as they were and shows its reason.
void FolderTreePanelModel::allowRoot()
{
    const auto *services = m_screen ? m_screen->services() : nullptr;
    const auto root = ApprovedPath::spelling(rootPath());
    if (!services || !services->approve || !root)
        return;
    const auto approved = services->approve(*root);
    if (!approved) {
        setChangeError(approved.error());
        return;
    }
    Log::info(kComponent, QStringLiteral("project folder allowed"));
    checkRoot();
    rescan();
}

void FolderTreePanelModel::chooseRoot()
{
    runChooseRoot();
}

// The panel may be gone, or show another project, after each wait, so the handle is tested each
// time before a member is used. The id is taken at the start, so the folder is assigned to the
// project the choice was made for.
QCoro::Task<void> FolderTreePanelModel::runChooseRoot()
{
    const auto *services = m_screen ? m_screen->services() : nullptr;
    if (!services || !services->chooseFolder || !services->approve || !services->writer)
        co_return;
    const Shown shown(this);
    const QUuid id = projectId();
    auto choosing = services->chooseFolder();
    const std::optional<QString> chosen = co_await choosing;
    if (!chosen || !shown)
        co_return;
    // Another project's folder, or one holding another project, is not this one's.
    auto asking = services->writer->nesting(*chosen);
    const auto clash = co_await asking;
    if (!shown)
        co_return;
    // A clash with this same project is let through, recognised by its name, so a folder inside or
    // around its present one can be chosen. Clashes with another project stop here with their own
    // message.
    if (clash && clash->conflictingProject != m_project.value(QStringLiteral("name")).toString()) {
        setChangeError(clash->message());
        co_return;
    }
    // Approval waits until the nesting check has passed; otherwise a folder turned down for this
    // project would still have been added to the approved ones.
    const auto approved = services->approve(*chosen);
    if (!approved) {
        setChangeError(approved.error());
        co_return;
    }
    DataStore store(container());
    auto moving = store.reassignProjectFolder(id, AppPaths::abbreviateWithTilde(*approved));
    const auto moved = co_await moving;
    if (!shown)
        co_return;
    if (!moved) {
        Log::error(kComponent, QStringLiteral("project folder not changed: %1").arg(moved.error().description()));
        setChangeError(QStringLiteral("Quimo couldn't save this change. Try again."));
        co_return;
    }
    Log::info(kComponent, QStringLiteral("project folder chosen again"));
}

void FolderTreePanelModel::rescan()
{
    checkRoot();
    projectsui::ProjectTrees &trees = projectsui::ProjectTrees::instance();
    // Everything a walk depends on is gathered into one value, so that a change of project, root,
    // home or approved folders can be noticed by a single comparison.
    const projectsui::TreeSource source{projectId(), rootPath(), home(), approvedRoots()};
    // What is on screen came from another source, so its number must not keep out a remembered
    // tree of the new one.
    if (source != m_source)
        m_shownWalk = 0;
    m_source = source;
    // Keeps the number of the walk just asked for; the tree counts as scanned once a walk with
    // that number or a later one has been shown.
    m_wantedWalk = trees.walk(source);
    // The folders remembered from the project's last walk show next, once
    // the event loop has had its turn (the panel is being made in this one,
    // and the two together would hold the window up longer); the walk just
    // asked for replaces them where the disk changed since.
    QTimer::singleShot(0, this, [this, source] {
        // The project or its root may have changed before the timer fires; the call for the new
        // source has then queued its own turn.
        if (source == m_source)
            showRemembered();
    });
}

void FolderTreePanelModel::showRemembered()
{
    if (m_holdRemembered)
        return;
    // The same or an older generation is passed over, so a fresh walk that landed first is not
    // replaced by a remembered one.
    if (const auto walked = projectsui::ProjectTrees::instance().remembered(m_source); walked && walked->generation > m_shownWalk)
        show(*walked);
}

void FolderTreePanelModel::setHoldRemembered(bool hold)
{
    if (hold == m_holdRemembered)
        return;
    m_holdRemembered = hold;
    emit holdRememberedChanged();
    // Whatever was held back in the meantime is shown on release; without this the panel would
    // wait for the next walk to finish.
    if (!hold && m_appeared)
        showRemembered();
}

void FolderTreePanelModel::setHoldChecks(bool hold)
{
    // Besides saving a signal, this keeps holds and releases on the shared ProjectTrees in pairs:
    // asking twice for a hold takes one, and a release after the timer has already let go does
    // nothing.
    if (hold == m_holdChecks)
        return;
    m_holdChecks = hold;
    projectsui::ProjectTrees &trees = projectsui::ProjectTrees::instance();
    if (!hold) {
        m_checkHoldLimit.stop();
        trees.releaseChecks();
    } else {
        // The timer starts afresh with each new hold, so its limit applies to a single hold and
        // not to the sum of several.
        trees.holdChecks();
        // A window that draws nothing (hidden, or with nothing to change)
        // must not keep the tree from being checked.
        m_checkHoldLimit.start();
    }
    emit holdChecksChanged();
}

void FolderTreePanelModel::treeWalked(const QUuid &id)
{
    if (id.isNull() || id != m_source.id)
        return;
    const auto walked = projectsui::ProjectTrees::instance().remembered(m_source);
    // While remembered trees are held back, only the walk asked for or a later one may show. With
    // 7 wanted and 0 shown, generation 5 waits but 7 goes through; without the hold 5 shows at
    // once and 7 replaces it.
    if (walked && walked->generation > m_shownWalk && (!m_holdRemembered || walked->generation >= m_wantedWalk))
        show(*walked);
}

void FolderTreePanelModel::show(const projectsui::WalkedTree &walked)
{
    // Read before m_shownWalk is overwritten on the next line, as zero there is the only sign of a
    // first tree.
    const bool first = m_shownWalk == 0;
    m_shownWalk = walked.generation;
    const bool rootChanged = m_root != walked.scan.root;
    m_root = walked.scan.root;
    // A root the tree refuses shows no folders, whatever the walk of its
    // path as written found.
    QList<ScannedFolder> folders = m_root.isEmpty() ? QList<ScannedFolder>() : walked.scan.folders;
    // A first tree is set whole and counts as a change in any case. Later ones go through
    // replaceTree, whose answer says whether the rows differ, so an unchanged disk causes no
    // redraw.
    bool changed = rootChanged || first;
    if (first)
        m_rows.setTree(std::move(folders));
    else if (m_rows.replaceTree(std::move(folders)))
        changed = true;
    // Kept apart before the scanned flag can set `changed`: the end of a scan is worth a
    // treeChanged, but not by itself a rowsShown.
    const bool rowsChanged = changed;
    // Scanned once a walk asked for since the panel appeared has landed.
    if (!m_scanned && m_shownWalk >= m_wantedWalk) {
        m_scanned = true;
        changed = true;
    }
    if (changed)
        emit treeChanged();
    // A scan that ends on the rows already shown shows nothing new, unless
    // the tree is empty (its "No subfolders found" shows now).
    if (rowsChanged || (changed && m_rows.tree().isEmpty()))
        emit rowsShown();
}

void FolderTreePanelModel::loadRecords()
{
    const auto container = this->container();
    if (!container)
        return;
    // With two loads under way, say numbers 4 and 5, the result of 4 finds the counter at 5 and is
    // dropped, whichever finishes first. forgetProject raises the same counter.
    const int generation = ++m_recordsGeneration;
    const QUuid id = projectId();
    // The lambda captures nothing and takes its values as parameters: the lambda object is gone
    // after this statement, and captures would go with it, whereas parameters are copied into the
    // coroutine and last across the wait.
    [](QPointer<FolderTreePanelModel> self, std::shared_ptr<ModelContainer> container, QUuid id, int generation) -> QCoro::Task<void> {
        auto reading = runOnWorker([container, id] { return readRecords(*container, id); });
        ProjectRecords records = co_await reading;
        if (!self || generation != self->m_recordsGeneration)
            co_return;
        // Compared before the new records are moved in. A save that touches just a rule leaves the
        // templates equal, so their rows are not rebuilt; the notes are set again each time.
        const bool templatesChanged = records.templateStructures != self->m_records.templateStructures;
        self->m_records = std::move(records);
        self->m_rows.setNotes(self->notesByPath());
        if (templatesChanged) {
            self->m_templates = TemplateRows::build(self->m_records.templateStructures);
            emit self->templateRowsChanged();
        }
    }(this, container, id, generation);
}

void FolderTreePanelModel::refresh()
{
    // Files inside a renamed, moved or trashed folder moved with it: the
    // history rows look for theirs again.
    NotificationCenter::instance().post(QStringLiteral("QuimoFileChange"));
    rescan();
    // The screen walks on its own account and has to be told separately from this panel.
    if (m_screen)
        m_screen->rescan();
}

bool FolderTreePanelModel::select(const QString &path)
{
    return m_screen && m_screen->chooseFolder(path);
}

QString FolderTreePanelModel::addTarget() const
{
    const QString selected = m_screen ? m_screen->selectedFolderPath() : QString();
    // The screen marks the project root with a name of its own, while folder operations expect the
    // empty path for it.
    return selected == kRootMarker ? QString() : selected;
}

void FolderTreePanelModel::createFolder(const QString &parent, const QString &name)
{
    // Trimmed here as well as in FolderOperations::create, so that a blank name ends as undone
    // rather than as a success that made nothing.
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty()) {
        emit operationFinished(QStringLiteral("create"), false);
        return;
    }
    // Everything is copied in, and neither the panel nor its members are reached from the worker,
    // which may still be running after the panel has gone.
    auto work = [rootPath = rootPath(), home = home(), approved = approvedRoots(), parent, trimmed] {
        return inCheckedRoot(rootPath, home, approved,
                             [&](Work &w) { w.result = FolderOperations::create(w.root, parent, trimmed); });
    };
    auto done = [record = Record{container(), historyRow(), projectId()}, parent, trimmed](Work work, Shown self) {
        if (!work.result) {
            failed(self, QStringLiteral("create"), FolderOperations::Change::create,
                   FolderOperations::lastComponent(FolderOperations::joined(parent, trimmed)), work.result.error());
            return;
        }
        // The name may hold several levels: "a/b" in "docs" makes "docs/a/b", and the row then
        // names "b" in the folder "docs/a".
        const QString made = FolderOperations::joined(parent, trimmed);
        FileMoveRecord row = record.row;
        row.filename = FolderOperations::lastComponent(made);
        row.sourcePath = inRoot(work.root, FolderOperations::parentOf(made));
        // Making a folder moves nothing, so the row has the same folder on both sides.
        row.destinationPath = row.sourcePath;
        row.action = HistoryAction::makeFolder;
        if (self)
            self->refresh();
        // No rule can need moving for a folder that is new, so just the row is written, and the
        // success signal follows it.
        recordAndRetarget(record.container, row, record.projectId, {}, {}, {}, {},
                          [self] { if (self) emit self->operationFinished(QStringLiteral("create"), true); });
    };
    runWork(Shown(this), std::move(work), std::move(done));
}

void FolderTreePanelModel::renameFolder(const QString &relativePath, const QString &newName)
{
    const QString trimmed = newName.trimmed();
    // An unchanged name ends the operation as undone, but without a message, since nothing went
    // wrong.
    if (relativePath.isEmpty() || trimmed.isEmpty() || trimmed == FolderOperations::lastComponent(relativePath)) {
        emit operationFinished(QStringLiteral("rename"), false);
        return;
    }
    if (refused(QStringLiteral("rename"), FolderOperations::changeRefusal(FolderOperations::Change::rename, relativePath)))
        return;
    const QString parent = FolderOperations::parentOf(relativePath);
    // A name holding "/" names a place below the old parent: the folder
    // goes there, when that folder exists, under the name's last part.
    const QString newRelative = FolderOperations::joined(parent, trimmed);
    const QString target = FolderOperations::parentOf(newRelative);
    const QString finalName = FolderOperations::lastComponent(newRelative);
    auto work = [rootPath = rootPath(), home = home(), approved = approvedRoots(), relativePath, target, finalName] {
        return inCheckedRoot(rootPath, home, approved, [&](Work &w) {
            w.result = FolderOperations::relocate(w.root, relativePath, target, finalName);
        });
    };
    auto done = [record = Record{container(), historyRow(), projectId()}, relativePath, newRelative](Work work, Shown self) {
        if (!work.result) {
            failed(self, QStringLiteral("rename"), FolderOperations::Change::rename, FolderOperations::lastComponent(newRelative),
                   work.result.error());
            return;
        }
        FileMoveRecord row = record.row;
        row.filename = FolderOperations::lastComponent(newRelative);
        row.originalFilename = FolderOperations::lastComponent(relativePath);
        row.sourcePath = inRoot(work.root, FolderOperations::parentOf(relativePath));
        row.destinationPath = inRoot(work.root, FolderOperations::parentOf(newRelative));
        // The row counts as a rename when the parent folder stayed the same, and as a move when
        // the typed name led elsewhere.
        row.action = row.sourcePath == row.destinationPath ? HistoryAction::rename : HistoryAction::move;
        if (self) {
            // The selection is kept as a path, which no longer exists after the rename, so it is
            // pointed to the new one before the tree is read again.
            if (self->m_screen && self->m_screen->selectedFolderPath() == relativePath)
                self->m_screen->chooseFolder(newRelative);
            self->refresh();
        }
        // Passing the old and new paths lets the store retarget the project's rules. The panel
        // reloads its records only once that is done, or the notes would still hang on the old
        // path.
        recordAndRetarget(record.container, row, record.projectId, relativePath, newRelative, {}, {}, [self] {
            if (self) {
                self->loadRecords();
                emit self->operationFinished(QStringLiteral("rename"), true);
            }
        });
    };
    runWork(Shown(this), std::move(work), std::move(done));
}

void FolderTreePanelModel::moveFolder(const QString &from, const QString &to)
{
    // Onto itself, into its own subtree or onto its own parent: nothing to do.
    if (from.isEmpty() || to == from || to.startsWith(from + u'/') || FolderOperations::parentOf(from) == to) {
        emit operationFinished(QStringLiteral("move"), false);
        return;
    }
    // Asked after the cases with nothing to do, so dropping a folder back where it was stays
    // silent even if its name could not be moved.
    if (refused(QStringLiteral("move"), FolderOperations::changeRefusal(FolderOperations::Change::move, from, to)))
        return;
    const QString newRelative = FolderOperations::joined(to, FolderOperations::lastComponent(from));
    auto work = [rootPath = rootPath(), home = home(), approved = approvedRoots(), from, to, newRelative] {
        return inCheckedRoot(rootPath, home, approved, [&](Work &w) {
            // Both paths are checked before exists() is asked, because inRoot joins them to the
            // root without looking at them.
            if (!FolderOperations::isRelativePath(from) || !FolderOperations::isRelativePath(to)) {
                w.result = std::unexpected(FolderOperations::Failure(QStringLiteral("\"%1\" is not a folder of this project").arg(from)));
            } else if (exists(inRoot(w.root, newRelative))) {
                // A taken name is noted, not turned into an error here; the completion makes it an
                // EEXIST failure, so the user reads the sentence for a name already in use.
                w.declined = true;
                w.detail = inRoot(w.root, newRelative);
            } else {
                w.result = FolderOperations::move(w.root, from, to);
            }
        });
    };
    auto done = [record = Record{container(), historyRow(), projectId()}, from, newRelative](Work work, Shown self) {
        if (work.declined)
            work.result = std::unexpected(FolderOperations::Failure(QStringLiteral("target exists: ") + work.detail, EEXIST));
        if (!work.result) {
            failed(self, QStringLiteral("move"), FolderOperations::Change::move, FolderOperations::lastComponent(from),
                   work.result.error());
            return;
        }
        FileMoveRecord row = record.row;
        row.filename = FolderOperations::lastComponent(from);
        row.sourcePath = inRoot(work.root, FolderOperations::parentOf(from));
        row.destinationPath = inRoot(work.root, FolderOperations::parentOf(newRelative));
        row.action = HistoryAction::move;
        if (self) {
            if (self->m_screen) {
                // The selection follows the folder and what lies below it. Moving "a/b" into "c"
                // gives "c/b"; with "a/b/x" selected, dropping the 3 characters of "a/b" leaves
                // "/x", and "c/b/x" is chosen.
                const QString selected = self->m_screen->selectedFolderPath();
                if (selected == from)
                    self->m_screen->chooseFolder(newRelative);
                else if (selected.startsWith(from + u'/'))
                    self->m_screen->chooseFolder(newRelative + selected.mid(from.size()));
            }
            self->refresh();
        }
        recordAndRetarget(record.container, row, record.projectId, from, newRelative, {}, {}, [self] {
            if (self) {
                self->loadRecords();
                emit self->operationFinished(QStringLiteral("move"), true);
            }
        });
    };
    runWork(Shown(this), std::move(work), std::move(done));
}

void FolderTreePanelModel::trashFolder(const QString &relativePath)
{
    // The empty path is the project root, which this panel does not put in the Trash.
    if (relativePath.isEmpty()) {
        emit operationFinished(QStringLiteral("trash"), false);
        return;
    }
    if (refused(QStringLiteral("trash"), FolderOperations::changeRefusal(FolderOperations::Change::trash, relativePath)))
        return;
    auto work = [rootPath = rootPath(), home = home(), approved = approvedRoots(), relativePath, container = container(),
                 id = projectId()] {
        return inCheckedRoot(rootPath, home, approved, [&](Work &w) {
            w.result = FolderOperations::trash(w.root, relativePath, &w.detail);
            // Read after the folder has gone to the Trash, so that the rules to delete come from
            // the store as it is now and not from the panel's earlier copy. The container is
            // captured by the worker function for this.
            if (w.result && container)
                w.records = readRecords(*container, id);
        });
    };
    auto done = [record = Record{container(), historyRow(), projectId()}, relativePath](Work work, Shown self) {
        if (!work.result) {
            failed(self, QStringLiteral("trash"), FolderOperations::Change::trash, FolderOperations::lastComponent(relativePath),
                   work.result.error());
            return;
        }
        // Rules for the folder and for those below it go with it: trashing "docs" takes rules for
        // "docs" and "docs/a", but the slash spares "docs2".
        std::vector<QUuid> doomed;
        for (const TreeRule &r : work.records.rules)
            if (r.rule.targetFolder == relativePath || r.rule.targetFolder.startsWith(relativePath + u'/'))
                doomed.push_back(r.id);
        FileMoveRecord row = record.row;
        // The Trash may have given the folder another name, so the row holds the name it has there
        // beside the original one. If no place was reported, the old name is used and the
        // destination stays empty.
        row.filename = work.detail.isEmpty() ? FolderOperations::lastComponent(relativePath) : QFileInfo(work.detail).fileName();
        row.originalFilename = FolderOperations::lastComponent(relativePath);
        row.sourcePath = inRoot(work.root, FolderOperations::parentOf(relativePath));
        row.destinationPath = work.detail.isEmpty() ? QString() : QFileInfo(work.detail).path();
        row.action = HistoryAction::trash;
        if (self) {
            if (self->m_screen && self->m_screen->selectedFolderPath() == relativePath)
                self->m_screen->chooseFolder(QString());
            self->refresh();
        }
        recordAndRetarget(record.container, row, record.projectId, {}, {}, std::move(doomed), {}, [self] {
            if (self) {
                self->loadRecords();
                emit self->operationFinished(QStringLiteral("trash"), true);
            }
        });
    };
    runWork(Shown(this), std::move(work), std::move(done));
}

// The answer tells whether the drop was accepted, not whether the move worked; that comes later
// through operationFinished. Failures of both kinds of drop are reported under "move".
bool FolderTreePanelModel::drop(const QString &target, const QStringList &formats, const QString &internalPayload,
                                const QList<QUrl> &urls)
{
    // Judged against the root of the last shown walk. Until there is one it is empty, and then
    // classify takes the tree's own drags but refuses file URLs.
    const FolderDrop::Source source = FolderDrop::classify(formats, internalPayload, urls, m_root);
    switch (source.kind) {
    case FolderDrop::Source::Kind::refused:
        return false;
    case FolderDrop::Source::Kind::internal:
        // File URLs inside the root arrive here too, as relative paths, so they get the same
        // checks, selection handling and rule changes as a drag within the tree.
        moveFolder(source.path, target);
        return true;
    case FolderDrop::Source::Kind::outside:
        break;
    }
    const QString outside = source.path;
    auto work = [rootPath = rootPath(), home = home(), approved = approvedRoots(), outside, target] {
        return inCheckedRoot(rootPath, home, approved,
                             [&](Work &w) { w.result = FolderOperations::moveIn(w.root, outside, target); });
    };
    auto done = [record = Record{container(), historyRow(), projectId()}, outside, target](Work work, Shown self) {
        if (!work.result) {
            failed(self, QStringLiteral("move"), FolderOperations::Change::moveIn, QFileInfo(outside).fileName(),
                   work.result.error());
            return;
        }
        // The item has left this path by now, so only the parts that come from the text of the
        // path are used: name, suffix and folder.
        const QFileInfo moved(outside);
        FileMoveRecord row = record.row;
        row.filename = moved.fileName();
        row.fileExtension = moved.suffix();
        row.sourcePath = moved.path();
        row.destinationPath = inRoot(work.root, target);
        // The size has to be read from the new place, as the old path no longer leads to the item.
        row.fileSize = QFileInfo(inRoot(work.root, FolderOperations::joined(target, moved.fileName()))).size();
        row.action = HistoryAction::move;
        if (self)
            self->refresh();
        // Nothing outside the project carried one of its rules, so no paths are passed for
        // retargeting.
        recordAndRetarget(record.container, row, record.projectId, {}, {}, {}, {},
                          [self] { if (self) emit self->operationFinished(QStringLiteral("move"), true); });
    };
    runWork(Shown(this), std::move(work), std::move(done));
    return true;
}

void FolderTreePanelModel::spawnInstance(const QString &templateId, const QString &name)
{
    // The plan is made from the template rows in memory before any work on disk. An error without
    // text ends the operation without a message.
    auto planned = TemplateRows::plan(m_templates, templateId, name);
    m_spawnPartial = false;
    if (!planned) {
        if (!planned.error().isEmpty())
            setSpawnError(planned.error());
        emit operationFinished(QStringLiteral("spawn"), false);
        return;
    }
    const TemplateRows::SpawnPlan plan = *planned;
    // A project folder that is not there is not made again here: the person
    // moved it away, and an empty folder in its place would neither hold its
    // approval nor let the folder come back; the refusal names the remedy.
    auto work = [rootPath = rootPath(), home = home(), approved = approvedRoots(), plan, container = container(), id = projectId()] {
        return inCheckedRoot(rootPath, home, approved, [&](Work &w) {
            // The rules are read on the worker along with the folder work, so the copies made
            // later come from the store and not from what the panel last loaded.
            if (container)
                w.records = readRecords(*container, id);
            // Asked before the first folder is made, so an existing instance is left as it is and
            // not filled up with the template's folders.
            if (exists(inRoot(w.root, plan.instancePath))) {
                w.declined = true;
                return;
            }
            // The first failure ends the loop, and folders made before it stay on disk.
            // FolderMaker is given the root as its one allowed place.
            for (const QString &folder : plan.folders) {
                auto made = FolderMaker::make(inRoot(w.root, folder), {w.root}, true);
                if (!made) {
                    w.result = std::unexpected(FolderOperations::Failure(QStringLiteral("Couldn't create the folders: ") + made.error().message));
                    return;
                }
            }
        });
    };
    auto done = [record = Record{container(), historyRow(), projectId()}, plan, templateId](Work work, Shown self) {
        // Looked at first, because a declined run still holds a successful result and would
        // otherwise go on to copy rules.
        if (work.declined) {
            if (self) {
                self->setSpawnError(QStringLiteral("“") + NameDisplay::text(plan.name) + QStringLiteral("” already exists."));
                emit self->operationFinished(QStringLiteral("spawn"), false);
            }
            return;
        }
        if (!work.result) {
            // A refused project folder is said as it is; a failed folder
            // already carries its sentence.
            const QString message = work.result.error().message;
            if (self) {
                // A root not on disk is mended by choosing it again, as the strip above offers.
                self->setSpawnError(message == QString::fromUtf8(ProjectFolderScanner::kRootMissing)
                                        ? FolderOperations::failureSentence(FolderOperations::Change::create, plan.name, work.result.error())
                                    : message.startsWith(QStringLiteral("Couldn't create the folders: "))
                                        ? message
                                        : QStringLiteral("Couldn't create the folders: ") + message);
                emit self->operationFinished(QStringLiteral("spawn"), false);
            }
            return;
        }
        // templatePaths and folders run in parallel: the rules found on templatePaths[i] are
        // copied for folders[i]. A template folder with two rules gives two copies, one without
        // rules none.
        std::vector<std::pair<RuleType, std::pair<QString, RuleFields>>> clones;
        for (qsizetype i = 0; i < plan.templatePaths.size(); ++i)
            for (const TreeRule &r : work.records.rules)
                if (r.rule.targetFolder == plan.templatePaths[i])
                    clones.push_back({r.rule.type, {plan.folders[i], static_cast<const RuleFields &>(r.rule)}});
        Log::info(kComponent, QStringLiteral("spawned '%1' from %2 — %3 folders, %4 rules cloned")
                                  .arg(plan.name, templateId)
                                  .arg(plan.folders.size())
                                  .arg(clones.size()));
        // No history row is passed, so a spawned instance leaves none. The tree is refreshed only
        // after the rules are written, unlike after the other changes, where the refresh comes
        // first.
        recordAndRetarget(record.container, std::nullopt, record.projectId, {}, {}, {}, std::move(clones), [self, plan] {
            if (!self)
                return;
            self->refresh();
            self->loadRecords();
            if (!plan.refused.isEmpty()) {
                Log::info(kComponent, QStringLiteral("spawn left out %1 template folders whose names can't be folders")
                                          .arg(plan.refused.size()));
                // Set before the message, whose signal would otherwise go out with the old mark;
                // setSpawnError leaves it alone when the text is not empty. The operation still
                // ends as a success, as the instance was made.
                self->m_spawnPartial = true;
                self->setSpawnError(QStringLiteral("\u201C%1\u201D was made without these folders: ").arg(NameDisplay::text(plan.name)) +
                                    plan.refused.join(u' '));
            }
            emit self->operationFinished(QStringLiteral("spawn"), true);
        });
    };
    runWork(Shown(this), std::move(work), std::move(done));
}

} // namespace quimo::treeui
