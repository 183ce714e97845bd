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


struct Prepared {
    std::optional<QString> sourceDomain;
    std::shared_ptr<StashManager::PreparedStash> prepared;
    StashError error;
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
    const auto notMoved = [self, owned, url = file.url](const StashError &error) {
        if (self && self->m_dragCopy && self->m_dragCopy->finishOwnedMove(owned, false))
            self->handleFileLost(url);
        return StashResult(std::unexpected(error));
    };
    const StashReadiness snapshot = *readiness;
    auto preparing = runOnWorker([source = file.path(), snapshot] {
        Prepared result{SortHistoryEvidence::sourceDomain(source), nullptr, {}};
        if (auto prepared = StashManager::prepareStash(source, snapshot))
            result.prepared = std::make_shared<StashManager::PreparedStash>(std::move(*prepared));
        else
            result.error = prepared.error();
        return result;
    });
    Prepared prepared = co_await preparing;
    if (!prepared.prepared)
        co_return notMoved(prepared.error);
    // Dropped on a worker: a preparation that is not moved removes its backup.
    const auto drop = [](std::shared_ptr<StashManager::PreparedStash> unmoved) {
        return runOnWorker([unmoved = std::move(unmoved)]() mutable { unmoved.reset(); });
    };

    // The records first, in the store file itself; the file moves only once
    // they are written, and a record that cannot be written moves nothing.
    const StashManager::StashedFile &planned = prepared.prepared->planned();
    const QString stashName = QFileInfo(planned.destination).fileName();
    const QString fromFolder = QFileInfo(file.path()).path();
    StashingRecords records;
    records.backup.move.filename = stashName;
    records.backup.move.fileExtension = file.fileExtension;
    records.backup.move.fileSize = planned.fileSize;
    records.backup.move.sourcePath = homeAbbreviated(fromFolder);
    records.backup.move.destinationPath = homeAbbreviated(QFileInfo(planned.destination).path());
    records.backup.move.confidence = ConfidenceLevel::high;
    records.backup.move.trigger = RoutingTrigger::stash;
    records.backup.move.action = HistoryAction::move;
    records.backup.move.originalFilename = file.url.fileName();
    records.backup.originalPath = file.path();
    records.backup.vaultFilename = planned.vaultFilename;
    records.backup.isLargeFile = planned.isLargeFile;
    records.vaultRetentionDays = int(daysSetting(QStringLiteral("vaultRetentionDays")));
    records.stashName = stashName;
    records.fileExtension = file.fileExtension.toLower();
    records.fromFolder = fromFolder;
    records.stashPath = planned.destination;
    records.lifeDays = int(stashLife);
    records.sourceDomain = prepared.sourceDomain;
    records.identity = planned.identity;
    auto beginning = store->beginStashing(std::move(records));
    const auto rows = co_await beginning;
    if (!rows) {
        Log::error(QString(), QStringLiteral("Stash not made: its records could not be written: %1").arg(rows.error().description()));
        co_await drop(std::move(prepared.prepared));
        // Said as a person reads it, in the words of the sort's journal.
        co_return notMoved(StashError{StashError::Kind::notRecorded, FileAccessError{.message = rows.error().whyNotWritten()}});
    }

    // A move not made takes its records back; a row left pending meanwhile
    // is settled at the next start from where the file lies.
    const auto abandon = [](std::shared_ptr<DataStore> records, StashingRows made) -> QCoro::Task<void> {
        auto abandoning = records->abandonStashing(std::move(made));
        if (const auto abandoned = co_await abandoning; !abandoned)
            Log::error(QString(), QStringLiteral("the records of a stash not made stay pending: %1").arg(abandoned.error().description()));
    };
    // Dismissed while its records were written: nothing moves.
    if (!self || !mayStart() || task.isCancelled()) {
        co_await drop(std::move(prepared.prepared));
        co_await abandon(store, *rows);
        co_return notMoved(cancelledStash());
    }

    auto moving = runOnWorker([prepared = std::move(prepared.prepared)]() { return StashManager::finishStash(std::move(*prepared)); });
    const auto moved = co_await moving;
    if (!moved) {
        co_await abandon(store, *rows);
        co_return notMoved(moved.error());
    }

    // From here on nothing is cancelled: the file has moved, its records are settled.
    const StashManager::StashedFile &stashed = *moved;
    const QUrl destination = QUrl::fromLocalFile(stashed.destination);
    if (self) {
        if (operation)
            operation->moved(file.path(), stashed.destination, snapshot.device, snapshot.inode);
        if (m_dragCopy)
            m_dragCopy->finishOwnedMove(owned, true);
        if (mayStart() && m_arrival.lastDetectedFile() && m_arrival.lastDetectedFile()->url == file.url)
            m_result.stashed(destination);
    }
    auto finishing = store->finishStashing(*rows, stashed.identity);
    const auto finished = co_await finishing;
    if (!finished)
        Log::error(QString(), QStringLiteral("Stash moved file but could not settle its records: %1").arg(finished.error().description()));
    postFileChange();
    co_return StashOutcome{destination, bool(finished)};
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
