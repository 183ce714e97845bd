#pragma once

#include "StashListing.h"
#include "StashRecords.h"

#include "ui/design/StoredListModel.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QSet>
#include <QUuid>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace quimo {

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
    // The records read ahead of the screen, kept current while it is not
    // shown; none: the screen reads them itself when it opens.
    StashRecords *records = nullptr;
    // Called on the worker each time a screen that reads its own records
    // reads them from the store; a test holds one back here to let a newer
    // one overtake it.
    std::function<void()> readingOnWorker;
};

// The Stash screen's list: every stashed file in the chosen order, with its
// age and time left, and the item actions, which go through the stash
// lifecycle only. While it is shown it keeps the records and the folder in
// step: files found without a record are adopted, records whose file was
// sorted away are dropped, expired files go to the Trash. A record whose file
// left the folder some other way stays (the file may come back), but its
// file is not shown while it is missing. The records come
// from the services' StashRecords, read ahead: a list made while they hold a
// read shows it at once, and every newer read as it arrives.
class StashListModel : public StoredListModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(quimo::StashScreenServices *services READ services WRITE setServices NOTIFY servicesChanged)
    Q_PROPERTY(QString countLine READ countLine NOTIFY countChanged)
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

    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    StashScreenServices *services() const { return m_services; }
    void setServices(StashScreenServices *services);
    int count() const override { return int(m_rows.size()); }
    QString countLine() const;
    QString viewMode() const;
    void setViewMode(const QString &mode);
    bool needsAttention() const { return m_actionFailed || m_snapshot->openTrashRows > 0; }
    int lifeDays() const;
    void setLifeDays(int days);
    QString folderLabel() const;

    // The item actions, by row; each returns at once.
    void extend(int row, qint64 days);
    // Extends by the days typed into "Add days"; false (and nothing done)
    // when the text is no whole number of at least 1.
    Q_INVOKABLE bool extendBy(int row, const QString &daysText);
    Q_INVOKABLE void sortItem(int row);
    Q_INVOKABLE void trash(int row);
    Q_INVOKABLE void reveal(int row);
    Q_INVOKABLE void openFolder();
    // The row's file in the stash folder (empty for no row): what Space
    // previews.
    Q_INVOKABLE QString pathAt(int row) const;
    // The row of the file at `path` in the stash folder, -1 when none shows.
    Q_INVOKABLE int rowOfPath(const QString &path) const;
    // The file an arrow, Home or End chooses from `row` (-1: none chosen
    // yet, so any of them chooses the first) in a layout of `columns` files
    // a line: Left and Right the one before or after, Up and Down the one a
    // line above or below (the last file, from above a shorter last line),
    // Home and End the first and the last. It stays on `row` at an edge, and
    // for a key it does not take.
    Q_INVOKABLE int keyStep(int row, int key, int columns) const;

    // Reconciliation, each started here and finished on a worker.
    Q_INVOKABLE void syncDiskToDatabase();
    Q_INVOKABLE void purgeExpired();
    Q_INVOKABLE void cleanRemovedFromDisk();
    // A screen kept while its tab was away is shown again: it reconciles as
    // one made now would, and a failure it told of before is forgotten.
    Q_INVOKABLE void appear();

signals:
    void servicesChanged();
    void viewModeChanged();
    void needsAttentionChanged();
    void lifeDaysChanged();
    // An action or a reconciliation step ended (for tests).
    void actionFinished(const QString &action, bool ok);

private:
    using Entry = StashRecords::Entry;
    using Snapshot = StashRecords::Snapshot;
    // Shows the records' last read, and brings the folder and the records
    // in step with it.
    void showRecords();
    void apply(std::shared_ptr<const Snapshot> snapshot);
    // Looks on a worker which records' files are missing, shows the list
    // without them and, with `reconcile`, drops the records a sort took away.
    void checkDisk(bool reconcile);
    // The records follow the store and the order themselves.
    void reread() override;
    void storeSaved() override {}
    void reorder() override {}
    void actionFailed();
    const Entry *entryAt(int row) const;
    QUuid idAt(int row) const;
    static QCoro::Task<void> runAction(QPointer<StashListModel> self, QString action, QCoro::Task<bool> work);
    static QCoro::Task<void> runSync(QPointer<StashListModel> self, quint64 generation, QString folder,
                                     std::shared_ptr<const Snapshot> records, int lifeDays,
                                     std::shared_ptr<ModelContainer> container);
    static QCoro::Task<void> runSort(QPointer<StashListModel> self, QUuid id, QString path, QString filename,
                                     QString extension, std::shared_ptr<ModelContainer> container, QPointer<StashScreenServices> services);

    QPointer<StashScreenServices> m_services;
    QPointer<StashRecords> m_records;
    // The records of services that hand in none.
    std::unique_ptr<StashRecords> m_ownRecords;
    std::shared_ptr<const Snapshot> m_snapshot = std::make_shared<const Snapshot>();
    // The records whose file was missing at the last look, and the
    // snapshot's order without them: the rows shown.
    QSet<QUuid> m_missing;
    std::vector<int> m_rows;
    bool m_actionFailed = false;
    // A later scan supersedes an earlier one still on its worker.
    quint64 m_syncGeneration = 0;
    quint64 m_cleanGeneration = 0;
    quint64 m_lookGeneration = 0;
};

} // namespace quimo
