// The waiting-files tray's twelve actions. The tray never edits the queue
// itself; every refusal is silent and changes nothing.

#include "NotificationEngine.h"

namespace quimo {

namespace {
using QueuedArrival = NotificationEngine::QueuedArrival;

// Turns the tray's gestures into changes of the waiting queue. makeQueueActions hands out
// callbacks that forward to the engine's queue methods; these look entries up by id, change them
// through m_queue's operations and refresh the tray after a change. Entries sharing a groupID
// travel together: reordering and adding to the banner both collect the whole group with
// memberSet, remove it from the queue and insert it elsewhere. Indexes hold only until the next
// removal, so they are looked up or worked out anew around each edit.
qsizetype indexOfId(const QList<QueuedArrival> &queue, QUuid id)
{
    for (qsizetype i = 0; i < queue.size(); ++i)
        if (queue.at(i).id == id)
            return i;
    return -1;
}

// The arrival with this id and, when it is grouped, every member of its
// group, in queue order.
QList<QueuedArrival> memberSet(const QList<QueuedArrival> &queue, const QueuedArrival &arrival)
{
    QList<QueuedArrival> members;
    // The check that arrival has a groupID matters: two empty optionals compare equal, so without
    // it an ungrouped arrival would collect every ungrouped entry.
    for (const QueuedArrival &e : queue)
        if (e.id == arrival.id || (arrival.groupID && e.groupID == arrival.groupID))
            members.append(e);
    return members;
}
} // namespace

ArrivalQueueActions NotificationEngine::makeQueueActions()
{
    // Each callback holds a weak pointer, so a tray that outlives the engine can still call it:
    // nothing happens, and those that answer return false.
    QPointer<NotificationEngine> weak(this);
    ArrivalQueueActions actions;
    actions.sortFirst = [weak](QUuid id) {
        if (weak)
            weak->queueSortFirst(id);
    };
    actions.beginPicking = [weak](QUuid id) {
        if (!weak)
            return;
        // Starts a new pick set holding just this entry, replacing any picks made before.
        weak->m_queue.setPicking(QSet<QUuid>{id});
        weak->refreshTray();
    };
    actions.togglePick = [weak](QUuid id) {
        if (weak)
            weak->queueTogglePick(id);
    };
    actions.commitPicking = [weak] {
        if (weak)
            weak->queueCommitPicking();
    };
    actions.cancelPicking = [weak] {
        if (!weak)
            return;
        if (weak->m_queue.queuePicking())
            weak->m_queue.setPicking(std::nullopt);
        weak->refreshTray();
    };
    actions.groupAll = [weak] {
        if (weak)
            weak->queueGroupAll();
    };
    actions.ungroup = [weak](QUuid groupID) {
        if (weak)
            weak->queueUngroup(groupID);
    };
    actions.remove = [weak](QUuid id) {
        if (weak)
            weak->queueRemove(id);
    };
    actions.clear = [weak] {
        if (weak)
            weak->queueClear();
    };
    actions.reorder = [weak](QUuid dragged, QUuid target) { return weak ? weak->queueReorder(dragged, target) : false; };
    actions.addToCurrent = [weak](QUuid id) {
        // A drop counts only for the banner it was begun over. If the drag started at generation 7
        // and the banner has since advanced to 8, the drop is refused.
        if (!weak || !weak->m_queue.queueDragGeneration() || *weak->m_queue.queueDragGeneration() != weak->m_banner.generation())
            return false;
        return weak->queueAddToCurrent(id);
    };
    actions.dragChanged = [weak](bool active) {
        if (!weak)
            return;
        // The end of the drag clears the generation, so a drop has to reach addToCurrent before
        // dragChanged(false) or it is refused.
        weak->m_queue.setDragGeneration(active ? std::optional<quint64>(weak->m_banner.generation()) : std::nullopt);
        if (weak->m_flow)
            weak->m_flow->copyDragChanged(active);
    };
    return actions;
}

void NotificationEngine::queueSortFirst(QUuid id)
{
    qsizetype index = indexOfId(m_queue.arrivalQueue(), id);
    if (index < 0)
        return;
    // A grouped entry is placed by the first member of its group. The neighbour of a later member
    // could belong to the same group, and queueReorder refuses such a pair.
    if (const auto group = m_queue.arrivalQueue().at(index).groupID) {
        for (qsizetype i = 0; i < m_queue.arrivalQueue().size(); ++i)
            if (m_queue.arrivalQueue().at(i).groupID == group) {
                index = i;
                break;
            }
    }
    if (index == 0)
        return;
    // The target is the entry just before, so with a, b, c ungrouped, calling this for c gives a,
    // c, b; a group standing before is passed as a whole.
    queueReorder(id, m_queue.arrivalQueue().at(index - 1).id);
}

void NotificationEngine::queueTogglePick(QUuid id)
{
    if (!m_queue.queuePicking())
        return;
    QSet<QUuid> picks = *m_queue.queuePicking();
    // remove answers whether the id was picked, so a miss means it has to be added. Unpicking the
    // last entry leaves an empty set, and picking goes on.
    if (!picks.remove(id))
        picks.insert(id);
    m_queue.setPicking(picks);
    refreshTray();
}

void NotificationEngine::queueCommitPicking()
{
    if (!m_queue.queuePicking()) {
        refreshTray();
        return;
    }
    const QSet<QUuid> picks = *m_queue.queuePicking();
    // A group needs at least two picks; with fewer, picking ends and the queue stays as it was.
    if (picks.size() < 2) {
        m_queue.setPicking(std::nullopt);
        refreshTray();
        return;
    }
    const QUuid group = QUuid::createUuid();
    QList<QueuedArrival> picked;
    qsizetype firstIndex = -1;
    // Walking the queue rather than the picks keeps queue order and skips picks that have left the
    // queue. The new group id replaces any the entry had.
    for (qsizetype i = 0; i < m_queue.arrivalQueue().size(); ++i) {
        if (!picks.contains(m_queue.arrivalQueue().at(i).id))
            continue;
        if (firstIndex < 0)
            firstIndex = i;
        QueuedArrival copy = m_queue.arrivalQueue().at(i);
        copy.groupID = group;
        picked.append(copy);
    }
    if (firstIndex < 0) {
        m_queue.setPicking(std::nullopt);
        refreshTray();
        return;
    }
    m_queue.editQueue([&](QList<QueuedArrival> &queue) { queue.removeIf([&](const QueuedArrival &e) { return picks.contains(e.id); }); });
    m_queue.editQueue([&](QList<QueuedArrival> &queue) {
        // No picked entry stands before firstIndex, so it still fits after the removal. Picking b
        // and d from a, b, c, d gives firstIndex 1, leaves a, c and ends as a, b, d, c.
        const qsizetype at = std::min(firstIndex, queue.size());
        for (qsizetype i = 0; i < picked.size(); ++i)
            queue.insert(at + i, picked.at(i));
    });
    m_queue.setPicking(std::nullopt);
    refreshTray();
}

void NotificationEngine::queueGroupAll()
{
    const QUuid group = QUuid::createUuid();
    // Earlier groups dissolve into this one, since every entry's id is overwritten; the order
    // stays.
    for (qsizetype i = 0; i < m_queue.arrivalQueue().size(); ++i)
        m_queue.editQueue([&](QList<QueuedArrival> &queue) { queue[i].groupID = group; });
    if (m_queue.queuePicking())
        m_queue.setPicking(std::nullopt);
    refreshTray();
}

void NotificationEngine::queueUngroup(QUuid groupID)
{
    for (qsizetype i = 0; i < m_queue.arrivalQueue().size(); ++i)
        if (m_queue.arrivalQueue().at(i).groupID == groupID)
            m_queue.editQueue([&](QList<QueuedArrival> &queue) { queue[i].groupID.reset(); });
    refreshTray();
}

void NotificationEngine::queueClear()
{
    m_queue.clear();
    refreshTray();
}

bool NotificationEngine::queueReorder(QUuid dragged, QUuid target)
{
    if (dragged == target)
        return false;
    const qsizetype draggedIndex = indexOfId(m_queue.arrivalQueue(), dragged);
    const qsizetype targetIndex = indexOfId(m_queue.arrivalQueue(), target);
    if (draggedIndex < 0 || targetIndex < 0)
        return false;
    // Copies, because the edit below removes entries and shifts the indexes while both are still
    // needed.
    const QueuedArrival d = m_queue.arrivalQueue().at(draggedIndex);
    const QueuedArrival t = m_queue.arrivalQueue().at(targetIndex);
    // Members of one group cannot be reordered among themselves. Two ungrouped entries also have
    // equal group ids, so the first test lets them through.
    if (d.groupID && d.groupID == t.groupID)
        return false;
    const QList<QueuedArrival> moving = memberSet(m_queue.arrivalQueue(), d);
    QSet<QUuid> movingIds;
    for (const QueuedArrival &e : moving)
        movingIds.insert(e.id);
    m_queue.editQueue([&](QList<QueuedArrival> &queue) { queue.removeIf([&](const QueuedArrival &e) { return movingIds.contains(e.id); }); });

    const auto matches = [&](const QueuedArrival &e) { return e.id == t.id || (t.groupID && e.groupID == t.groupID); };
    qsizetype insertAt = m_queue.arrivalQueue().size();
    // The direction picks the side: moving up lands before the target's first member, moving down
    // after its last. In a, b, c, d, dragging a onto c leaves b, c, d, finds c at 1, inserts at 2
    // and gives b, c, a, d.
    if (draggedIndex >= targetIndex) {
        for (qsizetype i = 0; i < m_queue.arrivalQueue().size(); ++i)
            if (matches(m_queue.arrivalQueue().at(i))) {
                insertAt = i;
                break;
            }
    } else {
        for (qsizetype i = m_queue.arrivalQueue().size() - 1; i >= 0; --i)
            if (matches(m_queue.arrivalQueue().at(i))) {
                insertAt = i + 1;
                break;
            }
    }
    m_queue.editQueue([&](QList<QueuedArrival> &queue) {
        for (qsizetype i = 0; i < moving.size(); ++i)
            queue.insert(insertAt + i, moving.at(i));
    });
    refreshTray();
    return true;
}

bool NotificationEngine::queueAddToCurrent(QUuid id)
{
    // The banner takes more files only while it still waits for the person's choice or question.
    const bool waiting = isState<BannerState::awaitingChoice>(m_banner.currentState()) || isState<BannerState::groupAwaitingChoice>(m_banner.currentState())
        || (isState<BannerState::hotkeyListening>(m_banner.currentState()) && m_tasks.hotkeyWaitActive());
    if (!waiting || m_group.dispatched())
        return false;
    const qsizetype index = indexOfId(m_queue.arrivalQueue(), id);
    if (index < 0)
        return false;
    const QList<QueuedArrival> moving = memberSet(m_queue.arrivalQueue(), m_queue.arrivalQueue().at(index));
    QList<DetectedFile> current;
    if (!m_group.members().isEmpty())
        current = m_group.members();
    else if (m_arrival.lastDetectedFile())
        current = {*m_arrival.lastDetectedFile()};
    // A group joins whole or not at all: two files on the banner and a waiting group of three need
    // room for five.
    if (current.isEmpty() || current.size() + moving.size() > kBannerGroupMax)
        return false;

    QSet<QString> settled;
    // A group keeps its own settled paths, while a single file has just one flag, which is turned
    // into a path here.
    if (!m_group.members().isEmpty()) {
        settled = m_group.stablePaths();
    } else if (m_arrival.currentFileStable()) {
        for (const DetectedFile &f : std::as_const(current))
            settled.insert(f.path());
    }
    for (const QueuedArrival &e : moving)
        if (e.stable)
            settled.insert(e.file.path());

    QSet<QUuid> movingIds;
    for (const QueuedArrival &e : moving)
        movingIds.insert(e.id);
    // The queue is touched only now, after the last refusal, so a refused drop loses no entry.
    m_queue.editQueue([&](QList<QueuedArrival> &queue) { queue.removeIf([&](const QueuedArrival &e) { return movingIds.contains(e.id); }); });
    if (m_queue.queuePicking())
        m_queue.setPicking(std::nullopt);

    QHash<QString, SortRequestOrigin> origins;
    // Files already on the banner keep their origin and those joining bring their own, so a
    // background arrival does not turn into a user request by being grouped.
    if (!m_group.members().isEmpty()) {
        origins = m_group.origins();
    } else {
        for (const DetectedFile &f : std::as_const(current))
            origins.insert(f.path(), m_arrival.currentFileOrigin());
    }
    QList<DetectedFile> files = current;
    for (const QueuedArrival &e : moving) {
        origins.insert(e.file.path(), e.origin);
        files.append(e.file);
    }
    activateGroup(files, settled, true, origins);
    refreshTray();
    return true;
}

} // namespace quimo
