/*
 * Walks a person through the first-run steps and gathers their answers in m_setup. A step's own
 * method checks with isCurrent() that its step is still showing, stores the answer, emits
 * setupChanged and calls advance(), which pushes the step on m_history for back() and moves on.
 * Both setupChanged and stepChanged write a checkpoint, which hydrateResume() reads back once
 * after a restart. Folder tests and the final probe run on workers, and their answers count only
 * while their revision or id is current. Past the last step, complete() hands m_setup to
 * OnboardingCompletion.
 */
#include "OnboardingFlow.h"

#include "FolderAccess.h"

#include "core/AppPaths.h"
#include "core/Log.h"
#include "core/UserDefaults.h"
#include "files/BookmarkManager.h"
#include "files/FileAccessService.h"
#include "files/FolderApproval.h"
#include "files/OnboardingAccessCheckpoint.h"
#include "store/SettingsManager.h"
#include "ui/design/FilePicker.h"
#include "voice/AudioInput.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>

namespace quimo::onboarding {

namespace {

const QString kFlowLog = QStringLiteral("OnboardingShellV2");

// The id is what the code compares and what a checkpoint stores; the description appears only in
// log lines.
struct StepInfo {
    QString id;
    QString description;
};

// The order here is the order of the flow: nextStep() takes the following entry and
// progressPosition() counts by index. A renamed id makes checkpoints that hold the old one
// unreadable to hydrateResume(), which then starts over.
const std::vector<StepInfo> &catalogue()
{
    static const std::vector<StepInfo> steps{
        {QStringLiteral("welcome"), QStringLiteral("Welcome")},
        {QStringLiteral("profile"), QStringLiteral("2d Profile")},
        {QStringLiteral("contentAccess"), QStringLiteral("Content Access")},
        {QStringLiteral("firstProject"), QStringLiteral("First Project")},
        {QStringLiteral("inboxes"), QStringLiteral("Inboxes")},
        {QStringLiteral("stash"), QStringLiteral("Stash")},
        {QStringLiteral("hotkey"), QStringLiteral("Hotkey")},
        {QStringLiteral("permissions"), QStringLiteral("Permissions")},
        {QStringLiteral("done"), QStringLiteral("Done")},
    };
    return steps;
}

QString describe(const QString &step)
{
    for (const StepInfo &s : catalogue())
        if (s.id == step)
            return s.description;
    // An id outside the catalogue is returned as it is, so the log still shows what was asked for.
    return step;
}

} // namespace

OnboardingFlow::OnboardingFlow(QObject *parent)
    : QObject(parent), m_step(QStringLiteral("welcome")),
      m_exclusions([this] { return m_setup.accessExclusions; },
                   [this](const AccessExclusions::List &list) {
                       // The exclusions live in m_setup and m_exclusions reaches them through
                       // these two callbacks, so an edit there is saved like any other choice.
                       m_setup.accessExclusions = list;
                       emit setupChanged();
                   })
{
    m_deadline.setSingleShot(true);
    m_deadline.setInterval(3000);
    // When the probe has not answered in time, its folders count as needing attention, which leads
    // to the permissions step. The input device keeps its last known state, as nothing new was
    // learnt about it.
    connect(&m_deadline, &QTimer::timeout, this, [this] { finishPermissionsCheck(m_probeId, true, m_hasInputDevice); });
    m_inputDeviceCheck = [] { return AudioInputProvider::device().available(); };
    // The place in the flow and the choices so far survive a restart.
    connect(this, &OnboardingFlow::stepChanged, this, &OnboardingFlow::saveProgress);
    connect(this, &OnboardingFlow::setupChanged, this, &OnboardingFlow::saveProgress);
    // An inbox's state follows the approved folders too.
    connect(this, &OnboardingFlow::setupChanged, this, &OnboardingFlow::inboxGateChanged);
}

OnboardingFlow::~OnboardingFlow() = default;

QStringList OnboardingFlow::steps()
{
    QStringList ids;
    for (const StepInfo &s : catalogue())
        ids.append(s.id);
    return ids;
}

// Catalogue order decides except after "hotkey", where "permissions" is skipped if nothing needs
// attention. "stash" at index 5 gives "hotkey" at 6; "done" is last and gives an empty string,
// which advance() takes as the end. An unknown step gives an empty string too.
QString OnboardingFlow::nextStep(const QString &step, bool needsAttention)
{
    if (step == QLatin1String("hotkey"))
        return needsAttention ? QStringLiteral("permissions") : QStringLiteral("done");
    if (step == QLatin1String("permissions"))
        return QStringLiteral("done");
    const QStringList ids = steps();
    const qsizetype at = ids.indexOf(step);
    return at < 0 || at + 1 >= ids.size() ? QString() : ids.at(at + 1);
}

QObject *OnboardingFlow::settingsObject() const
{
    return m_settings.data();
}

void OnboardingFlow::setSettingsObject(QObject *settings)
{
    // An object of another type casts to null and is treated as no settings at all.
    auto *s = qobject_cast<SettingsManager *>(settings);
    if (s == m_settings)
        return;
    m_settings = s;
    // The completion was built on the previous settings object, so it goes with it; complete()
    // builds a new one when needed.
    m_completion.reset();
    m_hotkey = s ? std::make_unique<HotkeySettings>(*s) : nullptr;
    if (m_hotkey) {
        m_hotkey->setStyle(HotkeySettings::Style::lesson);
        // The new recorder takes over the current preview state here, and setPreviewMode() updates
        // an existing one, so the two setters work in either order.
        m_hotkey->setPreviewOnly(m_preview);
    }
    emit settingsChanged();
    emit hotkeyChanged();
}

void OnboardingFlow::setHotkeyManager(QObject *manager)
{
    if (manager == m_hotkeyManager)
        return;
    m_hotkeyManager = manager;
    emit hotkeyChanged();
}

UserDefaults &OnboardingFlow::defaults() const
{
    return m_defaults ? *m_defaults : UserDefaults::standard();
}

QString OnboardingFlow::settingsSetAside() const
{
    const QString aside = defaults().setAsidePath();
    return aside.isEmpty() ? QString() : AppPaths::abbreviateWithTilde(aside);
}

// The flag is handed on to the exclusions and the recorder, which keep their own preview state;
// setting only m_preview would leave them out of step.
void OnboardingFlow::setPreviewMode(bool preview)
{
    if (preview == m_preview)
        return;
    m_preview = preview;
    m_exclusions.setPreviewMode(preview);
    if (m_hotkey)
        m_hotkey->setPreviewOnly(preview);
    emit previewModeChanged();
    emit hotkeyChanged();
}

QVariant OnboardingFlow::fileContentAccessEnabled() const
{
    // An invalid QVariant means the question is not answered yet, which is different from an
    // answer of false.
    return m_contentAccess ? QVariant(*m_contentAccess) : QVariant();
}

QVariant OnboardingFlow::inboxDraft() const
{
    // Invalid until the person changes the selection; until then the code here works with
    // defaultInboxes().
    return m_inboxDraft ? QVariant(*m_inboxDraft) : QVariant();
}

void OnboardingFlow::setOtherChecksPass(bool pass)
{
    if (pass == m_otherChecksPass)
        return;
    m_otherChecksPass = pass;
    emit otherChecksPassChanged();
}

void OnboardingFlow::setProbeDeadlineMs(int ms)
{
    if (ms == m_deadline.interval())
        return;
    m_deadline.setInterval(ms);
    emit probeDeadlineMsChanged();
}

bool OnboardingFlow::completed() const
{
    // There is no completion object before complete() has run outside a preview, and that counts
    // as not completed.
    return m_completion && m_completion->completed();
}

int OnboardingFlow::progressTotal() const
{
    // The last check is shown only when something needs the person, which is
    // known only once the shortcut step is passed; it stands in the place of
    // the end, so the count of steps is the same from the first step to the
    // last whether it shows or not.
    return int(steps().size()) - 1;
}

// Counts from 1. With nine steps the total is 8: "welcome" is 1, "hotkey" is 7, and "permissions"
// and "done" both stand at 8. An unknown step gives 0, from an index of -1.
int OnboardingFlow::progressPosition(const QString &step) const
{
    if (step == QLatin1String("done") || step == QLatin1String("permissions"))
        return progressTotal();
    return int(steps().indexOf(step)) + 1;
}

// Changes the step but leaves m_history alone, so callers update the history first. The checkpoint
// written on stepChanged then holds a step and a history that belong together.
void OnboardingFlow::moveTo(const QString &step, bool forward)
{
    const QString previous = m_step;
    m_forward = forward;
    m_step = step;
    // A refused pick belongs to the step it was made on.
    if (step != previous)
        showRefusal(QString());
    // A probe still running when the shortcut step is left would otherwise end in a jump away from
    // whatever step is showing by then.
    if (previous == QLatin1String("hotkey") && step != previous)
        cancelPermissionsCheck();
    emit stepChanged();
}

// Guards against calls that arrive after their step has gone. On a double click the first
// advance("welcome") moves to "profile"; the second still says "welcome" and is logged and dropped
// instead of skipping the profile.
bool OnboardingFlow::isCurrent(const QString &from, const char *call) const
{
    if (from == m_step)
        return true;
    Log::info(kFlowLog, QStringLiteral("stale %1(from: %2) ignored (current: %3)")
                              .arg(QLatin1String(call), describe(from), describe(m_step)));
    return false;
}

void OnboardingFlow::advance(const QString &from)
{
    if (!isCurrent(from, "advance"))
        return;
    // Where to go from here depends on the probe, so the move happens later, in
    // finishPermissionsCheck().
    if (from == QLatin1String("hotkey")) {
        checkPermissionsAndAdvance();
        return;
    }
    // The true has no effect here: only "hotkey" looks at it, and that case has returned above.
    const QString next = nextStep(from, true);
    if (next.isEmpty()) {
        complete();
        return;
    }
    m_history.append(m_step);
    moveTo(next, true);
}

void OnboardingFlow::back(const QString &from)
{
    if (!isCurrent(from, "back"))
        return;
    // Done before the history is looked at, so Back stops a running probe even when there is no
    // step to return to.
    cancelPermissionsCheck();
    if (m_history.isEmpty())
        return;
    // Taking the entry off keeps the history to the steps before the new one: with welcome and
    // profile stored, Back shows profile and leaves only welcome.
    moveTo(m_history.takeLast(), false);
}

// Unlike advance() this does not check the caller's step. The step left behind goes on the
// history, so Back from "done" after a skipped "permissions" returns to "hotkey".
void OnboardingFlow::jumpTo(const QString &step)
{
    m_history.append(m_step);
    moveTo(step, true);
}

void OnboardingFlow::submitProfile(const QString &name, const QString &about)
{
    if (!isCurrent(QStringLiteral("profile"), "advance"))
        return;
    m_setup.userName = name;
    m_setup.aboutText = about;
    // Emitted before advance(), so this save still names the profile step; the move then saves
    // again with the next one.
    emit setupChanged();
    advance(QStringLiteral("profile"));
}

void OnboardingFlow::chooseContentAccess(bool allowed)
{
    if (!isCurrent(QStringLiteral("contentAccess"), "advance"))
        return;
    m_contentAccess = allowed;
    // This answer is written to the settings at once instead of waiting for complete(). A preview
    // keeps it in memory only.
    if (!m_preview && m_settings)
        m_settings->setFileContentAccessEnabled(allowed);
    emit setupChanged();
    advance(QStringLiteral("contentAccess"));
}

void OnboardingFlow::chooseFolderAccess(bool broad, const QStringList &folders)
{
    if (!isCurrent(QStringLiteral("firstProject"), "advance"))
        return;
    m_resumeAccessSettings = false;
    // The old checkpoint goes first; the setupChanged below writes a new one where saveProgress()
    // allows it, now with the resume flag off.
    if (!m_preview)
        defaults().remove(OnboardingAccessCheckpoint::kDefaultsKey);
    // Tells a chosen "no" to broad access from a question not yet answered; checkpointOf() stores
    // the access choice only when this is set.
    m_accessChoiceMade = true;
    m_setup.macAndDrivesAccess = broad;
    m_setup.approvedFolderPaths = folders;
    emit setupChanged();
    advance(QStringLiteral("firstProject"));
}

// Returns the folder in its stored form, or an empty string when it was refused, with the reason
// left in m_selectionError. A folder already on the list is a success too: its stored form comes
// back and no signal is sent.
QString OnboardingFlow::approveFolder(const QString &path)
{
    if (path.isEmpty())
        return {};
    // A preview touches no disk and records nothing, but refuses the same.
    const std::expected<QString, QString> folder = m_preview ? FolderApproval::check(path) : BookmarkManager::saveBookmark(path);
    if (!folder) {
        showRefusal(folder.error());
        return {};
    }
    // A refusal of an earlier pick is answered by this one.
    showRefusal(QString());
    // Comparing and keeping the same form is what lets contains() find a folder that was picked
    // under another spelling.
    const QString stored = FolderApproval::storedForm(*folder);
    if (!m_setup.approvedFolderPaths.contains(stored)) {
        m_setup.approvedFolderPaths.append(stored);
        emit setupChanged();
    }
    return stored;
}

// Checks and converts like approveFolder(), but saves no bookmark and adds nothing to the approved
// list. It is for folders that the existing choices already cover.
QString OnboardingFlow::approvedForm(const QString &path)
{
    const auto folder = FolderApproval::check(path);
    if (!folder) {
        showRefusal(folder.error());
        return {};
    }
    return FolderApproval::storedForm(*folder);
}

void OnboardingFlow::showRefusal(const QString &refusal)
{
    if (m_selectionError == refusal)
        return;
    m_selectionError = refusal;
    emit selectionErrorChanged();
}

QString OnboardingFlow::approveForInbox(const QString &path, const QString &inbox)
{
    const qsizetype before = m_setup.approvedFolderPaths.size();
    const QString stored = approveFolder(path);
    // Only an approval that this call added is remembered. If the list held two folders before and
    // still holds two, the folder was approved earlier for its own sake and must stay when the
    // inbox is removed. Without an inbox name the stored form is the key, as that is what
    // pickFolder() puts in the selection.
    if (!stored.isEmpty() && m_setup.approvedFolderPaths.size() > before)
        m_inboxApprovals.insert(inbox.isEmpty() ? stored : inbox, stored);
    return stored;
}

void OnboardingFlow::removeApprovedFolder(const QString &path)
{
    showRefusal(QString());
    // Compares text exactly, so the path has to be spelled as it stands on the list.
    if (m_setup.approvedFolderPaths.removeAll(path) > 0)
        emit setupChanged();
}

void OnboardingFlow::pickFolder(const QString &purpose)
{
    if (m_preview)
        return;
    // Choosing an inbox by hand stands for the offer to approve them.
    if (purpose == QLatin1String("inbox") && !m_inboxOfferShown) {
        m_inboxOfferShown = true;
        emit setupChanged();
    }
    QPointer<OnboardingFlow> self(this);
    // The pointer and the purpose are parameters and not captures because the lambda object is
    // gone after this statement, while the coroutine keeps copies of its parameters across the
    // wait.
    [](QPointer<OnboardingFlow> self, QString purpose) -> QCoro::Task<void> {
        const std::optional<QString> chosen = co_await FilePicker::chooseFolderToApprove();
        // The flow may have been destroyed while the dialog was open, so the pointer is tested
        // before any use; no chosen folder means the dialog was cancelled.
        if (!self || !chosen)
            co_return;
        const QString stored = purpose == QLatin1String("inbox") ? self->approveForInbox(*chosen, {}) : self->approveFolder(*chosen);
        if (stored.isEmpty())
            co_return; // refused: not an inbox either
        if (purpose == QLatin1String("inbox")) {
            // A first pick is added to the proposed folders, which would drop out of the selection
            // if it started empty.
            QStringList selection = self->m_inboxDraft.value_or(self->defaultInboxes());
            if (!selection.contains(stored))
                selection.append(stored);
            self->selectInboxes(selection);
        }
    }(self, purpose);
}

QStringList OnboardingFlow::defaultInboxes() const
{
    // The desktop and download folders as the person's user folders name
    // them (a translated or moved one included), and only those there are:
    // a folder that does not exist is no inbox to offer.
    QStringList proposed;
    for (const auto location : {QStandardPaths::DesktopLocation, QStandardPaths::DownloadLocation}) {
        const QString path = QStandardPaths::writableLocation(location);
        // A user folder can be set to the home folder itself, and that would propose the whole
        // home as an inbox.
        if (!path.isEmpty() && QFileInfo(path).isDir() && QDir(path) != QDir::home())
            proposed.append(AppPaths::abbreviateWithTilde(path));
    }
    // Desktop and downloads may be set to the same folder, which is then offered once.
    proposed.removeDuplicates();
    return proposed;
}

void OnboardingFlow::selectInboxes(const QStringList &paths)
{
    // An inbox taken off the list takes back the approval added for it.
    for (auto it = m_inboxApprovals.begin(); it != m_inboxApprovals.end();) {
        if (paths.contains(it.key())) {
            ++it;
            continue;
        }
        m_setup.approvedFolderPaths.removeAll(it.value());
        // Erasing gives back the next entry, so this branch must not step the iterator as well.
        it = m_inboxApprovals.erase(it);
    }
    m_inboxDraft = paths;
    // Comes after the approvals are withdrawn, so the saved checkpoint does not pair the new
    // selection with approvals that belonged to the old one.
    emit setupChanged();
    // A removal or an addition clears the notices; the new test sets them again.
    setInboxMessage(QString());
    showRefusal(QString());
    testFolders(paths);
}

void OnboardingFlow::setInboxMessage(const QString &message)
{
    if (message == m_inboxMessage)
        return;
    m_inboxMessage = message;
    emit inboxGateChanged();
}

// Gives each selected inbox one word, with the running test taking precedence over older results.
// Being readable is not enough: with narrow access and only ~/Projects approved, a readable
// ~/Downloads is "notApproved".
QVariantMap OnboardingFlow::inboxStatus() const
{
    QVariantMap out;
    const QStringList selection = m_inboxDraft.value_or(defaultInboxes());
    const QStringList unapproved = unapprovedInboxes(selection);
    for (const QString &p : selection) {
        // A path the last test did not cover has no result yet and is shown as being checked.
        if (m_inboxChecking || !m_folderAccess.contains(p))
            out.insert(p, QStringLiteral("checking"));
        else if (m_folderAccess.value(p).toString() == QLatin1String("granted") && !unapproved.contains(p))
            out.insert(p, QStringLiteral("approved"));
        else if (const QString access = m_folderAccess.value(p).toString();
                 access == QLatin1String("missing") || access == QLatin1String("denied") || access == QLatin1String("refused"))
            // Allowing cannot mend a folder that is not there, that this user
            // cannot read or that lies outside the places Quimo may work in:
            // the row says what is wrong instead.
            out.insert(p, access);
        else
            out.insert(p, QStringLiteral("notApproved"));
    }
    return out;
}

void OnboardingFlow::inboxTestFinished()
{
    // The test runs on while the person may leave the step; its notice is of no use elsewhere.
    if (m_step != QLatin1String("inboxes"))
        return;
    const QVariantMap status = inboxStatus();
    // all_of is true for an empty range, so an empty status is ruled out first.
    const bool allApproved = !status.isEmpty() && std::all_of(status.cbegin(), status.cend(), [](const QVariant &v) {
        return v.toString() == QLatin1String("approved");
    });
    // A notice about a pick stays until the next test; the hint replaces it.
    setInboxMessage(allApproved || status.isEmpty() ? QString() : inboxHint(status));
}

// True means that the step was left. Otherwise the message says why not, and the refusal is
// counted.
bool OnboardingFlow::attemptInboxContinue(const QStringList &paths)
{
    if (!isCurrent(QStringLiteral("inboxes"), "advance"))
        return false;
    const QVariantMap status = inboxStatus();
    // A path that is not in the current selection has no status, so it compares as not approved.
    const bool ready = !paths.isEmpty() && !m_inboxChecking && std::all_of(paths.cbegin(), paths.cend(), [&](const QString &p) {
        return status.value(p).toString() == QLatin1String("approved");
    });
    if (ready) {
        confirmInboxes(paths);
        // confirmInboxes() stays on the step when every folder is refused at that point; the code
        // then goes on to the refusal below.
        if (m_step != QLatin1String("inboxes"))
            return true;
    }
    if (paths.isEmpty())
        setInboxMessage(QStringLiteral("Click \u201CAdd a folder\u201D to choose at least one inbox."));
    else if (m_inboxChecking)
        setInboxMessage(QStringLiteral("Checking folder access. Try Continue in a moment."));
    else
        setInboxMessage(inboxHint(status));
    ++m_inboxRefusals;
    Log::info(kFlowLog, QStringLiteral("inbox Continue refused (%1)").arg(m_inboxMessage));
    // setInboxMessage() sends nothing when the text is unchanged, so a second refusal for the same
    // reason is announced here, through the counter.
    emit inboxGateChanged();
    return false;
}

// What is wrong with an inbox that allowing cannot mend, or nothing.
QString OnboardingFlow::unusableInboxMessage(const QString &path) const
{
    const QString access = m_folderAccess.value(path).toString();
    // Only the last part of the expanded path is shown: ~/Downloads reads as Downloads.
    const QString name = QFileInfo(SettingsManager::expandedAndStandardized(path)).fileName();
    if (access == QLatin1String("missing"))
        return QStringLiteral("%1 isn\u2019t there any more. Remove it with \u00D7, then add another folder.").arg(name);
    if (access == QLatin1String("denied"))
        return unreadableInboxMessage(path);
    if (access == QLatin1String("refused"))
        return QStringLiteral("%1 is outside the folders Quimo may use: your home folder and your connected drives. Remove "
                              "it with \u00D7, then add another folder.")
            .arg(name);
    return {};
}

QString OnboardingFlow::unreadableInboxMessage(const QString &path) const
{
    return QStringLiteral("Quimo can\u2019t read %1 with your permissions. Remove it with \u00D7, or change "
                          "the folder\u2019s permissions in your file manager and try again.")
        .arg(QFileInfo(SettingsManager::expandedAndStandardized(path)).fileName());
}

// The notice for inboxes not all approved: what is wrong with the first one
// that cannot be allowed, else how to allow them.
QString OnboardingFlow::inboxHint(const QVariantMap &status) const
{
    // A QVariantMap is sorted by key, so the first problem is the first by path and not by place
    // in the selection.
    for (auto it = status.cbegin(); it != status.cend(); ++it)
        if (const QString message = unusableInboxMessage(it.key()); !message.isEmpty())
            return message;
    return kApprovalHint;
}

void OnboardingFlow::allowInbox(const QString &path)
{
    // Approval is only tried for a folder the last test found readable.
    if (const QString access = m_folderAccess.value(path).toString(); access != QLatin1String("granted")) {
        // Not found, outside Quimo's places, or not known to be readable: say which.
        const QString unusable = unusableInboxMessage(path);
        setInboxMessage(unusable.isEmpty() ? unreadableInboxMessage(path) : unusable);
        return;
    }
    // The row's own spelling is the key, so selectInboxes() can withdraw the approval when that
    // row is removed, even if the stored form differs.
    if (approveForInbox(path, path).isEmpty()) {
        setInboxMessage(QStringLiteral("This folder isn\u2019t available with your access choices. Choose another, or go "
                                       "Back to change them."));
        return;
    }
    setInboxMessage(QString());
    // Each test replaces all results, so the whole selection is tested again and not just this
    // folder.
    testFolders(m_inboxDraft.value_or(defaultInboxes()));
}

void OnboardingFlow::testFolders(const QStringList &paths)
{
    m_folderAccess.clear();
    m_inboxChecking = true;
    emit folderAccessChanged();
    emit inboxGateChanged();
    // Shared by the preview and the real test. Results and flag are set before the signals because
    // inboxStatus() reads both, and the closing notice comes last for the same reason.
    const auto finished = [this](const QVariantMap &results) {
        m_folderAccess = results;
        m_inboxChecking = false;
        emit folderAccessChanged();
        emit inboxGateChanged();
        inboxTestFinished();
    };
    if (m_preview) {
        // Notes still on their way from an earlier test no longer match the revision and are
        // dropped.
        ++m_testRevision;
        QVariantMap granted;
        for (const QString &p : paths)
            granted.insert(p, accessName(FolderAccess::Granted));
        finished(granted);
        return;
    }
    // Judged as the watcher's gate will judge them with the access chosen.
    testLatest(this, m_testRevision, paths, finished, m_setup.macAndDrivesAccess);
    // Where the files of each folder can go: never off its own disk.
    const QStringList destinations = m_setup.macAndDrivesAccess ? QStringList{AppPaths::home()} : m_setup.approvedFolderPaths;
    onWorker<QVariantMap>(this, [paths, destinations] { return sameDiskNotes(paths, destinations); },
                          [this, revision = m_testRevision](const QVariantMap &notes) {
                              if (revision != m_testRevision || notes == m_diskNotes)
                                  return;
                              m_diskNotes = notes;
                              emit folderAccessChanged();
                          });
}

// Turns the selection into the inboxes to keep. Refused folders are left out and the step moves on
// with the rest; an empty selection is accepted here, while attemptInboxContinue() turns it away
// before calling.
void OnboardingFlow::confirmInboxes(const QStringList &paths)
{
    if (!isCurrent(QStringLiteral("inboxes"), "advance"))
        return;
    // An inbox is approved like any folder; one the test refuses is not kept.
    const QStringList unapproved = unapprovedInboxes(paths);
    QStringList kept;
    QVariantMap spellings;
    for (const QString &p : paths) {
        // Kept as the folder it resolves to, as the approved folders are.
        const QString stored = unapproved.contains(p) ? approveFolder(p) : approvedForm(p);
        // Two spellings of one folder, such as a link and its target, end in the same stored form
        // and are kept once.
        if (stored.isEmpty() || kept.contains(stored))
            continue;
        kept.append(stored);
        // Remembers the chosen spelling under the stored one: if ~/In is a link to ~/Work/In, the
        // inbox kept is ~/Work/In and its entry here is ~/In.
        if (stored != p)
            spellings.insert(stored, p);
    }
    if (kept.isEmpty() && !paths.isEmpty())
        return; // every one refused: the step stays, showing why
    m_setup.approvedInboxPaths = kept;
    m_inboxSpellings = spellings;
    emit setupChanged();
    advance(QStringLiteral("inboxes"));
}

QStringList OnboardingFlow::unapprovedInboxes(const QStringList &paths) const
{
    // Broad access covers every inbox, so nothing is left to approve.
    if (m_setup.macAndDrivesAccess)
        return {};
    QStringList out;
    for (const QString &p : paths) {
        // A link is judged as the folder it stands for.
        const auto resolved = FolderApproval::check(p);
        const QString form = resolved ? *resolved : SettingsManager::expandedAndStandardized(p);
        const bool covered = std::any_of(m_setup.approvedFolderPaths.cbegin(), m_setup.approvedFolderPaths.cend(),
                                         [&](const QString &a) {
                                             const QString f = SettingsManager::expandedAndStandardized(a);
                                             // The added slash keeps the match to whole folder
                                             // names: /home/a/Work covers /home/a/Work/In but not
                                             // /home/a/Workshop.
                                             return form == f || form.startsWith(f + QLatin1Char('/'));
                                         });
        if (!covered)
            out.append(p);
    }
    return out;
}

void OnboardingFlow::findConnectedDrives()
{
    // A preview touches no disk.
    if (m_preview)
        return;
    // Each search takes a new number, so when two overlap only the later one may set the drives.
    const quint64 mine = ++m_drivesRevision;
    onWorker<QVariantList>(
        this,
        [] {
            // This part runs on the worker, so it captures nothing and builds its list from
            // locals.
            QVariantList drives;
            for (const FileAccessPolicy::Volume &volume : FileAccessService::discoverVolumes())
                drives.append(QVariantMap{{QStringLiteral("path"), volume.path},
                                          {QStringLiteral("name"), QFileInfo(volume.path).fileName()},
                                          {QStringLiteral("access"), accessName(checkAccess(volume.path))}});
            return drives;
        },
        [this, mine](const QVariantList &drives) {
            if (mine != m_drivesRevision)
                return;
            m_drives = drives;
            emit connectedDrivesChanged();
        });
}

// Answers whether to offer approval now, and answering yes uses the offer up. The flag is part of
// the checkpoint, so a resumed run does not offer again. With nothing to approve the offer stays
// open for a later call.
bool OnboardingFlow::takeInboxPermissionOffer(const QStringList &paths)
{
    if (m_inboxOfferShown || !isCurrent(QStringLiteral("inboxes"), "permissionOffer"))
        return false;
    // Only a folder Quimo can read can be approved; one it cannot read is
    // the row's own problem to show.
    const QStringList unapproved = unapprovedInboxes(paths);
    const bool offer = std::any_of(unapproved.cbegin(), unapproved.cend(), [this](const QString &p) {
        return m_folderAccess.value(p).toString() == QLatin1String("granted");
    });
    if (!offer)
        return false;
    m_inboxOfferShown = true;
    emit setupChanged();
    return true;
}

void OnboardingFlow::chooseStash(int days)
{
    if (!isCurrent(QStringLiteral("stash"), "advance"))
        return;
    // Only 3, 7 and 30 days exist as choices; any other number, such as 5, becomes 30.
    m_setup.stashLifeDays = days == 3 || days == 7 ? days : 30;
    emit setupChanged();
    advance(QStringLiteral("stash"));
}

// Works on the confirmed inboxes; the selection still being edited is changed through
// selectInboxes().
void OnboardingFlow::removeInbox(const QString &path)
{
    if (m_setup.approvedInboxPaths.removeAll(path) > 0)
        emit setupChanged();
}

// The folders are passed in because saveCheckpoint() may store a list that is not yet in m_setup.
OnboardingAccessCheckpoint OnboardingFlow::checkpointOf(const QStringList &folders) const
{
    OnboardingAccessCheckpoint checkpoint;
    checkpoint.name = m_setup.userName;
    checkpoint.about = m_setup.aboutText;
    // An unanswered question is stored as false. hydrateResume() therefore trusts the value only
    // when the history shows that the step was passed.
    checkpoint.contentAccess = m_contentAccess.value_or(false);
    checkpoint.paths = folders;
    checkpoint.exclusions = m_setup.accessExclusions;
    OnboardingAccessCheckpoint::Progress progress;
    progress.step = m_step;
    progress.history = m_history;
    if (m_accessChoiceMade)
        progress.broadAccess = m_setup.macAndDrivesAccess;
    progress.inboxDraft = m_inboxDraft;
    progress.inboxes = m_setup.approvedInboxPaths;
    progress.inboxOfferShown = m_inboxOfferShown;
    progress.stashLifeDays = m_setup.stashLifeDays;
    progress.resumeSettings = m_resumeAccessSettings;
    checkpoint.progress = progress;
    return checkpoint;
}

// Runs on every step and setup change. Without the m_hydrated test, a signal sent before
// hydrateResume() would overwrite the stored place before it was read.
void OnboardingFlow::saveProgress()
{
    // Only a first run that has picked up any earlier one keeps its place:
    // never a preview, and never once setup is complete.
    if (m_preview || !m_hydrated || !m_settings || m_settings->onboardingComplete() || completed())
        return;
    checkpointOf(m_setup.approvedFolderPaths).save(defaults());
}

void OnboardingFlow::saveCheckpoint(const QStringList &folders)
{
    if (m_preview || m_step != QLatin1String("firstProject") || !m_contentAccess)
        return;
    m_resumeAccessSettings = true;
    checkpointOf(folders).save(defaults());
    emit setupChanged();
}

void OnboardingFlow::dropCheckpoint()
{
    // Cleared before the signal, as the save that follows it copies this flag.
    m_resumeAccessSettings = false;
    if (!m_preview)
        defaults().remove(OnboardingAccessCheckpoint::kDefaultsKey);
    emit setupChanged();
}

void OnboardingFlow::hydrateResume()
{
    if (m_hydrated)
        return;
    // Set even when the call then has nothing to do, so the settings and the preview mode must be
    // in place before the first call; a later one returns at once.
    m_hydrated = true;
    if (m_preview || !m_settings)
        return;
    // A finished setup has no place to resume, so a checkpoint left behind is removed.
    if (m_settings->onboardingComplete()) {
        defaults().remove(OnboardingAccessCheckpoint::kDefaultsKey);
        return;
    }
    auto checkpoint = OnboardingAccessCheckpoint::load(defaults(), false);
    if (!checkpoint)
        return;
    const QStringList known = steps();
    if (const auto &progress = checkpoint->progress) {
        // A stored "welcome" is the start anyway and is passed over without a log line. One
        // unknown id in the step or the history discards the whole checkpoint, name and folders
        // included, since Back could otherwise lead to a step that does not exist.
        const bool valid = known.contains(progress->step) && progress->step != QLatin1String("welcome")
            && std::all_of(progress->history.cbegin(), progress->history.cend(),
                           [&](const QString &s) { return known.contains(s); });
        if (!valid) {
            if (progress->step != QLatin1String("welcome"))
                Log::info(kFlowLog, QStringLiteral("stored place in the first run not understood; starting over"));
            return;
        }
    }
    m_setup.userName = checkpoint->name;
    m_setup.aboutText = checkpoint->about;
    // The checkpoint is a stored file like any other: what it lists is tested again.
    m_setup.approvedFolderPaths = FolderApproval::keepApprovable(checkpoint->paths, QStringLiteral("approved folder"));
    m_setup.accessExclusions = checkpoint->exclusions;
    // m_exclusions reads through its callback into m_setup, so this has to follow the assignment
    // above.
    m_exclusions.reread();
    if (const auto &progress = checkpoint->progress) {
        // The content-access answer counts once that step lies behind.
        if (progress->history.contains(QStringLiteral("contentAccess")))
            m_contentAccess = checkpoint->contentAccess;
        m_accessChoiceMade = progress->broadAccess.has_value();
        m_setup.macAndDrivesAccess = progress->broadAccess.value_or(false);
        m_inboxDraft = progress->inboxDraft;
        m_setup.approvedInboxPaths = FolderApproval::keepApprovable(progress->inboxes, QStringLiteral("inbox"));
        m_inboxOfferShown = progress->inboxOfferShown;
        const int days = progress->stashLifeDays;
        // The stored number is limited to the same three choices as in chooseStash().
        m_setup.stashLifeDays = days == 3 || days == 7 ? days : 30;
        m_resumeAccessSettings = progress->resumeSettings;
        m_history = progress->history;
        m_step = progress->step;
    } else {
        m_contentAccess = checkpoint->contentAccess;
        m_resumeAccessSettings = true;
        // A checkpoint without progress resumes at the first project, so the steps before it are
        // filled in to let Back work.
        m_history = {QStringLiteral("welcome"), QStringLiteral("profile"), QStringLiteral("contentAccess")};
        m_step = QStringLiteral("firstProject");
    }
    m_forward = true;
    Log::info(kFlowLog, QStringLiteral("resuming the first run at %1").arg(describe(m_step)));
    // The signals come after all fields are restored. Each one triggers a save, and an earlier one
    // would store a half-restored state.
    emit setupChanged();
    emit stepChanged();
}

void OnboardingFlow::complete()
{
    if (m_preview) {
        Log::info(QStringLiteral("OnboardingShellV2 PREVIEW"), QStringLiteral("complete() — persistence SKIPPED"));
        emit previewCompleted();
        return;
    }
    if (!m_settings)
        return;
    // Kept after the call because completed() asks this object.
    if (!m_completion)
        m_completion = std::make_unique<OnboardingCompletion>(*m_settings, defaults());
    m_resumeAccessSettings = false;
    m_completion->complete(m_setup);
}

void OnboardingFlow::checkPermissionsAndAdvance()
{
    // A probe is already running, so a second press on the shortcut step starts no other. Zero
    // stands for no probe, and ids are counted up before use, so the first is 1.
    if (m_probeId != 0)
        return;
    const quint64 id = ++m_nextProbeId;
    m_probeId = id;
    emit checkingPermissionsChanged();
    if (m_preview) {
        // A preview tests no folder and no device: it shows the permissions step when no inbox was
        // chosen and the end otherwise.
        finishPermissionsCheck(id, m_setup.approvedInboxPaths.isEmpty(), true);
        return;
    }
    const QStringList folders = expandedUnique(m_setup.approvedInboxPaths);
    using Verdict = std::pair<bool, bool>; // folders need attention, an input device exists
    // The worker gets copies of the list and the check, so it does not touch the flow's members.
    // An unset device check counts as no device.
    onWorker<Verdict>(this, [folders, device = m_inputDeviceCheck] { return Verdict{anyNeedsAttention(folders), device && device()}; },
                      [this, id](const Verdict &v) { finishPermissionsCheck(id, v.first, v.second); });
    // A folder on a slow or hanging drive can hold the worker up, so the timer bounds the wait.
    // Whichever ends first clears m_probeId, and the other is then ignored.
    m_deadline.start();
}

void OnboardingFlow::finishPermissionsCheck(quint64 id, bool foldersNeedAttention, bool inputDevice)
{
    if (id == 0 || id != m_probeId)
        return;
    // Clears the id and stops the timer before the jump, so this probe cannot finish twice.
    cancelPermissionsCheck();
    if (inputDevice != m_hasInputDevice) {
        m_hasInputDevice = inputDevice;
        emit otherChecksPassChanged();
    }
    // Any one problem is enough: with good folders but no input device the permissions step is
    // shown. In a preview only the first value counts.
    const bool attention = foldersNeedAttention || (!m_preview && (!m_otherChecksPass || !inputDevice));
    jumpTo(attention ? QStringLiteral("permissions") : QStringLiteral("done"));
}

// The worker itself is not interrupted; with m_probeId back at zero its answer no longer matches
// and is dropped. The signal is sent only if a probe was running, so a repeated call does nothing
// more.
void OnboardingFlow::cancelPermissionsCheck()
{
    m_deadline.stop();
    if (m_probeId == 0)
        return;
    m_probeId = 0;
    emit checkingPermissionsChanged();
}

} // namespace quimo::onboarding
