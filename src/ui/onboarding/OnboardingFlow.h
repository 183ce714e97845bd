#pragma once

#include "files/OnboardingAccessCheckpoint.h"
#include "files/OnboardingSetup.h"
#include "ui/design/AccessExclusions.h"
#include "ui/design/HotkeySettings.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QVariant>
#include <QtQmlIntegration>

#include <functional>
#include <memory>
#include <optional>

namespace quimo {

class SettingsManager;
class UserDefaults;

namespace onboarding {

// The first-run flow: one step at a time, a history for going back, and every
// choice held as a pending setup until the last screen completes it. Step
// views report through the calls below; a call made by a step that is no
// longer on screen is ignored (two quick clicks advance once).
class OnboardingFlow : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject *settings READ settingsObject WRITE setSettingsObject NOTIFY settingsChanged)
    Q_PROPERTY(bool previewMode READ previewMode WRITE setPreviewMode NOTIFY previewModeChanged)
    // The shortcut recorder, over the same settings in the lesson's style; a
    // preview's keeps what it records to itself. None without settings.
    Q_PROPERTY(quimo::HotkeySettings *hotkey READ hotkey NOTIFY hotkeyChanged)
    // The application's global shortcut, which the shortcut step claims while
    // it shows (none where the flow runs without one, as in tests).
    Q_PROPERTY(QObject *hotkeyManager READ hotkeyManager WRITE setHotkeyManager NOTIFY hotkeyChanged)
    // The places the first run keeps out of reach, edited in its pending
    // setup (written with the rest on completion); in preview a sample only.
    Q_PROPERTY(quimo::AccessExclusions *exclusions READ exclusions CONSTANT)
    Q_PROPERTY(QString currentStep READ currentStep NOTIFY stepChanged)
    // How many steps the dots and "STEP N OF M" count: the last check counts
    // once the flow has shown it.
    Q_PROPERTY(int progressTotal READ progressTotal NOTIFY stepChanged)
    Q_PROPERTY(bool advancingForward READ advancingForward NOTIFY stepChanged)
    Q_PROPERTY(QStringList history READ history NOTIFY stepChanged)
    Q_PROPERTY(QString userName READ userName NOTIFY setupChanged)
    Q_PROPERTY(QString aboutText READ aboutText NOTIFY setupChanged)
    // Null until the content-access step reports, then a Boolean.
    Q_PROPERTY(QVariant fileContentAccessEnabled READ fileContentAccessEnabled NOTIFY setupChanged)
    Q_PROPERTY(QStringList approvedFolderPaths READ approvedFolderPaths NOTIFY setupChanged)
    // Set when a folder the person chose was refused; it stays for the rest
    // of the run, whatever is chosen or removed later.
    Q_PROPERTY(QString selectionError READ selectionError NOTIFY selectionErrorChanged)
    Q_PROPERTY(bool macAndDrivesAccess READ macAndDrivesAccess NOTIFY setupChanged)
    Q_PROPERTY(bool accessChoiceMade READ accessChoiceMade NOTIFY setupChanged)
    // Null until the inbox step first reports a selection.
    Q_PROPERTY(QVariant inboxDraft READ inboxDraft NOTIFY setupChanged)
    Q_PROPERTY(QStringList approvedInboxPaths READ approvedInboxPaths NOTIFY setupChanged)
    // Each kept inbox that is stored in another form than the person chose
    // (the folder a link leads to), mapped to the person's spelling
    // ("~/Downloads"): the last check names it as the inbox step did.
    Q_PROPERTY(QVariantMap inboxSpellings READ inboxSpellings NOTIFY setupChanged)
    // The inbox step's gate. Per inbox of the selection: "checking" while its
    // test runs, "approved" when Quimo can read it inside the approved places,
    // "notApproved" otherwise. Continue passes only with every one approved.
    Q_PROPERTY(QVariantMap inboxStatus READ inboxStatus NOTIFY inboxGateChanged)
    Q_PROPERTY(bool inboxChecking READ inboxChecking NOTIFY inboxGateChanged)
    // The one notice under the inbox list; "" when none.
    Q_PROPERTY(QString inboxMessage READ inboxMessage NOTIFY inboxGateChanged)
    // Counts refused Continue presses: each one shakes the list.
    Q_PROPERTY(int inboxRefusals READ inboxRefusals NOTIFY inboxGateChanged)
    // The drives connected now, which access to the whole computer takes in
    // too: each {path, name, access} ("granted", "denied" or "missing").
    Q_PROPERTY(QVariantList connectedDrives READ connectedDrives NOTIFY connectedDrivesChanged)
    // The inbox step has offered, once in this run, to approve the inboxes
    // no approved folder covers.
    Q_PROPERTY(bool inboxPermissionOfferShown READ inboxPermissionOfferShown NOTIFY setupChanged)
    Q_PROPERTY(int stashLifeDays READ stashLifeDays NOTIFY setupChanged)
    Q_PROPERTY(bool resumeAccessSettings READ resumeAccessSettings NOTIFY setupChanged)
    Q_PROPERTY(bool checkingPermissions READ checkingPermissions NOTIFY checkingPermissionsChanged)
    // Per folder of the last test: "granted", "denied" or
    // "missing"; a folder still being tested is absent.
    Q_PROPERTY(QVariantMap folderAccess READ folderAccess NOTIFY folderAccessChanged)
    // Tested folders on another disk than the approved folders (or the home
    // folder, with the whole computer): folder -> the note that files in it
    // can be sorted only into folders on the same disk.
    Q_PROPERTY(QVariantMap diskNotes READ diskNotes NOTIFY folderAccessChanged)
    // The file-manager integration is in order (the shortcut step fills it in
    // from the integration's state); while it is false the last check is shown.
    Q_PROPERTY(bool otherChecksPass READ otherChecksPass WRITE setOtherChecksPass NOTIFY otherChecksPassChanged)
    // A microphone for voice was found by the last probe. None shows the last
    // check, which explains it; it is not a refusal.
    Q_PROPERTY(bool hasInputDevice READ hasInputDevice NOTIFY otherChecksPassChanged)
    // The last check lets the first run on only with every inbox readable.
    Q_PROPERTY(bool allowContinueAnyway READ allowContinueAnyway CONSTANT)
    // How long the permissions probe may take before the last check is shown.
    Q_PROPERTY(int probeDeadlineMs READ probeDeadlineMs WRITE setProbeDeadlineMs NOTIFY probeDeadlineMsChanged)
    // Where this start set aside a settings file it could not read, as the
    // person knows the place ("~/.config/Quimo/defaults.json.corrupt-…");
    // empty when none was. The first screen says so: that is why the person
    // is asked again what they told Quimo before.
    Q_PROPERTY(QString settingsSetAside READ settingsSetAside NOTIFY settingsChanged)

public:
    explicit OnboardingFlow(QObject *parent = nullptr);
    ~OnboardingFlow() override;

    // The step after a step, or "" after the last. `needsAttention` matters
    // only after the shortcut step.
    static QString nextStep(const QString &step, bool needsAttention);
    static QStringList steps();

    QObject *settingsObject() const;
    void setSettingsObject(QObject *settings);
    // For tests: the defaults the flow writes its own keys to (the standard
    // ones otherwise).
    void setDefaults(UserDefaults *defaults) { m_defaults = defaults; }
    bool previewMode() const { return m_preview; }
    void setPreviewMode(bool preview);
    HotkeySettings *hotkey() const { return m_hotkey.get(); }
    QObject *hotkeyManager() const { return m_hotkeyManager.data(); }
    void setHotkeyManager(QObject *manager);
    AccessExclusions *exclusions() { return &m_exclusions; }
    QString currentStep() const { return m_step; }
    bool advancingForward() const { return m_forward; }
    QStringList history() const { return m_history; }
    QString settingsSetAside() const;
    QString userName() const { return m_setup.userName; }
    QString aboutText() const { return m_setup.aboutText; }
    QVariant fileContentAccessEnabled() const;
    QStringList approvedFolderPaths() const { return m_setup.approvedFolderPaths; }
    QString selectionError() const { return m_selectionError; }
    bool macAndDrivesAccess() const { return m_setup.macAndDrivesAccess; }
    bool accessChoiceMade() const { return m_accessChoiceMade; }
    QVariant inboxDraft() const;
    QStringList approvedInboxPaths() const { return m_setup.approvedInboxPaths; }
    QVariantMap inboxSpellings() const { return m_inboxSpellings; }
    int stashLifeDays() const { return m_setup.stashLifeDays; }
    bool resumeAccessSettings() const { return m_resumeAccessSettings; }
    bool checkingPermissions() const { return m_probeId != 0; }
    QVariantMap folderAccess() const { return m_folderAccess; }
    QVariantMap diskNotes() const { return m_diskNotes; }
    bool otherChecksPass() const { return m_otherChecksPass; }
    bool allowContinueAnyway() const { return false; }
    bool hasInputDevice() const { return m_hasInputDevice; }
    // Whether an input device exists; asked on a worker (it may load the audio
    // libraries). The system's default device unless replaced, as tests do.
    void setInputDeviceCheck(std::function<bool()> check) { m_inputDeviceCheck = std::move(check); }
    void setOtherChecksPass(bool pass);
    int probeDeadlineMs() const { return m_deadline.interval(); }
    void setProbeDeadlineMs(int ms);
    bool completed() const;
    int progressTotal() const;
    // A step's place in the flow, counted from 1; the end of setup is the
    // last place whether or not the last check came before it.
    Q_INVOKABLE int progressPosition(const QString &step) const;

    Q_INVOKABLE void advance(const QString &from);
    Q_INVOKABLE void back(const QString &from);
    // Step reports.
    Q_INVOKABLE void submitProfile(const QString &name, const QString &about);
    Q_INVOKABLE void chooseContentAccess(bool allowed);
    Q_INVOKABLE void chooseFolderAccess(bool broad, const QStringList &folders);
    // Approves a folder the user picked: when the approval test passes, saves
    // its reference and adds the folder it resolves to to the approved
    // folders once, and gives that folder's stored form ("~/..."); when it
    // fails, records nothing, sets `selectionError` and gives "".
    Q_INVOKABLE QString approveFolder(const QString &path);
    Q_INVOKABLE void removeApprovedFolder(const QString &path);
    // Approves a folder for the inbox `inbox`, remembering an approval that is new.
    QString approveForInbox(const QString &path, const QString &inbox);
    // Shows the desktop's folder chooser, then approves the chosen folder.
    // "inbox" adds it to the inbox selection too.
    Q_INVOKABLE void pickFolder(const QString &purpose);
    // The inbox step's selection: kept for a later visit and tested.
    Q_INVOKABLE void selectInboxes(const QStringList &paths);
    // Tests the folders on a worker into `folderAccess`; the result of an
    // earlier test still running is dropped.
    Q_INVOKABLE void testFolders(const QStringList &paths);
    // Confirms the inboxes; one that no approved folder covers is approved.
    Q_INVOKABLE void confirmInboxes(const QStringList &paths);
    // The inboxes of `paths` that no approved folder covers, in order; none
    // when the whole computer is approved.
    Q_INVOKABLE QStringList unapprovedInboxes(const QStringList &paths) const;
    // Looks for the connected drives and tests each on a worker; a newer
    // look drops the result of an earlier one still running.
    Q_INVOKABLE void findConnectedDrives();
    QVariantList connectedDrives() const { return m_drives; }
    // Whether the inbox step should offer approval now: some readable inbox
    // is not approved and the offer was not made in this run. Marks it made.
    Q_INVOKABLE bool takeInboxPermissionOffer(const QStringList &paths);
    bool inboxPermissionOfferShown() const { return m_inboxOfferShown; }
    Q_INVOKABLE void chooseStash(int days);
    Q_INVOKABLE void removeInbox(const QString &path);
    // The access checkpoint kept while the user is away setting up access.
    Q_INVOKABLE void saveCheckpoint(const QStringList &folders);
    Q_INVOKABLE void dropCheckpoint();
    Q_INVOKABLE void complete();
    // Picks an interrupted setup up again, once per flow.
    Q_INVOKABLE void hydrateResume();
    QVariantMap inboxStatus() const;
    bool inboxChecking() const { return m_inboxChecking; }
    QString inboxMessage() const { return m_inboxMessage; }
    int inboxRefusals() const { return m_inboxRefusals; }
    // Continue on the inbox step: moves on when every inbox is approved;
    // otherwise says why in `inboxMessage`, counts a refusal and gives false.
    Q_INVOKABLE bool attemptInboxContinue(const QStringList &paths);
    // "Not approved" on an inbox row: a folder Quimo can read is approved
    // (and tested again); one it cannot read or find is explained.
    Q_INVOKABLE void allowInbox(const QString &path);
    QString unusableInboxMessage(const QString &path) const;
    QString unreadableInboxMessage(const QString &path) const;
    QString inboxHint(const QVariantMap &status) const;
    static inline const QString kApprovalHint =
        QStringLiteral("Click \u201CNot approved\u201D to allow access, or remove the folder with \u00D7.");
    // The default inbox selection of a first visit: Desktop and Downloads.
    Q_INVOKABLE QStringList defaultInboxes() const;

signals:
    void settingsChanged();
    void previewModeChanged();
    void hotkeyChanged();
    void stepChanged();
    void setupChanged();
    void checkingPermissionsChanged();
    void folderAccessChanged();
    void otherChecksPassChanged();
    void probeDeadlineMsChanged();
    void previewCompleted();
    void connectedDrivesChanged();
    void selectionErrorChanged();
    void inboxGateChanged();

private:
    UserDefaults &defaults() const;
    // False, with the stale call logged, when `from` is no longer on screen:
    // what a step that has gone reports changes nothing.
    bool isCurrent(const QString &from, const char *call) const;
    // The approval test without recording anything: the folder's stored
    // form, or "" with the refusal shown.
    QString approvedForm(const QString &path);
    void showRefusal(const QString &refusal);
    void moveTo(const QString &step, bool forward);
    void jumpTo(const QString &step);
    void checkPermissionsAndAdvance();
    void finishPermissionsCheck(quint64 id, bool foldersNeedAttention, bool inputDevice);
    void cancelPermissionsCheck();
    // The checkpoint of the flow as it stands, with `folders` as its folders.
    OnboardingAccessCheckpoint checkpointOf(const QStringList &folders) const;
    void saveProgress();

    QPointer<SettingsManager> m_settings;
    UserDefaults *m_defaults = nullptr;
    std::unique_ptr<OnboardingCompletion> m_completion;
    std::unique_ptr<HotkeySettings> m_hotkey;
    QPointer<QObject> m_hotkeyManager;
    bool m_preview = false;
    QString m_step;
    QStringList m_history;
    bool m_forward = true;
    bool m_hydrated = false;
    bool m_resumeAccessSettings = false;
    OnboardingSetup m_setup;
    AccessExclusions m_exclusions;
    QString m_selectionError;
    std::optional<bool> m_contentAccess;
    bool m_accessChoiceMade = false;
    bool m_inboxOfferShown = false;
    // The approvals the inbox step itself added, by the inbox they were for:
    // removing that inbox takes its approval back, never one given apart.
    QHash<QString, QString> m_inboxApprovals;
    QVariantMap m_inboxSpellings;
    QVariantList m_drives;
    quint64 m_drivesRevision = 0;
    std::optional<QStringList> m_inboxDraft;
    bool m_otherChecksPass = false;
    bool m_hasInputDevice = false;
    std::function<bool()> m_inputDeviceCheck;
    quint64 m_probeId = 0;
    quint64 m_nextProbeId = 0;
    QTimer m_deadline;
    quint64 m_testRevision = 0;
    QVariantMap m_folderAccess;
    QVariantMap m_diskNotes;
    bool m_inboxChecking = false;
    QString m_inboxMessage;
    int m_inboxRefusals = 0;
    void setInboxMessage(const QString &message);
    // A finished test of the selection: the notice follows what it found.
    void inboxTestFinished();
};

} // namespace onboarding
} // namespace quimo
