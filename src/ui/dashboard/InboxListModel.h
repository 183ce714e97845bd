#pragma once

#include "DashboardServices.h"

#include "InboxScan.h"

#include <QAbstractListModel>
#include <QPointer>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

#include <vector>

namespace quimo {


// The inbox card's list: what still lies in the inbox folders, newest first,
// at most 20. Listed on a worker when the card is made, when it shows, when
// the application comes to the front, when an inbox watcher sees an entry
// come, settle or go, and when files were moved ("QuimoFileChange"); each
// listing carries a generation, and one that a newer listing overtook is
// dropped when it arrives. Nothing polls.
class InboxListModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(quimo::DashboardServices *services READ services WRITE setServices NOTIFY servicesChanged)
    // The inbox folders as stored ("~" stays "~"), for the card's header.
    Q_PROPERTY(QStringList folders READ folders NOTIFY foldersChanged)
    // Each folder as the header shows it: as stored, and for one that is not
    // watched, why ("~/Downloads — not watched: the folder is missing"); an
    // inbox dropped at start as no personal folder follows the list.
    Q_PROPERTY(QStringList folderLines READ folderLines NOTIFY foldersChanged)
    // "Watching" while every inbox is watched, else "Not watching".
    Q_PROPERTY(QString watchLine READ watchLine NOTIFY foldersChanged)
    Q_PROPERTY(bool allWatched READ allWatched NOTIFY foldersChanged)
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    // False until the first listing arrives.
    Q_PROPERTY(bool ready READ ready NOTIFY readyChanged)
    // One of six lines, drawn when the card is made, for an empty inbox.
    Q_PROPERTY(QString emptyLine READ emptyLine CONSTANT)
    // Why the last action pressed on a row could not be done; empty when the
    // last one could.
    Q_PROPERTY(QString notice READ notice NOTIFY noticeChanged)

public:
    enum Role { PathRole = Qt::UserRole + 1, NameRole, ExtensionRole };

    explicit InboxListModel(QObject *parent = nullptr);
    ~InboxListModel() override;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    DashboardServices *services() const { return m_services; }
    void setServices(DashboardServices *services);
    QStringList folders() const;
    QStringList folderLines() const;
    QString watchLine() const;
    bool allWatched() const;
    int count() const { return int(m_files.size()); }
    bool ready() const { return m_ready; }
    QString emptyLine() const;
    QString notice() const { return m_notice; }

    // Lists the folders again.
    Q_INVOKABLE void refresh();
    // "Ask Quimo": the file goes to the arrival flow as the user's request;
    // its row stays until a listing no longer finds it.
    Q_INVOKABLE void sortFile(int row);
    // "Stash": the engine stashes the file; its row goes at once.
    Q_INVOKABLE void stashFile(int row);
    // "Move to Trash": a copy into the vault, the file into the Trash, a
    // history row; the row goes when that succeeded. Finishes later.
    Q_INVOKABLE void trashFile(int row);
    // "View in your file manager": the first inbox folder.
    Q_INVOKABLE void openInboxFolder();

signals:
    void servicesChanged();
    void foldersChanged();
    void countChanged();
    void readyChanged();
    void noticeChanged();
    // A trash ended: the file's path, and where it went (empty: it did not).
    void trashFinished(const QString &path, const QString &trashedPath);

private:
    enum class Action { sort, stash, trash };
    bool actionable(int row, Action action);
    void setNotice(const QString &notice);
    static QCoro::Task<void> runScan(QPointer<InboxListModel> self, quint64 generation, QStringList paths,
                                     std::function<void(const QStringList &)> scanning);
    static QCoro::Task<void> runTrash(QPointer<InboxListModel> self, QPointer<DashboardServices> services, QString path);
    void scan(const QStringList &paths);
    void apply(std::vector<InboxScan::InboxFile> files);
    void removePath(const QString &path);
    QStringList currentPaths() const;

    QPointer<DashboardServices> m_services;
    std::vector<InboxScan::InboxFile> m_files;
    quint64 m_generation = 0;
    bool m_ready = false;
    int m_quipIndex = 0;
    QString m_notice;
};

} // namespace quimo
