#pragma once

#include "FileAccessError.h"

#include "core/Async.h"
#include "model/Instant.h"
#include "store/StashTrashPlan.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QUuid>

#include <expected>
#include <functional>
#include <memory>
#include <vector>

namespace quimo {

class DataStore;
class ModelContainer;

// The single path by which a stash item is trashed, purged, extended,
// reserved for a sort, reconciled or adopted. An actor: its claims and its
// data stores (one per container, kept for the process) are touched on its
// own strand only. Operations on one item exclude each other: while one
// holds the item, every other returns false at once. A move to the Trash is
// journalled in the data store first and checked against the file's
// recorded identity right before it happens, so a replaced file is never
// thrown away and a file is never trashed twice.
//
// Results: true when the item needs nothing more from the call (done, or
// nothing to do); false when the call could not do its work now.
class StashLifecycle
{
public:
    // Moves the item away and answers where it went.
    using Operation = std::function<QCoro::Task<std::expected<QString, FileAccessError>>(QString path)>;

    static StashLifecycle &shared();

    StashLifecycle();
    ~StashLifecycle();
    StashLifecycle(const StashLifecycle &) = delete;
    StashLifecycle &operator=(const StashLifecycle &) = delete;

    // Frees an item that reserveForSort handed to the caller.
    QCoro::Task<void> release(QUuid id, std::shared_ptr<ModelContainer> container);
    // Moves the item to the Trash and deletes its record. With `expiredOnly`,
    // only once its expiry has passed. `root` is the folder the item must lie
    // in (the stash folder).
    QCoro::Task<bool> trash(QUuid id, std::shared_ptr<ModelContainer> container, bool expiredOnly, QString root,
                            Operation operation = systemTrash);
    // Trashes every expired item; true only when each of them went.
    QCoro::Task<bool> purge(std::shared_ptr<ModelContainer> container);
    // Pushes the expiry back by `days` calendar days from the present expiry.
    QCoro::Task<bool> extend(QUuid id, qint64 days, std::shared_ptr<ModelContainer> container, QString root);
    // Claims the item for a sort; on true the claim stays until release().
    QCoro::Task<bool> reserveForSort(QUuid id, std::shared_ptr<ModelContainer> container);
    // Deletes records found without a file (the store keeps those it must).
    QCoro::Task<void> reconcile(std::vector<QUuid> ids, std::shared_ptr<ModelContainer> container);
    // Reconciles every record whose file is gone: the Stash's clean-up, run
    // at start and after History's Undo whether or not the Stash screen is
    // ever opened.
    QCoro::Task<void> cleanUp(std::shared_ptr<ModelContainer> container);
    // Settles the stashings an earlier run left between their records and
    // their move: kept where the file moved, deleted where it did not.
    QCoro::Task<void> settleInterrupted(std::shared_ptr<ModelContainer> container);
    // Creates records for files found in the stash folder without one.
    QCoro::Task<void> adopt(std::vector<UntrackedStashFile> files, std::shared_ptr<ModelContainer> container);

    // Moves the item to the freedesktop Trash through the access gate.
    static QCoro::Task<std::expected<QString, FileAccessError>> systemTrash(QString path);

    // Wall-clock time of the expiry tests here and in the data stores made
    // from now on. Set before the first operation.
    void setClockForTesting(std::function<Instant()> now);

private:
    struct State;

    Instant now() const;
    QCoro::Task<bool> claim(QUuid id, const ModelContainer *container);
    QCoro::Task<DataStore *> store(std::shared_ptr<ModelContainer> container);
    QCoro::Task<bool> retained(QUuid id, const ModelContainer *container);

    SerialExecutor m_executor;
    std::shared_ptr<State> m_state;
    std::function<Instant()> m_now;
};

} // namespace quimo
