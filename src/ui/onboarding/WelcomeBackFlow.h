#pragma once

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QVariant>
#include <QtQmlIntegration>

#include <functional>

namespace quimo {

class SettingsManager;
class UserDefaults;

namespace onboarding {

// The one-time welcome-back flow for a user whose setup predates it: asks the
// content-access and arrival-mode questions again, writing each answer when
// its step is left forward, and shows the last check only when an inbox
// folder needs attention (found by a probe started when the flow is shown).
class WelcomeBackFlow : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject *settings READ settingsObject WRITE setSettingsObject NOTIFY settingsChanged)
    Q_PROPERTY(bool previewMode READ previewMode WRITE setPreviewMode NOTIFY previewModeChanged)
    Q_PROPERTY(QString currentStep READ currentStep NOTIFY stepChanged)
    Q_PROPERTY(bool advancingForward READ advancingForward NOTIFY stepChanged)
    Q_PROPERTY(QVariant fileContentAccessEnabled READ fileContentAccessEnabled NOTIFY stepChanged)
    // The stored arrival mode when it is one a user can pick, else "".
    Q_PROPERTY(QString arrivalMode READ arrivalMode NOTIFY stepChanged)
    // The inbox folders in display form ("~/..."), each once.
    Q_PROPERTY(QStringList approvedInboxPaths READ approvedInboxPaths NOTIFY inboxesChanged)
    // Whether an inbox may be removed here: never the last one, so the flow
    // never ends with nothing watched.
    Q_PROPERTY(bool canRemoveInbox READ canRemoveInbox NOTIFY inboxesChanged)
    Q_PROPERTY(bool needsPermissions READ needsPermissions NOTIFY probeChanged)
    Q_PROPERTY(int progressTotal READ progressTotal NOTIFY probeChanged)
    Q_PROPERTY(QVariantMap folderAccess READ folderAccess NOTIFY folderAccessChanged)
    Q_PROPERTY(bool allowContinueAnyway READ allowContinueAnyway CONSTANT)
    Q_PROPERTY(int probeDeadlineMs READ probeDeadlineMs WRITE setProbeDeadlineMs NOTIFY probeDeadlineMsChanged)

public:
    explicit WelcomeBackFlow(QObject *parent = nullptr);

    static QStringList steps();
    // "~" for the home folder and paths inside it, after expanding "~".
    static QString displayForm(const QString &path);

    QObject *settingsObject() const;
    void setSettingsObject(QObject *settings);
    void setDefaults(UserDefaults *defaults) { m_defaults = defaults; }
    bool previewMode() const { return m_preview; }
    void setPreviewMode(bool preview);
    QString currentStep() const { return m_step; }
    bool advancingForward() const { return m_forward; }
    QVariant fileContentAccessEnabled() const;
    QString arrivalMode() const;
    QStringList approvedInboxPaths() const;
    bool canRemoveInbox() const { return approvedInboxPaths().size() > 1; }
    bool needsPermissions() const { return m_needsPermissions; }
    int progressTotal() const { return m_needsPermissions ? 5 : 4; }
    QVariantMap folderAccess() const { return m_folderAccess; }
    bool allowContinueAnyway() const { return true; }
    int probeDeadlineMs() const { return m_deadline.interval(); }
    void setProbeDeadlineMs(int ms);
    bool probeResolved() const { return m_probeResolved; }

    Q_INVOKABLE void advance(const QString &from);
    Q_INVOKABLE void back(const QString &from);
    Q_INVOKABLE void chooseContentAccess(bool allowed);
    Q_INVOKABLE void chooseArrivalMode(const QString &mode);
    Q_INVOKABLE void removeInbox(const QString &path);
    Q_INVOKABLE void testFolders(const QStringList &paths);
    Q_INVOKABLE void complete();
    // Starts the folder-health probe, once per flow.
    Q_INVOKABLE void evaluatePermissionsNeed();

signals:
    void settingsChanged();
    void previewModeChanged();
    void stepChanged();
    void inboxesChanged();
    void probeChanged();
    void folderAccessChanged();
    void probeDeadlineMsChanged();
    void previewCompleted();

private:
    using Commit = std::function<void()>;
    UserDefaults &defaults() const;
    void advanceWith(const QString &from, Commit commit);
    bool isCurrent(const QString &from, const char *call) const;
    QString nextStep(const QString &step) const;
    void finishProbe(bool needsAttention);
    void replayParkedAdvance();

    QPointer<SettingsManager> m_settings;
    UserDefaults *m_defaults = nullptr;
    bool m_preview = false;
    QString m_step;
    QStringList m_history;
    bool m_forward = true;
    bool m_didComplete = false;
    bool m_didEvaluate = false;
    bool m_probeResolved = false;
    bool m_needsPermissions = false;
    bool m_parked = false;
    Commit m_parkedCommit;
    QTimer m_deadline;
    quint64 m_testRevision = 0;
    QVariantMap m_folderAccess;
};

} // namespace onboarding
} // namespace quimo
