#include "Housekeeping.h"

#include "core/Async.h"
#include "core/FileOps.h"
#include "core/Log.h"
#include "platform/DownloadHistory.h"
#include "voice/TempWavFile.h"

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
        for (const auto &file : *expired)
            ids.push_back(file.recordId);
        // The records go first: a backup whose row turned pending since it was
        // collected (an undo begun meanwhile) keeps its record, and so its file.
        // A crash after the commit leaves only orphans for the clean-up below.
        const auto removed = co_await store.commitVaultPurge(ids);
        if (!removed) {
            Log::error(startup, QStringLiteral("vault purge error: %1").arg(removed.error()));
        } else {
            for (const QString &filename : *removed)
                vault.removeVaultFile(filename);
            if (!removed->empty())
                Log::info(startup, QStringLiteral("purged %1 expired vault files").arg(removed->size()));
        }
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

    // Private copies of browser histories that a crash left in the runtime
    // folder (they hold the user's browsing).
    auto sweeping = runOnWorker([] { return DownloadHistory::sweepLeftoverCopies(); });
    if (const int swept = co_await sweeping; swept > 0)
        Log::info(startup, QStringLiteral("removed %1 leftover history copies").arg(swept));
    // Voice recordings a crash left there too.
    auto recordings = runOnWorker([] { return TempWavFile::sweepLeftovers(); });
    if (const int swept = co_await recordings; swept > 0)
        Log::info(startup, QStringLiteral("removed %1 leftover voice recordings").arg(swept));
}

} // namespace quimo::Housekeeping
