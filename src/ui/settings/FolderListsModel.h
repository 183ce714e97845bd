#pragma once

#include "FolderLook.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>


namespace quimo {

class InboxWatchStatus;
class ContextEstimator;
class SettingsManager;

// The approved folders and the inboxes of the settings, as rows: the stored
// path, the subfolder count, whether the folder is missing, unreadable or on
// a removable drive, and whether it may be removed (never the last of a
// list). The lists follow the settings at once; what the disk says is read on
// a worker and shown when it comes, the newest reading winning. The count is
// the context estimator's for the path as stored (its folder-tree walk, the
// one the service's context is built from), "… subfolders" until it has one.
class FolderListsModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the settings screen's model")
    Q_PROPERTY(QVariantList approvedRows READ approvedRows NOTIFY rowsChanged)
    Q_PROPERTY(QVariantList inboxRows READ inboxRows NOTIFY rowsChanged)
    Q_PROPERTY(bool canAddInbox READ canAddInbox NOTIFY rowsChanged)
    Q_PROPERTY(bool wholeComputer READ wholeComputer NOTIFY rowsChanged)
    // Why the last folder chosen here was not approved, else "".
    Q_PROPERTY(QString refusal READ refusal NOTIFY refusalChanged)
    // What of the stored approved folders could not be read as Quimo started,
    // else "".
    Q_PROPERTY(QString approvedUnread READ approvedUnread CONSTANT)

public:
    static constexpr int kInboxLimit = 3;

    // `estimator` may be null: no count is ever known then.
    FolderListsModel(SettingsManager &settings, const ContextEstimator *estimator, QObject *parent = nullptr);
    // An inbox row that is not watched says why (`notWatched`); null: none does.
    void setWatchStatus(InboxWatchStatus *status);

    // A stored folder the start-up refused follows the list as a row of its
    // own: state "refused", its `refusal` text, nothing to remove.
    QVariantList approvedRows() const;
    QVariantList inboxRows() const;
    bool canAddInbox() const;
    bool wholeComputer() const;
    QString refusal() const;
    QString approvedUnread() const;

    // Reads every folder again (when the tab comes on screen).
    Q_INVOKABLE void refresh();
    Q_INVOKABLE void addApprovedFolder();
    Q_INVOKABLE void removeApprovedFolder(int index);
    Q_INVOKABLE void addInbox();
    Q_INVOKABLE void removeInbox(int index);

    // Done when the newest reading has been shown (for tests).
    QCoro::Task<void> settled();

signals:
    void rowsChanged();
    void refusalChanged();

private:
    QVariantList rows(const QStringList &paths, const QStringList &refused, bool approved) const;
    // The estimator's count for the path exactly as stored; none before its first walk of it.
    std::optional<int> subfolderCount(const QString &storedPath) const;
    void followSettings();

    SettingsManager &m_settings;
    QPointer<InboxWatchStatus> m_watchStatus;
    const ContextEstimator *m_estimator;
    QStringList m_approved;
    QStringList m_inboxes;
    FolderLookReader m_looks;
};

} // namespace quimo
