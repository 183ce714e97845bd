// The arrival queue: at most 100 arrivals wait behind the banner, in order,
// and the head goes onto the banner once the previous banner has left. A
// burst beyond that stays known in order behind the queue, fills it as it
// drains, and the tray says how many wait there.

#include "NotificationEngine.h"
#include "arrival/EngineLog.h"

#include "core/LocalId.h"
#include "core/Log.h"
#include "files/FileAccessPolicy.h"

#include <QFile>

#include <sys/stat.h>

namespace quimo {

bool NotificationEngine::isKnown(const DetectedFile &file) const
{
    return knownPaths().contains(file.path());
}

QSet<QString> NotificationEngine::knownPaths() const
{
    QSet<QString> paths;
    paths.reserve(m_queue.arrivalQueue().size() + m_queue.beyondQueue().size() + m_group.members().size() + 1);
    if (m_arrival.lastDetectedFile())
        paths.insert(m_arrival.lastDetectedFile()->path());
    for (const QueuedArrival &entry : m_queue.arrivalQueue())
        paths.insert(entry.file.path());
    for (const DetectedFile &member : m_group.members())
        paths.insert(member.path());
    for (const QueuedArrival &entry : m_queue.beyondQueue())
        paths.insert(entry.file.path());
    return paths;
}

bool NotificationEngine::isBannerBusy() const
{
    if (m_tasks.interruptPending() || m_tasks.hotkeyWaitActive() || !m_group.members().isEmpty())
        return true;
    if (!m_banner.isVisible() || !m_banner.currentState())
        return false;
    return std::visit(
        [](const auto &state) {
            using S = std::decay_t<decltype(state)>;
            return std::is_same_v<S, BannerState::listening> || std::is_same_v<S, BannerState::awaitingChoice>
                || std::is_same_v<S, BannerState::groupAwaitingChoice> || std::is_same_v<S, BannerState::processing>
                || std::is_same_v<S, BannerState::hotkeyProcessing> || std::is_same_v<S, BannerState::batchListening>
                || std::is_same_v<S, BannerState::batchProcessing> || std::is_same_v<S, BannerState::hotkeyListening>;
        },
        *m_banner.currentState());
}

void NotificationEngine::enqueue(const QList<DetectedFile> &files, std::optional<QUuid> groupID, bool stable,
                                 SortRequestOrigin origin)
{
    enqueueRuns({{files, groupID}}, stable, origin);
}

// Several runs at once (a burst's groups): the queue is looked through once
// and the tray refreshed once, however many runs there are.
void NotificationEngine::enqueueRuns(const QList<std::pair<QList<DetectedFile>, std::optional<QUuid>>> &runs, bool stable,
                                     SortRequestOrigin origin)
{
    QSet<QString> queued;
    qsizetype incoming = 0;
    for (const auto &run : runs)
        incoming += run.first.size();
    queued.reserve(m_queue.arrivalQueue().size() + m_queue.beyondQueue().size() + incoming);
    for (const QueuedArrival &entry : std::as_const(m_queue.arrivalQueue()))
        queued.insert(entry.file.path());
    for (const QueuedArrival &entry : std::as_const(m_queue.beyondQueue()))
        queued.insert(entry.file.path());
    QList<QueuedArrival> intoQueue;
    QList<QueuedArrival> beyondIt;
    for (const auto &[files, groupID] : runs) {
        const qsizetype beyondBefore = beyondIt.size();
        for (const DetectedFile &file : files) {
            const QString path = file.path();
            if (queued.contains(path))
                continue;
            queued.insert(path);
            bool entryStable = stable;
            if (m_arrival.takeSettled(path))
                entryStable = true;
            const QueuedArrival entry{localId(), file, groupID, entryStable, origin};
            if (m_queue.arrivalQueue().size() + intoQueue.size() >= kQueueCap || !m_queue.beyondQueue().isEmpty() || !beyondIt.isEmpty())
                beyondIt.append(entry);
            else
                intoQueue.append(entry);
        }
        const qsizetype beyond = beyondIt.size() - beyondBefore;
        if (beyond > 0)
            Log::info(kEngineLog, QStringLiteral("queue full — %1 file(s) wait beyond it (%2 in all)")
                                      .arg(beyond)
                                      .arg(m_queue.beyondQueue().size() + beyondIt.size()));
        Log::info(kEngineLog, QStringLiteral("queued %1 file(s)%2 (pending: %3)")
                                  .arg(files.size())
                                  .arg(groupID ? QStringLiteral(" as a group") : QString())
                                  .arg(m_queue.arrivalQueue().size() + intoQueue.size()));
    }
    if (!intoQueue.isEmpty())
        m_queue.editQueue([&](QList<QueuedArrival> &queue) { queue.append(intoQueue); });
    if (!beyondIt.isEmpty())
        m_queue.editBeyond([&](QList<QueuedArrival> &list) { list.append(beyondIt); });
    refreshTray();
}

// A head that can no longer be sorted (gone from the inbox, or refused by
// the access gate) is dropped here rather than handed on: the flow would
// refuse it without ever taking the banner, and nothing would advance the
// queue again.
static bool canStillArrive(const DetectedFile &file)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(file.path()).constData(), &st) == 0 && FileAccessPolicy::permits(file.path());
}

void NotificationEngine::advanceQueueIfIdle()
{
    while (!m_banner.isVisible() && m_group.members().isEmpty() && !m_queue.arrivalQueue().isEmpty()) {
        const QueuedArrival head = m_queue.arrivalQueue().first();
        if (head.groupID) {
            QList<DetectedFile> files;
            QSet<QString> stablePaths;
            QHash<QString, SortRequestOrigin> origins;
            for (const QueuedArrival &entry : std::as_const(m_queue.arrivalQueue())) {
                if (entry.groupID != head.groupID || !canStillArrive(entry.file))
                    continue;
                files.append(entry.file);
                if (entry.stable)
                    stablePaths.insert(entry.file.path());
                origins.insert(entry.file.path(), entry.origin);
            }
            m_queue.editQueue([&](QList<QueuedArrival> &queue) {
                queue.removeIf([&](const QueuedArrival &e) { return e.groupID == head.groupID; });
            });
            if (m_queue.queuePicking())
                m_queue.setPicking(std::nullopt);
            refreshTray();
            if (files.isEmpty()) {
                Log::info(kEngineLog, QStringLiteral("queue → skipped a group that can no longer be sorted"));
                continue;
            }
            if (files.size() == 1) {
                // What is left of the group arrives as one file, as a single
                // entry would.
                const DetectedFile &file = files.first();
                Log::info(kEngineLog, QStringLiteral("queue → next file (what is left of a group)"));
                if (m_flow)
                    m_flow->handleFileAppeared(file, true, stablePaths.contains(file.path()), false,
                                               origins.value(file.path(), SortRequestOrigin::backgroundArrival));
                return;
            }
            Log::info(kEngineLog, QStringLiteral("queue → group of %1").arg(files.size()));
            activateGroup(files, stablePaths, false, origins);
            return;
        }
        m_queue.editQueue([](QList<QueuedArrival> &queue) { queue.removeFirst(); });
        if (m_queue.queuePicking())
            m_queue.unpick(head.id);
        refreshTray();
        if (!canStillArrive(head.file)) {
            Log::info(kEngineLog, QStringLiteral("queue → skipped a file that can no longer be sorted"));
            continue;
        }
        Log::info(kEngineLog, QStringLiteral("queue → next file"));
        if (m_flow)
            m_flow->handleFileAppeared(head.file, true, head.stable, false, head.origin);
        return;
    }
}

void NotificationEngine::queueRemove(QUuid id)
{
    if (std::any_of(m_queue.arrivalQueue().cbegin(), m_queue.arrivalQueue().cend(), [&](const QueuedArrival &e) { return e.id == id; }))
        m_queue.editQueue([&](QList<QueuedArrival> &queue) { queue.removeIf([&](const QueuedArrival &e) { return e.id == id; }); });
    if (m_queue.queuePicking() && m_queue.queuePicking()->contains(id))
        m_queue.unpick(id);
    refreshTray();
}

bool NotificationEngine::markStableBeyondQueue(const QString &path)
{
    for (qsizetype i = 0; i < m_queue.beyondQueue().size(); ++i) {
        if (m_queue.beyondQueue().at(i).file.path() == path) {
            m_queue.editBeyond([&](QList<QueuedArrival> &list) { list[i].stable = true; });
            return true;
        }
    }
    return false;
}

bool NotificationEngine::removeBeyondQueue(const QString &path)
{
    const auto match = [&](const QueuedArrival &e) { return e.file.path() == path; };
    if (std::none_of(m_queue.beyondQueue().cbegin(), m_queue.beyondQueue().cend(), match))
        return false;
    m_queue.editBeyond([&](QList<QueuedArrival> &list) { list.removeIf(match); });
    refreshTray();
    return true;
}

void NotificationEngine::refreshTray()
{
    // Whatever left the queue makes room for those waiting beyond it, in
    // the order they arrived.
    if (!m_queue.beyondQueue().isEmpty() && m_queue.arrivalQueue().size() < kQueueCap) {
        const qsizetype room = std::min<qsizetype>(kQueueCap - m_queue.arrivalQueue().size(), m_queue.beyondQueue().size());
        const QList<QueuedArrival> moving = m_queue.beyondQueue().mid(0, room);
        m_queue.editBeyond([&](QList<QueuedArrival> &list) { list.remove(0, room); });
        m_queue.editQueue([&](QList<QueuedArrival> &queue) { queue.append(moving); });
    }
    if (!m_window)
        return;
    m_window->updateQueueBeyond(int(m_queue.beyondQueue().size()));
    QList<ArrivalQueueRow> rows;
    rows.reserve(m_queue.arrivalQueue().size());
    for (const QueuedArrival &entry : std::as_const(m_queue.arrivalQueue()))
        rows.append({entry.id, entry.file.filename, entry.file.fileExtension, !entry.stable, entry.groupID, entry.file.url});
    m_window->updateQueue(rows, m_queue.queuePicking());
}

// ---- the queue ----

void ArrivalQueueState::editQueue(const std::function<void(QList<QueuedArrival> &)> &change)
{
    change(m_queue);
    announce();
}

void ArrivalQueueState::editBeyond(const std::function<void(QList<QueuedArrival> &)> &change)
{
    change(m_beyond);
    announce();
}

void ArrivalQueueState::setPicking(std::optional<QSet<QUuid>> picking)
{
    m_picking = std::move(picking);
    announce();
}

void ArrivalQueueState::unpick(const QUuid &id)
{
    if (m_picking && m_picking->remove(id))
        announce();
}

void ArrivalQueueState::setDragGeneration(std::optional<quint64> generation)
{
    m_dragGeneration = generation;
    announce();
}

void ArrivalQueueState::putFirst(const QList<QueuedArrival> &entries)
{
    m_queue = entries + m_queue;
    announce();
}

bool ArrivalQueueState::markStable(const QString &path)
{
    for (QueuedArrival &entry : m_queue) {
        if (entry.file.path() == path) {
            entry.stable = true;
            announce();
            return true;
        }
    }
    return false;
}

bool ArrivalQueueState::withdraw(const std::function<bool(const QString &)> &leaving)
{
    const auto gone = [&](const QueuedArrival &e) { return leaving(e.file.path()); };
    if (std::none_of(m_queue.cbegin(), m_queue.cend(), gone))
        return false;
    m_queue.removeIf(gone);
    m_picking.reset();
    announce();
    return true;
}

void ArrivalQueueState::stopPicking()
{
    if (!m_picking)
        return;
    m_picking.reset();
    announce();
}

void ArrivalQueueState::clear()
{
    m_queue.clear();
    m_beyond.clear(); // clearing takes every waiting file, not just the rows shown
    m_picking.reset();
    announce();
}

} // namespace quimo
