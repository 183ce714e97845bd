// The stash routine: the one way the application itself puts a file into
// the Stash, with its vault backup and its vault, stash and history records.

#include "NotificationEngine.h"

#include "ArrivalOperation.h"

#include "core/Log.h"
#include "core/UserDefaults.h"
#include "store/DataStore.h"
#include "tools/SortHistoryEvidence.h"

#include <QDir>
#include <QScopeGuard>
#include <QFileInfo>

namespace quimo {

namespace {

StashError cancelledStash()
{
    return StashError{StashError::Kind::cancelled, {}};
}


struct MoveResult {
    std::optional<QString> sourceDomain;
    std::expected<StashManager::StashedFile, StashError> stashed;
};

} // namespace

qint64 NotificationEngine::daysSetting(const QString &key)
{
    const QVariant value = UserDefaults::standard().value(key);
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return value.toLongLong();
    default:
        return 7;
    }
}

QString NotificationEngine::homeAbbreviated(const QString &path)
{
    const QString home = QDir::homePath();
    if (home.isEmpty() || !path.startsWith(home))
        return path;
    return QStringLiteral("~") + path.mid(home.size());
}

QCoro::Task<NotificationEngine::StashResult> NotificationEngine::performStash(DetectedFile file, std::function<bool()> mayStart,
                                                                              TaskHandle task, std::shared_ptr<ArrivalOperation> operation)
{
    const QPointer<NotificationEngine> self(this);
    if (task.isCancelled() || !mayStart())
        co_return std::unexpected(cancelledStash());
    const QString path = QDir::cleanPath(file.path());
    if (m_stashing.paths().contains(path))
        co_return std::unexpected(cancelledStash()); // the other stash of this file goes on undisturbed
    m_stashing.begin(path);
    // The path leaves the in-flight set on every way out of the routine.
    const auto guard = qScopeGuard([self, path] {
        if (self)
            self->m_stashing.end(path);
    });

    if (!m_services.dataStore())
        co_return std::unexpected(StashError::from(StashReadiness::Failure::unavailable));
    const std::shared_ptr<DataStore> store = m_services.dataStore();
    const QList<QUrl> urls{file.url};
    const SortCopyMembership membership = m_dragCopy ? m_dragCopy->sortCopyMembership(urls) : SortCopyMembership{};
    const bool hasCopy = membership.kind == SortCopyMembership::Kind::members;
    const auto sameMembership = [&]() {
        if (!self || !self->m_dragCopy)
            return false;
        const SortCopyMembership now = self->m_dragCopy->sortCopyMembership(urls);
        return now.kind == SortCopyMembership::Kind::members && now.ids == membership.ids;
    };
    const qint64 stashLife = daysSetting(QStringLiteral("stashLifeDays"));

    // An empty file is as ready as any other once it stops changing.
    auto waiting = StashReadiness::wait(file.path(), kStashReadinessInterval, kStashReadinessTimeout, task, &clock());
    const auto readiness = co_await waiting;
    if (!self)
        co_return std::unexpected(cancelledStash());
    if (!readiness)
        co_return std::unexpected(StashError::from(readiness.error()));
    if (!mayStart() || task.isCancelled())
        co_return std::unexpected(cancelledStash());

    // A stash never waits for a copy still being prepared: it is frozen onto the file as it is.
    if (hasCopy && sameMembership()) {
        auto joining = m_dragCopy->finishOptionalCopyBeforeSort(urls, membership.ids, std::chrono::milliseconds(0));
        const bool joined = co_await joining;
        if (!self || !joined)
            co_return std::unexpected(cancelledStash());
    }
    if (!mayStart() || task.isCancelled())
        co_return std::unexpected(cancelledStash());

    // While the move runs, the file leaving the inbox is ours, not a lost file.
    const std::optional<QUuid> owned = hasCopy && sameMembership() ? m_dragCopy->beginOwnedMove(file.url) : std::nullopt;
    const StashReadiness snapshot = *readiness;
    auto moving = runOnWorker([source = file.path(), snapshot] {
        MoveResult result{SortHistoryEvidence::sourceDomain(source), StashManager::stashFile(source, snapshot)};
        return result;
    });
    const MoveResult moved = co_await moving;
    if (!self)
        co_return moved.stashed ? StashResult(StashOutcome{QUrl::fromLocalFile(moved.stashed->destination), false})
                                : StashResult(std::unexpected(moved.stashed.error()));
    if (!moved.stashed) {
        if (m_dragCopy && m_dragCopy->finishOwnedMove(owned, false))
            handleFileLost(file.url);
        co_return std::unexpected(moved.stashed.error());
    }

    const StashManager::StashedFile &stashed = *moved.stashed;
    const QUrl destination = QUrl::fromLocalFile(stashed.destination);
    if (operation)
        operation->moved(file.path(), stashed.destination, snapshot.device, snapshot.inode);
    if (m_dragCopy)
        m_dragCopy->finishOwnedMove(owned, true);
    if (mayStart() && m_arrival.lastDetectedFile() && m_arrival.lastDetectedFile()->url == file.url) {
        m_result.stashed(destination);
    }

    // From here on nothing is cancelled: the file has moved, its records follow.
    const QString stashName = QFileInfo(stashed.destination).fileName();
    const QString fromFolder = QFileInfo(file.path()).path();
    const auto incomplete = [&](const DataStoreError &error) {
        Log::error(QString(), QStringLiteral("Stash moved file but could not finish its records: %1").arg(error.description()));
        postFileChange();
        return StashResult(StashOutcome{destination, false});
    };
    auto vaulting = store->createVaultRecord(file.path(), stashed.vaultFilename, stashed.fileSize, stashed.isLargeFile,
                                             int(daysSetting(QStringLiteral("vaultRetentionDays"))));
    const auto vault = co_await vaulting;
    if (!vault)
        co_return incomplete(vault.error());
    auto entering = store->createStashEntry(stashName, file.fileExtension.toLower(), stashed.fileSize, fromFolder, stashed.destination,
                                            int(stashLife), moved.sourceDomain, stashed.identity);
    const auto entry = co_await entering;
    if (!entry)
        co_return incomplete(entry.error());
    FileMoveRecord record;
    record.filename = stashName;
    record.fileExtension = file.fileExtension;
    record.fileSize = stashed.fileSize;
    record.sourcePath = homeAbbreviated(fromFolder);
    record.destinationPath = homeAbbreviated(QFileInfo(stashed.destination).path());
    record.confidence = ConfidenceLevel::high;
    record.trigger = RoutingTrigger::stash;
    record.action = HistoryAction::move;
    record.originalFilename = file.url.fileName();
    record.vaultRecordId = *vault;
    auto recording = store->recordFileMove(record);
    const auto history = co_await recording;
    if (!history)
        co_return incomplete(history.error());
    postFileChange();
    co_return StashOutcome{destination, true};
}

// ---- the files being stashed ----

bool StashingPaths::begin(const QString &path)
{
    if (m_paths.contains(path))
        return false;
    m_paths.insert(path);
    announce();
    return true;
}

void StashingPaths::end(const QString &path)
{
    if (m_paths.remove(path))
        announce();
}

} // namespace quimo
