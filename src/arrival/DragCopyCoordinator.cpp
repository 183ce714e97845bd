// The drag-a-copy items of the banner: their preparations, the user's
// setting, the join before the engine moves a file and the engine's own moves.

#include "DragCopyCoordinator.h"

#include "core/LocalId.h"
#include "core/UserDefaults.h"
#include "files/CanonicalPath.h"
#include "files/DragCopyExport.h"
#include "files/FileRevealer.h"
#include "tools/ToolExecutor.h"

#include <QFileInfo>

#include <algorithm>

namespace quimo {

DragCopyCoordinator::DragCopyCoordinator(std::shared_ptr<DragCopyCache> cache, Clock::Duration settleInterval,
                                         Clock::Duration settleTimeout, Clock *clock, QObject *parent)
    : QObject(parent), m_cache(std::move(cache)), m_settleInterval(settleInterval), m_settleTimeout(settleTimeout), m_clock(clock)
{
}

DragCopyCoordinator::~DragCopyCoordinator()
{
    // A preparation holds its own source, cache and token and can go on after this object is gone;
    // the token tells it to stop, and its QPointer keeps it from touching the coordinator.
    for (const Running &running : std::as_const(m_running))
        running.token.cancel();
}

bool DragCopyCoordinator::enabled()
{
    return UserDefaults::standard().boolValue(kEnabledKey, true);
}

QStringList DragCopyCoordinator::exportForbiddenRoots()
{
    return DragCopyExport::forbiddenRoots();
}

void DragCopyCoordinator::activate(const QList<DetectedFile> &files, const QSet<QString> &stablePaths)
{
    // Ends the previous banner's preparations and drops its move marks. The items made below get
    // new ids even for the same files, so nothing that remembers an old id can match them.
    reset();
    QList<ItemPtr> items;
    for (const DetectedFile &file : files) {
        auto item = std::make_shared<Item>();
        item->id = localId();
        item->url = file.url;
        item->fileExtension = file.fileExtension;
        item->stable = stablePaths.contains(file.path());
        item->status = kFinishingDownload;
        items.append(std::move(item));
    }
    // The list has to be in place before refreshPreference(), which walks m_items; an outcome is
    // accepted only for a listed item.
    m_items = std::move(items);
    emit itemsChanged();
    refreshPreference();
}

void DragCopyCoordinator::reset()
{
    // Runs while the items are still listed, since their ids are the keys of the running
    // preparations.
    for (const ItemPtr &item : std::as_const(m_items))
        cancelPreparation(item->id);
    m_movesStarted.clear();
    m_ownedMoves.clear();
    m_deferredLosses.clear();
    if (m_items.isEmpty())
        return;
    // A dropped copy's staged file is released once a running drag lets go of it too.
    m_items.clear();
    emit itemsChanged();
}

void DragCopyCoordinator::refreshPreference()
{
    const bool on = enabled();
    // Works on a copy of the list: prepare() can emit itemsChanged, and a slot that changes
    // m_items would otherwise disturb the loop.
    const QList<ItemPtr> items = m_items;
    const Places places = on && !items.isEmpty() ? Places::now() : Places{};
    for (const ItemPtr &item : items) {
        if (on)
            prepare(item, places);
        else
            cancelPreparation(item->id);
    }
}

void DragCopyCoordinator::retain(const QList<QUrl> &urls)
{
    QList<ItemPtr> kept;
    for (const ItemPtr &item : std::as_const(m_items)) {
        if (urls.contains(item->url)) {
            kept.append(item);
            continue;
        }
        // An item that leaves the banner takes its preparation and all its move marks with it; a
        // later join that still counts on it fails in allOwned().
        cancelPreparation(item->id);
        m_movesStarted.remove(item->id);
        m_ownedMoves.remove(item->id);
        m_deferredLosses.remove(item->id);
    }
    if (kept.size() == m_items.size())
        return;
    m_items = std::move(kept);
    emit itemsChanged();
}

void DragCopyCoordinator::markStable(const QUrl &url)
{
    const ItemPtr item = itemFor(url);
    if (!item)
        return;
    item->stable = true;
    // A finished copy or a failure keeps its own status text; only an item still without an
    // outcome moves on to "Preparing copy".
    if (!item->snapshot && !item->failure)
        setStatus(*item, kPreparingCopy);
    // Does nothing when an attempt already runs, so one begun before the file settled simply goes
    // on.
    if (enabled())
        prepare(item);
}

SortCopyMembership DragCopyCoordinator::sortCopyMembership(const QList<QUrl> &urls)
{
    if (urls.isEmpty())
        return {};
    const QSet<QUrl> wanted(urls.cbegin(), urls.cend());
    QSet<QUrl> covered;
    QSet<QUuid> ids;
    for (const ItemPtr &item : std::as_const(m_items)) {
        if (wanted.contains(item->url)) {
            covered.insert(item->url);
            ids.insert(item->id);
        }
    }
    // A file without an item has no copy to wait for.
    if (covered != wanted)
        return {};
    // All or nothing: for two URLs of which one has an item, covered holds one and wanted two, and
    // the answer above is the default one. A URL given twice counts once.
    return SortCopyMembership{SortCopyMembership::Kind::members, ids};
}

QCoro::Task<bool> DragCopyCoordinator::finishOptionalCopyBeforeSort(QList<QUrl> urls, QSet<QUuid> expectedIDs, std::chrono::milliseconds budget)
{
    // The caller took its ids earlier. If the banner was filled again since, the same URLs now
    // carry other ids and the join is refused.
    const SortCopyMembership membership = sortCopyMembership(urls);
    if (membership.kind != SortCopyMembership::Kind::members || membership.ids != expectedIDs || expectedIDs.isEmpty())
        co_return false;
    QList<ItemPtr> members;
    for (const ItemPtr &item : std::as_const(m_items))
        if (urls.contains(item->url))
            members.append(item);

    bool allStarted = true;
    // Has to be read before the loop below marks the members, or every join would look like a
    // repeated one.
    for (const ItemPtr &item : std::as_const(members))
        allStarted = allStarted && m_movesStarted.contains(item->id);
    const bool on = enabled();
    const Places places = on && !members.isEmpty() ? Places::now() : Places{};
    for (const ItemPtr &item : std::as_const(members)) {
        // Comes before the mark on purpose: prepare() fails an unprepared item whose move has
        // started, so this is the last point at which its copy can begin.
        if (on)
            prepare(item, places);
        m_movesStarted.insert(item->id);
    }
    // Remembers which attempt each member had at this moment. The later steps touch only that
    // attempt, never one that took its place during a wait.
    QList<Pending> pending;
    for (const ItemPtr &item : std::as_const(members)) {
        const auto running = m_running.constFind(item->id);
        if (running == m_running.cend())
            pending.append(Pending{item, std::nullopt, nullptr});
        else
            pending.append(Pending{item, running->attempt, running->source});
    }

    Clock &time = m_clock ? *m_clock : Clock::system();
    // With a budget of 500 ms the first join waits up to 500 ms. A repeat for members that are all
    // marked gets a deadline of now and leaves the loop on its first pass; one unmarked member is
    // enough for the full budget.
    const Clock::Duration deadline = time.now() + (allStarted ? Clock::Duration::zero() : Clock::Duration(budget));
    // The coordinator can be destroyed during any co_await below, so self is checked after each
    // one before a member is used.
    const QPointer<DragCopyCoordinator> self(this);
    for (;;) {
        // retain(), reset() or activate() can drop a member during a sleep. The join then answers
        // false and stops the attempts it had remembered.
        if (!allOwned(members)) {
            cancelPending(pending);
            co_return false;
        }
        // A failed preparation is no longer running either, so a copy that cannot be made does not
        // hold up the move.
        const bool anyRunning = std::any_of(members.cbegin(), members.cend(), [&](const ItemPtr &item) { return m_running.contains(item->id); });
        if (!anyRunning || time.now() >= deadline)
            break;
        // Never sleeps past the deadline: with 5 ms left it sleeps 5 ms, not the full 20.
        auto sleeping = time.sleep(std::min<Clock::Duration>(kJoinPoll, deadline - time.now()));
        co_await sleeping;
        if (!self)
            co_return false;
    }

    // What still runs goes on from the open file as it is now, so that the
    // move itself is not taken for a new file at the old path.
    for (const Pending &entry : std::as_const(pending)) {
        if (!allOwned(members)) {
            cancelPending(pending);
            co_return false;
        }
        const auto running = m_running.constFind(entry.item->id);
        const std::optional<QUuid> attempt = running == m_running.cend() ? std::nullopt : std::optional<QUuid>(running->attempt);
        // Skips a member whose attempt ended or was replaced during the wait, and one that had no
        // attempt to begin with.
        if (attempt != entry.attempt || !entry.source)
            continue;
        auto freezing = runOnWorker([source = entry.source] { return source->freeze(); });
        const auto frozen = co_await freezing;
        if (!self)
            co_return false;
        if (frozen)
            continue;
        // The attempt may have ended while the freeze was awaited; its own outcome then stands.
        const auto now = m_running.constFind(entry.item->id);
        if (now == m_running.cend() || now->attempt != entry.attempt)
            continue;
        // A cancelled attempt reports nothing, because current() in runPreparation() turns it
        // away. The failure is therefore set here, or the item would keep saying that its copy is
        // being prepared.
        cancelPreparation(entry.item->id);
        if (!entry.item->snapshot && !entry.item->failure)
            fail(*entry.item, DragCopyFailure::kFileUnavailable, DragCopyFailure::kFileUnavailable);
    }
    if (!allOwned(members)) {
        cancelPending(pending);
        co_return false;
    }
    // True means that the members are still on the banner, not that their copies are ready.
    co_return true;
}

// Opens the bracket around a move by the engine: the returned id goes to finishOwnedMove(), and
// until then handlesSourceLoss() absorbs and notes the file's disappearance. A file without an
// item gives no id, and its loss is not absorbed.
std::optional<QUuid> DragCopyCoordinator::beginOwnedMove(const QUrl &url)
{
    const ItemPtr item = itemFor(url);
    if (!item)
        return std::nullopt;
    m_ownedMoves.insert(item->id, OwnedMove::pending);
    return item->id;
}

// True only when the move failed and a loss was absorbed meanwhile, so the caller has a
// disappearance left to deal with. Begin, loss, finish(false) gives true; begin, loss,
// finish(true) gives false. A null id or a second finish gives false as well.
bool DragCopyCoordinator::finishOwnedMove(std::optional<QUuid> id, bool succeeded)
{
    if (!id)
        return false;
    const auto move = m_ownedMoves.constFind(*id);
    if (move == m_ownedMoves.cend() || *move != OwnedMove::pending)
        return false;
    const bool deferred = m_deferredLosses.remove(*id);
    if (succeeded) {
        // The completed mark stays, so that a loss reported after the move is still absorbed.
        m_ownedMoves.insert(*id, OwnedMove::completed);
        return false;
    }
    m_ownedMoves.remove(*id);
    return deferred;
}

bool DragCopyCoordinator::handlesSourceLoss(const QUrl &url)
{
    const ItemPtr item = itemFor(url);
    if (!item)
        return false;
    const auto move = m_ownedMoves.constFind(item->id);
    if (move == m_ownedMoves.cend())
        return false;
    // Only a pending move needs the note, since it may yet fail; after a completed one the
    // disappearance is expected.
    if (*move == OwnedMove::pending)
        m_deferredLosses.insert(item->id);
    return true;
}

DragCopyCoordinator::Places DragCopyCoordinator::Places::now()
{
    return {ToolExecutor::loadApprovedExpandedPaths(), exportForbiddenRoots()};
}

void DragCopyCoordinator::prepare(const ItemPtr &item, const Places &places)
{
    // One attempt at a time, and none after an outcome: a failure is final for this item, and only
    // a new activate() gives the file another chance.
    if (item->failure || item->snapshot || m_running.contains(item->id))
        return;
    // Once a move has started the file may already be elsewhere, so no new copy is begun from its
    // old path.
    if (m_movesStarted.contains(item->id)) {
        fail(*item, DragCopyFailure::kFileUnavailable, kCopyUnavailable);
        return;
    }
    setStatus(*item, item->stable ? kPreparingCopy : kFinishingDownload);
    Running running{localId(), CancellationToken(),
                    std::make_shared<DragCopyPreparationSource>(item->url.toLocalFile(), places.roots, places.forbidden)};
    // Entered before the coroutine starts, because current() accepts only an attempt that it finds
    // here.
    m_running.insert(item->id, running);
    runPreparation(QPointer<DragCopyCoordinator>(this), item, running, m_cache, m_settleInterval, m_settleTimeout, m_clock);
}

// Static, with its parameters by value, so that it depends on neither the coordinator nor the item
// staying alive: the first is watched through a QPointer, the second held weakly.
QCoro::Task<void> DragCopyCoordinator::runPreparation(QPointer<DragCopyCoordinator> self, std::weak_ptr<Item> weakItem, Running running,
                                                      std::shared_ptr<DragCopyCache> cache, Clock::Duration interval,
                                                      Clock::Duration timeout, Clock *clock)
{
    // Only the outcome of the attempt that still runs for a listed item counts.
    const auto current = [&self, &weakItem, &running]() -> std::shared_ptr<Item> {
        auto item = weakItem.lock();
        if (!self || !item || running.token.isCancelled())
            return nullptr;
        const auto entry = self->m_running.constFind(item->id);
        if (entry == self->m_running.cend() || entry->attempt != running.attempt || !self->hasItem(item->id))
            return nullptr;
        return item;
    };

    auto working = prepareDragCopy(running.source, cache, interval, timeout, running.token, clock);
    auto outcome = co_await working;
    // Checked after every co_await, since the item may have been dropped, or its attempt cancelled
    // or replaced, in the meantime.
    std::shared_ptr<Item> item = current();
    if (!item)
        co_return;
    if (!outcome) {
        const DragCopyError &error = outcome.error();
        // Only an error of the failure kind brings its own message; any other kind shows the
        // general one.
        const QString message = error.kind == DragCopyError::Kind::failure ? error.failure.message : DragCopyFailure::kFileUnavailable;
        self->m_running.remove(item->id);
        item->exceedsSizeLimit = message == DragCopyFailure::kTooLarge;
        self->fail(*item, message, message);
        co_return;
    }

    // The approved folders may have changed while the copy was made.
    auto revalidating = runOnWorker([source = running.source] { return source->revalidate(ToolExecutor::loadApprovedExpandedPaths()); });
    const auto allowed = co_await revalidating;
    item = current();
    if (!item)
        co_return;
    // The entry stays until the second check is through, so a join keeps waiting for it and
    // isPreparing() stays true.
    self->m_running.remove(item->id);
    if (!allowed) {
        self->fail(*item, DragCopyFailure::kFileUnavailable, DragCopyFailure::kFileUnavailable);
        co_return;
    }
    // Set before the status, whose signal may make a slot look for the copy at once.
    item->snapshot = outcome->object;
    self->setStatus(*item, kReady);
    emit self->itemsChanged();
}

void DragCopyCoordinator::cancelPreparation(const QUuid &id)
{
    const auto running = m_running.constFind(id);
    if (running == m_running.cend())
        return;
    // The token is copied out because erasing destroys the entry. Erasing first means that
    // whatever reacts to the cancellation no longer finds the attempt running.
    const CancellationToken token = running->token;
    m_running.erase(running);
    token.cancel();
}

void DragCopyCoordinator::setStatus(Item &item, const QString &status)
{
    if (item.status == status)
        return;
    item.status = status;
    emit itemsChanged();
}

void DragCopyCoordinator::fail(Item &item, const QString &message, const QString &status)
{
    // The stored message and the shown status can differ: prepare() records kFileUnavailable but
    // shows kCopyUnavailable for a move that has already started.
    item.failure = DragCopyFailure{message};
    item.status = status;
    emit itemsChanged();
}

DragCopyCoordinator::ItemPtr DragCopyCoordinator::itemFor(const QUrl &url) const
{
    for (const ItemPtr &item : m_items)
        if (item->url == url)
            return item;
    return nullptr;
}

bool DragCopyCoordinator::hasItem(const QUuid &id) const
{
    return std::any_of(m_items.cbegin(), m_items.cend(), [&](const ItemPtr &item) { return item->id == id; });
}

bool DragCopyCoordinator::allOwned(const QList<ItemPtr> &members) const
{
    // Compares ids, not URLs, so a file that was put on the banner anew does not pass for the old
    // member.
    return std::all_of(members.cbegin(), members.cend(), [&](const ItemPtr &item) { return hasItem(item->id); });
}

void DragCopyCoordinator::cancelPending(const QList<Pending> &pending)
{
    for (const Pending &entry : pending) {
        if (!entry.attempt)
            continue;
        const auto running = m_running.constFind(entry.item->id);
        if (running != m_running.cend() && running->attempt == *entry.attempt)
            cancelPreparation(entry.item->id);
    }
}

std::optional<QString> DragCopyCoordinator::originalOf(const QString &path) const
{
    const auto asked = CanonicalPath::canonicalize(path);
    if (!asked)
        return std::nullopt;
    for (const ItemPtr &item : m_items) {
        if (!item->snapshot || CanonicalPath::canonicalize(item->snapshot->url()) != asked)
            continue;
        // The copy keeps its source's size and time; a file that changed
        // since is not the one the copy stands for.
        const auto copy = DragCopyCache::markOf(*asked);
        // Size and modification time must agree to the nanosecond. When either file's mark cannot
        // be read, the answer is no.
        const auto same = [&copy](const QString &candidate) {
            const auto mark = DragCopyCache::markOf(candidate);
            return copy && mark && mark->size == copy->size && mark->modifiedSeconds == copy->modifiedSeconds
                && mark->modifiedNanoseconds == copy->modifiedNanoseconds;
        };
        // The arrival path is tried first, which spares the folder search for a file that has not
        // moved.
        const QString arrived = item->url.toLocalFile();
        if (same(arrived))
            return arrived;
        // The search goes by name alone and may hit another file of that name, hence the same test
        // on its result. A file renamed when it was sorted is not found under its arrival name.
        const auto found = FileRevealer::resolveURL(QFileInfo(arrived).fileName(), ToolExecutor::loadApprovedExpandedPaths(), {});
        if (found && same(*found))
            return *found;
        return std::nullopt;
    }
    return std::nullopt;
}

} // namespace quimo
