#pragma once

#include <QAbstractListModel>
#include <QCoro/QCoroTask>
#include <QPointer>
#include <QUuid>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <vector>

namespace quimo {

class LiveQuery;
class ModelContainer;
class StashDoor;

// What the application hands the Stash screen.
class StashScreenServices : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("handed in by the application")

public:
    explicit StashScreenServices(QObject *parent = nullptr) : QObject(parent) {}

    std::shared_ptr<ModelContainer> container;
    StashDoor *stashDoor = nullptr;
    std::function<int()> stashLifeDays;
    std::function<void(int)> setStashLifeDays;
};

// The Stash screen's list: every stashed file in the chosen order, with its
// age and time left, and the item actions, which go through the stash
// lifecycle only. While it is shown it keeps the records and the folder in
// step: files found without a record are adopted, records whose file was
// sorted away are dropped, expired files go to the Trash.
class StashListModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(quimo::StashScreenServices *services READ services WRITE setServices NOTIFY servicesChanged)
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    Q_PROPERTY(QString countLine READ countLine NOTIFY countChanged)
    Q_PROPERTY(QString sortKey READ sortKey WRITE setSortKey NOTIFY sortKeyChanged)
    Q_PROPERTY(QString sortIcon READ sortIcon NOTIFY sortKeyChanged)
    Q_PROPERTY(QString sortHelp READ sortHelp NOTIFY sortKeyChanged)
    Q_PROPERTY(QStringList sortKeys READ sortKeys CONSTANT)
    Q_PROPERTY(QString viewMode READ viewMode WRITE setViewMode NOTIFY viewModeChanged)
    Q_PROPERTY(bool needsAttention READ needsAttention NOTIFY needsAttentionChanged)
    Q_PROPERTY(int lifeDays READ lifeDays WRITE setLifeDays NOTIFY lifeDaysChanged)
    Q_PROPERTY(QString folderLabel READ folderLabel CONSTANT)

public:
    enum Role {
        EntryIdRole = Qt::UserRole + 1,
        FilenameRole,
        FileExtensionRole,
        SizeTextRole,
        StashPathRole,
        SourceDomainRole,
        StashedAgoRole,
        ExpiryLabelRole,
        ExpiryColorRole,
    };

    explicit StashListModel(QObject *parent = nullptr);
    ~StashListModel() override;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    StashScreenServices *services() const { return m_services; }
    void setServices(StashScreenServices *services);
    int count() const { return int(m_order.size()); }
    QString countLine() const;
    QString sortKey() const;
    void setSortKey(const QString &raw);
    QString sortIcon() const;
    QString sortHelp() const;
    QStringList sortKeys() const;
    Q_INVOKABLE QString sortTitle(const QString &raw) const;
    QString viewMode() const;
    void setViewMode(const QString &mode);
    bool needsAttention() const { return m_actionFailed || m_openTrashRows > 0; }
    int lifeDays() const;
    void setLifeDays(int days);
    QString folderLabel() const;

    // The item actions, by row; each returns at once.
    Q_INVOKABLE void extend(int row, int days);
    Q_INVOKABLE void sortItem(int row);
    Q_INVOKABLE void trash(int row);
    Q_INVOKABLE void reveal(int row);
    Q_INVOKABLE void openFolder();
    // The row's file in the stash folder (empty for no row): what Space
    // previews.
    Q_INVOKABLE QString pathAt(int row) const;

    // Reconciliation, each started here and finished on a worker.
    Q_INVOKABLE void syncDiskToDatabase();
    Q_INVOKABLE void purgeExpired();
    Q_INVOKABLE void cleanRemovedFromDisk();

signals:
    void servicesChanged();
    void countChanged();
    void sortKeyChanged();
    void viewModeChanged();
    void needsAttentionChanged();
    void lifeDaysChanged();
    // An action or a reconciliation step ended (for tests).
    void actionFinished(const QString &action, bool ok);

private:
    void rebuild();
    void actionFailed();
    QUuid idAt(int row) const;
    static QCoro::Task<void> runAction(QPointer<StashListModel> self, QString action, QCoro::Task<bool> work);
    static QCoro::Task<void> runSync(QPointer<StashListModel> self, quint64 generation, QString folder, QSet<QString> tracked,
                                     int lifeDays, std::shared_ptr<ModelContainer> container);
    static QCoro::Task<void> runSort(QPointer<StashListModel> self, QUuid id, QString path, QString filename,
                                     QString extension, std::shared_ptr<ModelContainer> container, QPointer<StashScreenServices> services);

    QPointer<StashScreenServices> m_services;
    std::unique_ptr<LiveQuery> m_entries;
    std::unique_ptr<LiveQuery> m_pendingTrash;
    std::vector<int> m_order;
    bool m_actionFailed = false;
    int m_openTrashRows = 0;
    // A later scan supersedes an earlier one still on its worker.
    quint64 m_syncGeneration = 0;
    quint64 m_cleanGeneration = 0;
};

} // namespace quimo
