#include "DataStoreCore.h"

#include "core/Log.h"
#include "model/MemoryEntry.h"

#include <QDateTime>

#include <limits>

namespace quimo {

DataStoreCore::DataStoreCore(std::unique_ptr<ModelContext> context) : m_context(std::move(context)) {}

void DataStoreCore::ensureAutosave()
{
    if (m_autosave)
        return;
    m_autosave = true;
    Log::info(QStringLiteral("DataStore"), QStringLiteral("enabled autosave on background context"));
}

DataStoreCore::Result<void> DataStoreCore::save()
{
    // A refused save is taken back by the actor when the operation fails.
    if (auto saved = m_context->save(); !saved)
        return std::unexpected(DataStoreError::fromStore(saved.error()));
    return {};
}

Instant DataStoreCore::calendarDaysAfter(Instant start, qint64 days)
{
    qint64 ms = start.nanoseconds / 1'000'000;
    if (start.nanoseconds % 1'000'000 < 0)
        --ms;
    // The instants span some 585 years (213,600 days): a longer step leaves
    // the range from any start, and QDateTime wraps around on steps of
    // millions of years. The plain step saturates at the range's end.
    constexpr qint64 kBeyondAnyInstant = 214'000;
    if (days > kBeyondAnyInstant || days < -kBeyondAnyInstant)
        return start.addDays(days);
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(ms, Qt::LocalTime);
    const QDateTime moved = local.addDays(days);
    if (!local.isValid() || !moved.isValid())
        return start.addDays(days);
    // Both are far inside 64 bits (QDateTime's range is some 292 million
    // years); the sum with `start` is held to the instants' range.
    return start.addMilliseconds(moved.toMSecsSinceEpoch() - ms);
}

// ---------------------------------------------------------------------------
// Memories

DataStoreCore::Result<std::vector<MemorySnapshot>> DataStoreCore::fetchActiveMemories(int limit)
{
    // A negative limit asks for nothing.
    const int wanted = std::max(0, limit);
    FetchDescriptor descriptor;
    descriptor.sortBy = {SortDescriptor::reverse(QStringLiteral("lastUsedAt"))};
    descriptor.fetchLimit = int(std::min<qint64>(qint64(wanted) * 3, std::numeric_limits<int>::max()));
    auto memories = m_context->fetch<MemoryEntry>(descriptor);
    if (!memories)
        return std::unexpected(DataStoreError::fromStore(memories.error()));
    std::vector<MemorySnapshot> out;
    for (const MemoryEntry &memory : *memories) {
        if (int(out.size()) >= wanted)
            break;
        const float confidence = memory.confidence();
        if (!(confidence >= 0.3f)) // NaN is not kept either
            continue;
        out.push_back(MemorySnapshot{rawValue(memory.category()), memory.content(), confidence});
    }
    return out;
}

DataStoreCore::Result<void> DataStoreCore::pruneStaleMemories()
{
    const Instant current = now();
    const Instant neverUsedCutoff = calendarDaysAfter(current, -90);
    const Instant decayCutoff = calendarDaysAfter(current, -180);
    auto memories = m_context->fetch<MemoryEntry>();
    if (!memories)
        return std::unexpected(DataStoreError::fromStore(memories.error()));
    for (MemoryEntry &memory : *memories) {
        if (memory.useCount() == 0) {
            if (memory.createdAt() < neverUsedCutoff)
                m_context->remove(memory);
        } else if (memory.lastUsedAt() < decayCutoff) {
            const float lowered = memory.confidence() - 0.1f;
            memory.setConfidence(lowered);
            if (lowered < 0.2f)
                m_context->remove(memory);
        }
    }
    return save();
}

} // namespace quimo
