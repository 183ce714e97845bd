/*
 * Carries stashed items through trashing, extending, sorting and clean-up. Operations that act on
 * given ids first claim them in a busy set that is touched only by jobs on one executor, so a
 * second operation on a claimed id is turned away or skips it. Each container gets one data store,
 * created on first use. File checks run on a worker and row changes go through the data store.
 * Trashing records its plan before the file moves, so a later attempt can pick up a pending one.
 */
#include "StashLifecycle.h"

#include "FileAccessPolicy.h"
#include "StashManager.h"

#include "core/Log.h"
#include "model/ModelContainer.h"
#include "model/ModelContext.h"
#include "model/StashEntry.h"
#include "store/DataStore.h"

#include <QFile>
#include <QSet>

#include <sys/stat.h>

#include <map>

namespace quimo {

// Touched on the strand only.
struct StashLifecycle::State {
    // Both maps are keyed by container address, so equal ids in two containers do not block each
    // other. The unique_ptr keeps a store's address fixed while the map grows, which store()
    // relies on when it hands out raw pointers.
    std::map<const ModelContainer *, std::unique_ptr<DataStore>> stores;
    std::map<const ModelContainer *, QSet<QUuid>> busy;
};

StashLifecycle &StashLifecycle::shared()
{
    // Lives as long as the process; never destroyed, so no exit-time wait on
    // its data stores.
    static StashLifecycle *instance = new StashLifecycle;
    return *instance;
}

StashLifecycle::StashLifecycle() : m_state(std::make_shared<State>()) {}

// Jobs still queued on the strand hold the state, and with it the data stores.
StashLifecycle::~StashLifecycle() = default;

// A data store is given this clock only when it is created, so set it before the first operation
// on a container.
void StashLifecycle::setClockForTesting(std::function<Instant()> now)
{
    m_now = std::move(now);
}

Instant StashLifecycle::now() const
{
    return m_now ? m_now() : Instant::now();
}

// False means another operation holds the id, and the caller must then not release it. After true,
// the caller has to end the claim on every path, or the id stays blocked for this container.
QCoro::Task<bool> StashLifecycle::claim(QUuid id, const ModelContainer *container)
{
    auto task = m_executor.run([state = m_state, id, container] {
        QSet<QUuid> &ids = state->busy[container];
        if (ids.contains(id))
            return false;
        ids.insert(id);
        return true;
    });
    co_return co_await task;
}

QCoro::Task<void> StashLifecycle::release(QUuid id, std::shared_ptr<ModelContainer> container)
{
    auto task = m_executor.run([state = m_state, id, key = container.get()] {
        // Looks the container up with find() so that releasing an unknown one adds no empty set.
        // Releasing an id that is not held does nothing.
        if (auto it = state->busy.find(key); it != state->busy.end())
            it->second.remove(id);
    });
    co_await task;
}

QCoro::Task<DataStore *> StashLifecycle::store(std::shared_ptr<ModelContainer> container)
{
    auto task = m_executor.run([state = m_state, container]() -> std::pair<DataStore *, bool> {
        auto &slot = state->stores[container.get()];
        if (slot)
            return {slot.get(), false};
        slot = std::make_unique<DataStore>(container);
        return {slot.get(), true};
    });
    const auto [store, created] = co_await task;
    if (created && m_now)
        co_await store->setClockForTesting(m_now);
    co_return store;
}

// The common failure exit of trash(): it logs, frees the claim and yields false, so the caller can
// return its result directly. The row is not touched here, so a plan already pending can be used
// by the next attempt.
QCoro::Task<bool> StashLifecycle::retained(QUuid id, const ModelContainer *container)
{
    Log::warning(QString(), QStringLiteral("Stash Trash retained for retry or review (%1)").arg(id.toString(QUuid::WithoutBraces).toUpper()));
    auto task = m_executor.run([state = m_state, id, container] {
        if (auto it = state->busy.find(container); it != state->busy.end())
            it->second.remove(id);
    });
    co_await task;
    co_return false;
}

QCoro::Task<std::expected<QString, FileAccessError>> StashLifecycle::systemTrash(QString path)
{
    auto task = runOnWorker([path]() -> std::expected<QString, FileAccessError> {
        QString resulting;
        if (auto trashed = FileAccessPolicy::trashItem(path, &resulting); !trashed)
            return std::unexpected(trashed.error());
        // A move that reports no new location is treated as a failure, so a success here carries a
        // path that is not empty.
        if (resulting.isEmpty())
            return std::unexpected(FileAccessError{FileAccessError::Kind::FileSystem, EIO, QStringLiteral("move to Trash: no resulting location")});
        return resulting;
    });
    co_return co_await task;
}

// True means there is nothing left to do, which includes a row that is gone or not yet expired.
// False means the id was busy or a step failed.
QCoro::Task<bool> StashLifecycle::trash(QUuid id, std::shared_ptr<ModelContainer> container, bool expiredOnly, QString root,
                                        Operation operation)
{
    const ModelContainer *key = container.get();
    if (!co_await claim(id, key))
        co_return false;
    DataStore *data = co_await store(container);

    const auto snapshot = co_await data->stashSnapshot(id);
    if (!snapshot)
        co_return co_await retained(id, key);
    // The outer value tells whether the read worked, the inner one whether the row exists. The
    // comparison is strict: an item that expires exactly now is not expired yet.
    if (!*snapshot || (expiredOnly && !((*snapshot)->expiresAt < now()))) {
        co_await release(id, container);
        co_return true;
    }

    // A plan left by an earlier attempt is reused, so the file is held to what was captured then
    // and not to whatever lies at the path now.
    std::optional<StashTrashPlan> plan = (*snapshot)->pending;
    if (!plan) {
        auto captureTask = runOnWorker([id, path = (*snapshot)->path, root] { return StashTrashPlan::capture(id, path, root); });
        auto captured = co_await captureTask;
        if (!captured)
            co_return co_await retained(id, key);
        plan = *captured;
    }

    // Has to come before the move, so that a stop in between leaves a trace of it. The expiry
    // condition is passed on again because the row may have changed since the snapshot; an empty
    // answer means there is nothing to trash.
    const auto begun = co_await data->beginStashTrash(*plan, expiredOnly);
    if (!begun)
        co_return co_await retained(id, key);
    if (!*begun) {
        co_await release(id, container);
        co_return true;
    }
    const StashTrashPlan carried = **begun;

    // Checked as the last step before the move, using the plan the store returned, because the
    // file may have changed since it was captured.
    auto validateTask = runOnWorker([carried, root] { return carried.validate(root); });
    if (auto valid = co_await validateTask; !valid)
        co_return co_await retained(id, key);

    const auto moved = co_await operation(carried.source);
    if (!moved)
        co_return co_await retained(id, key);

    // The file has already moved at this point, so a failure here concerns only the row.
    if (auto finished = co_await data->finishStashTrash(id, *moved); !finished)
        co_return co_await retained(id, key);
    co_await release(id, container);
    co_return true;
}

QCoro::Task<bool> StashLifecycle::purge(std::shared_ptr<ModelContainer> container)
{
    DataStore *data = co_await store(container);
    // Only picks candidates. Each is tested again under its claim through expiredOnly, so an item
    // extended in the meantime stays.
    const auto ids = co_await data->expiredStashIDs(now());
    if (!ids)
        co_return false;
    bool all = true;
    for (const QUuid &id : *ids) {
        // A failed item makes the result false but does not stop the items after it.
        if (!co_await trash(id, container, true, StashManager::stashDirectory()))
            all = false;
    }
    co_return all;
}

QCoro::Task<bool> StashLifecycle::extend(QUuid id, qint64 days, std::shared_ptr<ModelContainer> container, QString root)
{
    if (!co_await claim(id, container.get()))
        co_return false;
    DataStore *data = co_await store(container);
    bool done = false;
    const auto snapshot = co_await data->stashSnapshot(id);
    if (snapshot) {
        // Stays true when no trashing is pending or the row is absent; the data store then decides
        // the outcome.
        bool current = true;
        if (*snapshot && (*snapshot)->pending) {
            // The file must still be the journalled one: an item whose file
            // already went to the Trash is never revived.
            auto validateTask = runOnWorker([plan = *(*snapshot)->pending, root] { return plan.validate(root); });
            current = bool(co_await validateTask);
        }
        if (current)
            done = bool(co_await data->extendStashEntry(id, days));
    }
    co_await release(id, container);
    co_return done;
}

QCoro::Task<bool> StashLifecycle::reserveForSort(QUuid id, std::shared_ptr<ModelContainer> container)
{
    if (!co_await claim(id, container.get()))
        co_return false;
    DataStore *data = co_await store(container);
    const auto snapshot = co_await data->stashSnapshot(id);
    if (snapshot && *snapshot && !(*snapshot)->pending) {
        auto existsTask = runOnWorker([path = (*snapshot)->path] { return FileOps::captureIdentity(path).has_value(); });
        // Returns with the claim still held: that is the reservation. The caller must release the
        // id after sorting, or later operations on it are refused.
        if (co_await existsTask)
            co_return true;
    }
    co_await release(id, container);
    co_return false;
}

QCoro::Task<void> StashLifecycle::reconcile(std::vector<QUuid> ids, std::shared_ptr<ModelContainer> container)
{
    // Claims the whole list in one job, so no other claim can slip in between. An id listed twice
    // is busy the second time and is kept once.
    auto claimTask = m_executor.run([state = m_state, ids, key = container.get()] {
        QSet<QUuid> &busy = state->busy[key];
        std::vector<QUuid> kept;
        for (const QUuid &id : ids) {
            if (busy.contains(id))
                continue; // another operation holds it: never deleted from under it
            busy.insert(id);
            kept.push_back(id);
        }
        return kept;
    });
    const std::vector<QUuid> kept = co_await claimTask;
    DataStore *data = co_await store(container);
    if (!kept.empty())
        co_await data->deleteOrphanedStashEntries(kept);
    // Frees only the ids claimed above; those skipped as busy still belong to their other
    // operation.
    auto releaseTask = m_executor.run([state = m_state, kept, key = container.get()] {
        QSet<QUuid> &busy = state->busy[key];
        for (const QUuid &id : kept)
            busy.remove(id);
    });
    co_await releaseTask;
}

QCoro::Task<void> StashLifecycle::settleInterrupted(std::shared_ptr<ModelContainer> container)
{
    DataStore *data = co_await store(container);
    if (const auto settled = co_await data->settleInterruptedStashings(); !settled)
        Log::error(QStringLiteral("StashLifecycle"), QStringLiteral("interrupted stashes not settled: %1").arg(settled.error().description()));
}

QCoro::Task<void> StashLifecycle::cleanUp(std::shared_ptr<ModelContainer> container)
{
    auto looking = runOnWorker([container] {
        std::vector<QUuid> gone;
        // The context is created and used within this worker job. If it or the fetch fails, the
        // list stays empty and no row is removed.
        auto context = container->makeContext();
        if (!context)
            return gone;
        auto records = (**context).fetch<StashEntry>();
        if (!records)
            return gone;
        struct stat st;
        // lstat looks at the entry itself, so a stashed link whose target is gone still counts as
        // present.
        for (const StashEntry &record : *records)
            if (::lstat(QFile::encodeName(record.stashPathOnDisk()).constData(), &st) != 0)
                gone.push_back(record.id());
        return gone;
    });
    std::vector<QUuid> gone = co_await looking;
    if (!gone.empty())
        co_await reconcile(std::move(gone), std::move(container));
}

QCoro::Task<void> StashLifecycle::adopt(std::vector<UntrackedStashFile> files, std::shared_ptr<ModelContainer> container)
{
    DataStore *data = co_await store(container);
    co_await data->adoptUntrackedStashEntries(std::move(files));
}

} // namespace quimo
