#include "VaultClearing.h"

#include "core/Async.h"
#include "core/Log.h"
#include "store/DataStore.h"

namespace quimo::VaultManager {

QCoro::Task<std::expected<Stats, QString>> clearVault(DataStore &store)
{
    const QString component = QStringLiteral("Vault");
    auto collecting = store.collectClearableVault();
    const auto clearable = co_await collecting;
    if (!clearable)
        co_return std::unexpected(clearable.error().description());
    std::vector<PersistentIdentifier> ids;
    for (const ExpiredVaultFile &file : *clearable)
        ids.push_back(file.id);
    // The records go first, so no record is left naming a file that is gone.
    auto committing = store.commitVaultPurge(std::move(ids));
    const auto removed = co_await committing;
    if (!removed)
        co_return std::unexpected(removed.error().description());
    // Read after the commit: the records that stay (pending moves, and
    // backups recorded since the collection) keep their files.
    auto listing = store.allVaultFilenames();
    const auto recorded = co_await listing;
    if (!recorded)
        co_return std::unexpected(recorded.error().description());
    const QSet<QString> released(removed->begin(), removed->end());
    auto clearing = runOnWorker([released, recorded = *recorded] { return clearEntries(released, recorded); });
    const auto cleared = co_await clearing;
    if (!cleared)
        co_return std::unexpected(cleared.error().message);
    Log::info(component, QStringLiteral("cleared the vault: %1 backups left").arg(cleared->fileCount));
    co_return *cleared;
}

} // namespace quimo::VaultManager
