#pragma once

#include "StashListing.h"

#include "model/PersistentIdentifier.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace quimo {

class ModelContainer;

// The Stash screen's records, read ahead of it: every stash record in the
// order chosen in the settings, and the history's open trash records that ask
// for attention. The application keeps one for as long as it runs, so that
// the screen opens on its files at once instead of waiting for a read; a
// screen handed none makes its own. It reads on a worker when first asked,
// after every save of stash or history records into its store (once per turn
// of the event loop, and only what the save can have changed: a history save
// leaves the stash records as they were) and when the order changes. Each read
// carries a generation; one that a newer read overtook is dropped when it
// arrives.
class StashRecords : public QObject
{
    Q_OBJECT

public:
    // A stashed file as read from its record: what a row shows and what its
    // actions need.
    struct Entry {
        QUuid id;
        QString filename;
        QString fileExtension;
        qint64 fileSize = 0;
        QString stashPath;
        std::optional<QString> sourceDomain;
        Instant stashedAt;
        Instant expiresAt;
    };
    // One read: the records, their order, and the open trash records.
    struct Snapshot {
        std::vector<Entry> entries;
        std::vector<int> order;
        int openTrashRows = 0;
    };

    // Nothing is read before start() or refresh().
    explicit StashRecords(std::shared_ptr<ModelContainer> container, QObject *parent = nullptr);
    ~StashRecords() override;

    const std::shared_ptr<ModelContainer> &container() const { return m_container; }
    // The last read, none before the first arrived. A read that failed holds
    // no records (rather than a list said to be in order).
    std::shared_ptr<const Snapshot> current() const { return m_current; }
    // Reads, unless a read was made or is on its way, and follows the store
    // from here on.
    void start();

    // Where the order is kept in the settings, the order when none is kept,
    // and the order a read gives.
    static constexpr char kSortSetting[] = "quimo.stash.sortKey";
    static constexpr char kSortFallback[] = "expiring";
    static StashListing::SortKey storedSortKey();

    // Called on the worker each time the stash records are read; a test
    // holds one back here to let a newer one overtake it.
    std::function<void()> readingOnWorker;

signals:
    // A newer read arrived: current() holds it.
    void updated();

private:
    enum Part { records = 1, openTrash = 2 };
    void onDidSave(const QStringList &entities, const QList<quimo::PersistentIdentifier> &ids);
    // Reads the parts asked for so far once the event loop turns.
    void schedule(int parts);
    void read();
    static QCoro::Task<void> run(QPointer<StashRecords> self, quint64 generation, int parts, std::shared_ptr<ModelContainer> container,
                                 std::shared_ptr<const Snapshot> previous, StashListing::SortKey key, std::function<void()> hook);
    // The records in order; none when the store cannot be read.
    static std::optional<Snapshot> readRecords(const ModelContainer &container, StashListing::SortKey key);
    // The history's open trash records; none when the store cannot be read.
    static std::optional<int> countOpenTrash(const ModelContainer &container);

    std::shared_ptr<ModelContainer> m_container;
    QString m_storeIdentifier;
    std::shared_ptr<const Snapshot> m_current;
    quint64 m_generation = 0;
    // What the next read reads: what was asked for since the last read
    // began, and what a read that failed could not bring.
    int m_dirty = 0;
    // The parts the read on its way is to bring: a read overtaken by a newer
    // one is dropped, so the newer one reads these too.
    int m_reading = 0;
    bool m_scheduled = false;
    bool m_started = false;
};

} // namespace quimo
