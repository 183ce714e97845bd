/*
 * Edits one folder's rules as a value form held next to a baseline, the values last loaded or
 * written; saved or unsaved is decided by comparing the two. Inputs arrive in any order, and the
 * first complete set triggers a load, which fills both copies and opens a short settling window.
 * Field edits notify the views and are then weighed against the baseline. Saving and applying are
 * coroutines that copy the form, mark the editor busy, wait for the store, and move the baseline
 * only on success. A guarded editor mirrors the result into the screen's unsaved flag.
 */
#include "RuleEditorModel.h"

#include "RuleClipboard.h"

#include "model/FetchDescriptor.h"
#include "model/FileRule.h"
#include "model/ModelContainer.h"
#include "model/ModelContext.h"
#include "model/Project.h"
#include "store/DataStore.h"

#include <QTimer>

namespace quimo::rulesui {

RuleEditorModel::RuleEditorModel(QObject *parent)
    : QObject(parent)
{
}

RuleEditorModel::~RuleEditorModel()
{
    *m_alive = false;
}

// --- Inputs ----------------------------------------------------------------------

void RuleEditorModel::setServices(projectsui::ProjectsServices *services)
{
    if (services == m_services)
        return;
    m_services = services;
    emit inputsChanged();
    loadIfReady();
}

void RuleEditorModel::setProject(const QVariantMap &project)
{
    if (project == m_project)
        return;
    m_project = project;
    emit inputsChanged();
    loadIfReady();
}

void RuleEditorModel::setFolder(const QVariantMap &folder)
{
    if (folder == m_folder)
        return;
    // Compared before m_folder is replaced, since the old path is gone afterwards. A map that
    // differs only in other keys, such as the name, keeps the form and its edits.
    const bool otherFolder = m_loadedOnce && folder.value(QStringLiteral("relativePath")) != m_folder.value(QStringLiteral("relativePath"));
    m_folder = folder;
    emit inputsChanged();
    if (otherFolder) {
        // Another folder in the same editor: its stored rules, shown as saved.
        load();
        setState(true, m_busy, {});
    } else {
        loadIfReady();
    }
}

void RuleEditorModel::setScreen(projectsui::ProjectsScreenModel *screen)
{
    if (screen == m_screen)
        return;
    // The old screen must be released first, or its save and discard requests would still reach
    // this editor.
    if (m_screen)
        disconnect(m_screen, nullptr, this, nullptr);
    m_screen = screen;
    connectGuard();
    emit inputsChanged();
}

void RuleEditorModel::setGuarded(bool guarded)
{
    if (guarded == m_guarded)
        return;
    // Disconnecting whatever the new value keeps the connections single: turning the guard off and
    // on again would otherwise run each request twice.
    if (m_screen)
        disconnect(m_screen, nullptr, this, nullptr);
    m_guarded = guarded;
    connectGuard();
    emit inputsChanged();
}

void RuleEditorModel::connectGuard()
{
    // guard() reads both m_guarded and m_screen, so callers assign the new value before calling
    // this. An unguarded editor or a missing screen connects nothing.
    if (auto *screen = guard()) {
        connect(screen, &projectsui::ProjectsScreenModel::rulesSaveRequested, this, &RuleEditorModel::requestSave);
        connect(screen, &projectsui::ProjectsScreenModel::rulesDiscardRequested, this, &RuleEditorModel::discard);
    }
}

void RuleEditorModel::setRuleActionHost(projectsui::RuleActionHost *host)
{
    if (host == m_host)
        return;
    m_host = host;
    emit inputsChanged();
}

QString RuleEditorModel::relativePath() const
{
    return m_folder.value(QStringLiteral("relativePath")).toString();
}

QUuid RuleEditorModel::projectId() const
{
    // Text that is no UUID gives a null id, which loadIfReady() takes as "no project yet".
    return QUuid::fromString(m_project.value(QStringLiteral("id")).toString());
}

QString RuleEditorModel::folderDisplayName() const
{
    if (relativePath().isEmpty())
        return m_project.value(QStringLiteral("name")).toString();
    return m_folder.value(QStringLiteral("name")).toString();
}

RuleClipboard *RuleEditorModel::clipboard() const
{
    // Null without services, or when the object held there is not a RuleClipboard; callers check
    // for it.
    return m_services ? qobject_cast<RuleClipboard *>(m_services->ruleClipboard.data()) : nullptr;
}

// --- Form values -----------------------------------------------------------------

void RuleEditorModel::setStartDate(const QDateTime &v)
{
    // An invalid date leaves the stored moment as it was.
    if (v.isValid())
        change(&RuleFormValues::startDate, Instant::fromDateTime(v));
}

void RuleEditorModel::setEndDate(const QDateTime &v)
{
    if (v.isValid())
        change(&RuleFormValues::endDate, Instant::fromDateTime(v));
}

QString RuleEditorModel::dayText(bool end) const
{
    return (end ? m_form.endDate : m_form.startDate).toDateTime().toLocalTime().date().toString(Qt::ISODate);
}

void RuleEditorModel::setDayText(bool end, const QString &text)
{
    const QDate day = QDate::fromString(RuleForm::trimmed(text), Qt::ISODate);
    if (!day.isValid())
        return;
    // Works in local time so that the day compared and replaced is the one dayText() shows. With a
    // start of 2026-03-05 14:30 local, typing "2026-04-01" gives 2026-04-01 14:30.
    QDateTime moment = (end ? m_form.endDate : m_form.startDate).toDateTime().toLocalTime();
    if (moment.date() == day)
        return;
    moment.setDate(day);
    if (end)
        setEndDate(moment);
    else
        setStartDate(moment);
}

void RuleEditorModel::setSlot(QStringList RuleFormValues::*list, int slot, const QString &text)
{
    QStringList &entries = m_form.*list;
    // The range tests come first because at() must not be called with an index outside the list.
    // Equal text returns early, so a view writing back its own value causes no edit.
    if (slot < 0 || slot >= entries.size() || entries.at(slot) == text)
        return;
    entries[slot] = text;
    formEdited();
}

void RuleEditorModel::setPatternExample(int slot, const QString &text)
{
    setSlot(&RuleFormValues::patternExamples, slot, text);
}

void RuleEditorModel::setNamingExample(int slot, const QString &text)
{
    setSlot(&RuleFormValues::namingExamples, slot, text);
}

void RuleEditorModel::setNamingDescription(int slot, const QString &text)
{
    setSlot(&RuleFormValues::namingDescriptions, slot, text);
}

bool RuleEditorModel::showsExtraPatterns() const
{
    // value() yields an empty string past the end of the list, so a form with fewer than three
    // patterns is fine here.
    return m_showMorePatterns || !m_form.patternExamples.value(1).isEmpty() || !m_form.patternExamples.value(2).isEmpty();
}

void RuleEditorModel::addMorePatterns()
{
    if (m_showMorePatterns)
        return;
    m_showMorePatterns = true;
    // Only visibility changed, not a form value, so the views are told without weighing; the form
    // does not become unsaved. addNamingSlot() and setShowAdvanced() do the same.
    emit formChanged();
}

void RuleEditorModel::addNamingSlot()
{
    if (m_namingSlots >= RuleFormValues::kNamingSlots)
        return;
    ++m_namingSlots;
    emit formChanged();
}

void RuleEditorModel::setShowAdvanced(bool shown)
{
    if (shown == m_showAdvanced)
        return;
    m_showAdvanced = shown;
    emit formChanged();
}

QString RuleEditorModel::normalizedExtension(const QString &text)
{
    // " PDF " becomes ".pdf" and ".Tar.GZ" becomes ".tar.gz".
    const QString lowered = RuleForm::trimmed(text.toLower());
    return lowered.startsWith(QLatin1Char('.')) ? lowered : QLatin1Char('.') + lowered;
}

QString RuleEditorModel::namingSlotPlaceholder(int slot)
{
    if (slot == 0)
        return QStringLiteral("Example (e.g. CHASE_STMT_2026_04.pdf)");
    if (slot == 1)
        return QStringLiteral("Example 2 (e.g. CHASE_ACTIVITY_2026_04.pdf)");
    return QStringLiteral("Example %1").arg(slot + 1);
}

// --- Unsaved state ---------------------------------------------------------------

void RuleEditorModel::formEdited()
{
    emit formChanged();
    weigh();
}

void RuleEditorModel::weigh()
{
    // The load's own values are not weighed; edits made while it settles
    // are weighed when it settles.
    if (m_loading)
        return;
    const bool saved = m_form == m_loaded;
    // Passing m_error on keeps a refused write's message up while the user edits; it goes with the
    // next write, discard or dismissal.
    setState(saved, m_busy, m_error);
    setUnsaved(!saved);
}

void RuleEditorModel::setState(bool saved, bool busy, const QString &error)
{
    // All three values are compared and set together, so one transition gives one notification,
    // and none if nothing changed.
    if (saved == m_saved && busy == m_busy && error == m_error)
        return;
    m_saved = saved;
    m_busy = busy;
    m_error = error;
    emit stateChanged();
}

void RuleEditorModel::setUnsaved(bool unsaved)
{
    if (auto *screen = guard())
        screen->setHasUnsavedRules(unsaved);
}

void RuleEditorModel::markClean(const RuleFormValues &stored)
{
    // `stored` is what the store took, not the current form. If A was sent and the user has typed
    // B since, the baseline becomes A and the form stays unsaved.
    m_loaded = stored;
    // Edits typed while the write was on its way stay unsaved.
    const bool saved = m_form == m_loaded;
    setState(saved, false, {});
    setUnsaved(!saved);
    emit settled();
}

// --- Load --------------------------------------------------------------------------

std::vector<RuleSnapshot> RuleEditorModel::storedFolderRules() const
{
    std::vector<RuleSnapshot> rules;
    // No container, a failed fetch and an unknown project all give an empty list, the same as a
    // folder without rules.
    if (!m_services || !m_services->container())
        return rules;
    FetchDescriptor byId;
    byId.predicate = Predicate::equal(QStringLiteral("id"), Value(projectId()));
    auto projects = m_services->container()->mainContext().fetch<Project>(byId);
    if (!projects || projects->empty())
        return rules;
    const QString folder = relativePath();
    for (const FileRule &rule : projects->front().rules())
        if (rule.targetFolder() == folder)
            rules.emplace_back(rule);
    return rules;
}

void RuleEditorModel::loadIfReady()
{
    // Tests that the key is present, not that the path has text, because the project root's path
    // is "". Once a load has run, new services or a new project alone do not load again.
    if (m_loadedOnce || !m_services || projectId().isNull() || !m_folder.contains(QStringLiteral("relativePath")))
        return;
    load();
}

void RuleEditorModel::load()
{
    m_loadedOnce = true;
    // Set before formChanged goes out, so that fields writing values back in response are not
    // weighed as edits.
    m_loading = true;
    emit stateChanged();
    const RuleForm::Loaded loaded = RuleForm::load(storedFolderRules(), m_form);
    m_form = loaded.values;
    m_namingSlots = loaded.namingSlotsVisible;
    // The baseline is taken from the filled form, so both sides of the later comparison start out
    // equal.
    m_loaded = m_form;
    emit formChanged();
    // Not cancelled by a later load: the first settle ends the window. The
    // form is weighed then, so that an edit typed while it settled shows as
    // unsaved at once (and the switch guard keeps it) rather than only after
    // some later edit.
    QTimer::singleShot(kSettleMs, this, [this] {
        m_loading = false;
        emit stateChanged();
        weigh();
    });
    emit settled();
}

// --- Save and discard --------------------------------------------------------------

QCoro::Task<bool> RuleEditorModel::save()
{
    // Refuses without a message. The busy test keeps a second save from starting while a write is
    // under way.
    if (m_loading || m_busy || !m_services || !m_services->container())
        co_return false;
    // Copied before the wait, because the members can change while the store works; markClean()
    // needs exactly the values that were sent.
    const RuleFormValues form = m_form;
    const QUuid project = projectId();
    const QString folder = relativePath();
    setState(m_saved, true, {});
    auto store = std::make_unique<DataStore>(m_services->container());
    const auto alive = m_alive;
    auto writing = store->saveFolderRules(project, folder, RuleForm::writes(form));
    const auto written = co_await writing;
    // The editor may have been destroyed during the wait. From here until this test only locals of
    // the coroutine may be used.
    if (!*alive)
        co_return bool(written);
    if (!written) {
        // The baseline is left alone, so the edits still count as unsaved and can be sent again.
        setState(m_saved, false, kSaveFailed);
        if (auto *screen = guard())
            screen->noteRulesSaveFailed();
        co_return false;
    }
    markClean(form);
    co_return true;
}

void RuleEditorModel::requestSave()
{
    // The pointer is a parameter, not a capture: parameters are copied into the coroutine's frame,
    // while captures would die with this temporary lambda at the first suspension.
    [](RuleEditorModel *self) -> QCoro::Task<void> {
        auto saving = self->save();
        co_await saving;
    }(this);
}

void RuleEditorModel::discard()
{
    load();
    // load() leaves the saved state to its settle timer; setting it here shows the form as clean
    // at once.
    setState(true, m_busy, {});
    setUnsaved(false);
}

void RuleEditorModel::dismissError()
{
    setState(m_saved, m_busy, {});
}

// --- Copy, paste, apply ------------------------------------------------------------

void RuleEditorModel::copy()
{
    RuleClipboard *board = clipboard();
    if (!board)
        return;
    // Takes the form as it stands, unsaved edits included.
    board->setSnapshot({m_form, projectId(), m_project.value(QStringLiteral("name")).toString(), folderDisplayName()});
    m_copiedFlashes = 1;
    emit showCopiedFlashChanged();
    // Each copy schedules its own end; the earliest one ends the flash.
    QTimer::singleShot(kCopiedFlashMs, this, [this] {
        m_copiedFlashes = 0;
        emit showCopiedFlashChanged();
    });
}

void RuleEditorModel::requestPaste()
{
    if (!m_host)
        return;
    RuleClipboard *board = clipboard();
    if (!board || !board->hasSnapshot()) {
        m_host->ask(QStringLiteral("empty"), {}, {}, nullptr);
        return;
    }
    const auto &snapshot = *board->snapshot();
    // The source project is named only when the copy came from another project.
    const QString source = snapshot.sourceProjectId == projectId() ? QString() : snapshot.sourceProjectName;
    // The callback may run after this editor is gone, so it holds a guarded pointer rather than
    // `this`.
    QPointer<RuleEditorModel> self(this);
    m_host->ask(QStringLiteral("paste"), folderDisplayName(), source, [self] {
        if (self)
            self->pasteFromClipboard();
    });
}

void RuleEditorModel::requestApply()
{
    if (!m_host)
        return;
    QPointer<RuleEditorModel> self(this);
    m_host->ask(QStringLiteral("apply"), folderDisplayName(), {}, [self] {
        if (self)
            self->applyToSubfolders();
    });
}

QCoro::Task<bool> RuleEditorModel::pasteFromClipboard()
{
    RuleClipboard *board = clipboard();
    if (!board || !board->hasSnapshot())
        co_return false;
    m_form = board->snapshot()->form;
    m_namingSlots = RuleForm::visibleNamingSlots(m_form.namingExamples, m_form.namingDescriptions);
    emit formChanged();
    // The pasted form counts as an edit until the store holds it.
    m_loading = false;
    weigh();
    auto saving = save();
    co_return co_await saving;
}

QCoro::Task<bool> RuleEditorModel::applyToSubfolders()
{
    if (m_busy || !m_services || !m_services->container())
        co_return false;
    // Without the scanned tree the apply would write the folder alone and
    // still read as done.
    if (!m_screen || !m_screen->treeKnown(projectId())) {
        setState(m_saved, false, kSubfoldersUnknown);
        co_return false;
    }
    const RuleFormValues form = m_form;
    // The list is gathered before the wait, so the write covers the tree as it was when the action
    // began.
    const QStringList subfolders = descendantsOf(relativePath(), m_screen->tree());
    setState(m_saved, true, {});
    auto store = std::make_unique<DataStore>(m_services->container());
    const auto alive = m_alive;
    auto writing = store->applyRulesToSubfolders(projectId(), relativePath(), RuleForm::writes(form), subfolders,
                                                 RuleForm::subfolderRules(form));
    const auto written = co_await writing;
    if (!*alive)
        co_return bool(written);
    if (!written) {
        setState(m_saved, false, kApplyFailed);
        co_return false;
    }
    // The write included this folder's own rules, so the form becomes the new baseline just as
    // after a save.
    markClean(form);
    co_return true;
}

QStringList RuleEditorModel::descendantsOf(const QString &relativePath, const QList<ScannedFolder> &tree)
{
    QStringList out;
    const std::function<void(const QList<ScannedFolder> &)> walk = [&](const QList<ScannedFolder> &folders) {
        for (const ScannedFolder &folder : folders) {
            out << folder.relativePath;
            walk(folder.children);
        }
    };
    // The root has no entry of its own to find, so the whole tree is walked. For a tree of "a"
    // (holding "a/b") and "c", "" gives "a", "a/b", "c", while "a" gives only "a/b". A path not in
    // the tree gives an empty list.
    if (relativePath.isEmpty()) {
        walk(tree);
        return out;
    }
    if (const auto folder = projectsui::ProjectsScreenModel::findFolder(relativePath, tree))
        walk(folder->children);
    return out;
}

} // namespace quimo::rulesui
