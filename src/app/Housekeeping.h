#pragma once

#include "model/PersistentIdentifier.h"

#include <QCoro/QCoroTask>
#include <QSet>
#include <QString>

#include <expected>
#include <vector>

namespace quimo {

// The store calls of the housekeeping; each failure carries the error's text.
class HousekeepingStore
{
public:
    struct ExpiredVaultFile {
        QString filename;
        PersistentIdentifier recordId;
    };
    template <typename T>
    using Result = std::expected<T, QString>;

    virtual ~HousekeepingStore() = default;
    // Settles only journal rows begun before this process started: a move this
    // process began is never taken for an interrupted one.
    virtual QCoro::Task<Result<void>> recoverPendingChatMoves() = 0;
    virtual QCoro::Task<Result<std::vector<ExpiredVaultFile>>> collectExpiredVault() = 0;
    // Deletes the records that may go and answers the file names of those it
    // deleted; a record whose row turned pending meanwhile stays.
    virtual QCoro::Task<Result<std::vector<QString>>> commitVaultPurge(std::vector<PersistentIdentifier> ids) = 0;
    virtual QCoro::Task<Result<QSet<QString>>> allVaultFilenames() = 0;
    virtual QCoro::Task<Result<void>> pruneStaleMemories() = 0;
    virtual QCoro::Task<Result<void>> pruneHistory(int cap) = 0;
};

// The vault folder's side of the housekeeping.
class HousekeepingVault
{
public:
    virtual ~HousekeepingVault() = default;
    // Failures (a file already gone, say) are ignored.
    virtual void removeVaultFile(const QString &filename) = 0;
    virtual std::expected<void, QString> cleanOrphans(const QSet<QString> &knownFilenames) = 0;
};

namespace Housekeeping {

constexpr int kHistoryCap = 50'000;

// Recovers interrupted chat moves and removes the hidden copies interrupted
// moves left behind; logs their failures. Runs before anything can start a
// new move.
QCoro::Task<void> recoverPendingMoves(HousekeepingStore &store);

// The rest of the housekeeping, in order: expired vault backups, orphan vault
// files, stale memories, history beyond the cap. Each step logs its own failure
// and the next one still runs.
QCoro::Task<void> runAfterRecovery(HousekeepingStore &store, HousekeepingVault &vault);

} // namespace Housekeeping
} // namespace quimo
