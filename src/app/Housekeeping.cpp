#include "Housekeeping.h"

#include "core/Async.h"
#include "core/FileOps.h"
#include "core/Log.h"

namespace quimo::Housekeeping {

QCoro::Task<void> recoverPendingMoves(HousekeepingStore &store)
{
    const auto recovered = co_await store.recoverPendingChatMoves();
    if (!recovered)
        Log::error(QStringLiteral("pending chat move recovery"), recovered.error());

    auto cleaning = runOnWorker([] { return FileOps::cleanInterruptedMoves(); });
    if (const auto cleaned = co_await cleaning; !cleaned)
        Log::error(QStringLiteral("interrupted move clean-up"), cleaned.error().message);
}

QCoro::Task<void> runAfterRecovery(HousekeepingStore &store, HousekeepingVault &vault)
{
    const QString startup = QStringLiteral("startup");

    if (const auto expired = co_await store.collectExpiredVault(); !expired) {
        Log::error(startup, QStringLiteral("vault purge error: %1").arg(expired.error()));
    } else {
        std::vector<PersistentIdentifier> ids;
        for (const auto &file : *expired) {
            vault.removeVaultFile(file.filename);
            ids.push_back(file.recordId);
        }
        const auto committed = co_await store.commitVaultPurge(ids);
        if (!committed)
            Log::error(startup, QStringLiteral("vault purge error: %1").arg(committed.error()));
        else if (!expired->empty())
            Log::info(startup, QStringLiteral("purged %1 expired vault files").arg(expired->size()));
    }

    if (const auto known = co_await store.allVaultFilenames(); !known) {
        Log::error(startup, QStringLiteral("cleanOrphans error: %1").arg(known.error()));
    } else if (const auto cleaned = vault.cleanOrphans(*known); !cleaned) {
        Log::error(startup, QStringLiteral("cleanOrphans error: %1").arg(cleaned.error()));
    }

    if (const auto pruned = co_await store.pruneStaleMemories(); !pruned)
        Log::error(startup, QStringLiteral("pruneStaleMemories error: %1").arg(pruned.error()));

    if (const auto pruned = co_await store.pruneHistory(kHistoryCap); !pruned)
        Log::error(startup, QStringLiteral("pruneHistory error: %1").arg(pruned.error()));
}

} // namespace quimo::Housekeeping
