/*
 * Forwards the housekeeping calls to the data store, the chat move journal and the vault manager,
 * and turns their errors into plain QString messages. Each store method awaits one call and passes
 * the outcome through describe(), except collectExpiredVault(), which also converts its records.
 * The vault calls are static and synchronous.
 */
#include "StoreHousekeeping.h"

#include "files/VaultManager.h"
#include "store/ChatMoveJournal.h"
#include "store/DataStore.h"

namespace quimo {
namespace {

template <typename T, typename E>
HousekeepingStore::Result<T> describe(std::expected<T, E> &&result)
{
    if (!result)
        return std::unexpected(result.error().description());
    // With void there is no value to move out and std::move(*result) would not compile, so the
    // cases are split at compile time.
    if constexpr (std::is_void_v<T>)
        return {};
    else
        return std::move(*result);
}

} // namespace

StoreHousekeeping::StoreHousekeeping(std::shared_ptr<ModelContainer> container)
    : m_store(std::make_unique<DataStore>(container)), m_journal(std::make_unique<ChatMoveJournal>(container))
{
}

// Defined here because the header only forward-declares DataStore and ChatMoveJournal, and
// unique_ptr needs the complete types to delete them.
StoreHousekeeping::~StoreHousekeeping() = default;

QCoro::Task<HousekeepingStore::Result<void>> StoreHousekeeping::recoverPendingChatMoves()
{
    auto task = m_journal->recoverPendingChatMoves();
    co_return describe(co_await task);
}

QCoro::Task<HousekeepingStore::Result<std::vector<HousekeepingStore::ExpiredVaultFile>>> StoreHousekeeping::collectExpiredVault()
{
    auto task = m_store->collectExpiredVault();
    auto expired = co_await task;
    if (!expired)
        co_return std::unexpected(expired.error().description());
    // Filled in ExpiredVaultFile's member order, filename before id; when nothing has expired the
    // result is an empty list, not an error.
    std::vector<ExpiredVaultFile> files;
    for (const auto &file : *expired)
        files.push_back({file.filename, file.id});
    co_return files;
}

QCoro::Task<HousekeepingStore::Result<std::vector<QString>>> StoreHousekeeping::commitVaultPurge(std::vector<PersistentIdentifier> ids)
{
    auto task = m_store->commitVaultPurge(std::move(ids));
    co_return describe(co_await task);
}

QCoro::Task<HousekeepingStore::Result<QSet<QString>>> StoreHousekeeping::allVaultFilenames()
{
    auto task = m_store->allVaultFilenames();
    co_return describe(co_await task);
}

QCoro::Task<HousekeepingStore::Result<void>> StoreHousekeeping::pruneStaleMemories()
{
    auto task = m_store->pruneStaleMemories();
    co_return describe(co_await task);
}

QCoro::Task<HousekeepingStore::Result<void>> StoreHousekeeping::pruneHistory(int cap)
{
    auto task = m_store->pruneHistory(cap);
    co_return describe(co_await task);
}

void VaultHousekeeping::removeVaultFile(const QString &filename)
{
    VaultManager::deleteVaultFile(filename);
}

std::expected<void, QString> VaultHousekeeping::cleanOrphans(const QSet<QString> &knownFilenames)
{
    const auto cleaned = VaultManager::cleanOrphans(knownFilenames);
    // This error carries a message field that may be empty; the fixed text then takes its place,
    // so the caller still gets a reason.
    if (!cleaned)
        return std::unexpected(cleaned.error().message.isEmpty() ? QStringLiteral("the vault folder could not be read")
                                                                 : cleaned.error().message);
    return {};
}

} // namespace quimo
