#pragma once

#include "Housekeeping.h"

#include <memory>

namespace quimo {

class ChatMoveJournal;
class DataStore;
class ModelContainer;

// The housekeeping's store calls, on a data store and a journal of its own
// (not the arrival engine's), so they run beside the other instances.
class StoreHousekeeping final : public HousekeepingStore
{
public:
    explicit StoreHousekeeping(std::shared_ptr<ModelContainer> container);
    ~StoreHousekeeping() override;

    QCoro::Task<Result<void>> recoverPendingChatMoves() override;
    QCoro::Task<Result<std::vector<ExpiredVaultFile>>> collectExpiredVault() override;
    QCoro::Task<Result<std::vector<QString>>> commitVaultPurge(std::vector<PersistentIdentifier> ids) override;
    QCoro::Task<Result<QSet<QString>>> allVaultFilenames() override;
    QCoro::Task<Result<void>> pruneStaleMemories() override;
    QCoro::Task<Result<void>> pruneHistory(int cap) override;

private:
    std::unique_ptr<DataStore> m_store;
    std::unique_ptr<ChatMoveJournal> m_journal;
};

// The vault folder's side, through the vault manager.
class VaultHousekeeping final : public HousekeepingVault
{
public:
    void removeVaultFile(const QString &filename) override;
    std::expected<void, QString> cleanOrphans(const QSet<QString> &knownFilenames) override;
};

} // namespace quimo
