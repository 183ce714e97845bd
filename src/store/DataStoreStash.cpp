#include "DataStoreCore.h"

#include "DataStoreFileServices.h"
#include "OwnJournalRows.h"
#include "core/FileOps.h"
#include "core/Log.h"
#include "model/HistoryEntry.h"
#include "model/ModelContainer.h"
#include "model/StashEntry.h"

#include <QDir>
#include <QScopeGuard>
#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <mutex>

#include <fcntl.h>
#include <unistd.h>

namespace quimo {

namespace {

using StashCode = DataStoreError::Code;

QString stashLastComponent(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? path : path.mid(slash + 1);
}

QString stashFolderOf(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return QString();
    return slash == 0 ? QStringLiteral("/") : path.left(slash);
}

// "pdf" for "Report.PDF"; empty without an extension.
QString lowerExtensionOf(const QString &path)
{
    const QString name = stashLastComponent(path);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0 || dot == name.size() - 1)
        return QString();
    return name.mid(dot + 1).toLower();
}

bool isTrashJournalRow(const HistoryEntry &row)
{
    return row.action() == HistoryAction::trash && row.ruleType() == JournalMarker::stashTrash && row.isPending();
}

// The plan of an open trash journal row for this stash row, or nothing when
// the row is not one.
std::optional<StashTrashPlan> openJournalPlan(const HistoryEntry &row, const StashEntry &stash)
{
    if (!isTrashJournalRow(row))
        return std::nullopt;
    const auto device = row.identityDeviceId();
    const auto inode = row.identityFileId();
    const auto size = row.identityFileSize();
    const auto modified = row.identityModifiedAt();
    const auto current = row.currentFilePath();
    if (!device || !inode || !size || !modified || !current || *current != stash.stashPath())
        return std::nullopt;
    return StashTrashPlan{stash.id(), stash.stashPath(), *device, *inode, *size, *modified, row.identityCreatedAt()};
}

// The file as it was stashed, when the record knows it.
std::optional<StashFileIdentity> recordedIdentity(const StashEntry &stash)
{
    const auto device = stash.identityDeviceId();
    const auto inode = stash.identityFileId();
    if (!device || !inode)
        return std::nullopt;
    return StashFileIdentity{*device, *inode, stash.identityCreatedAt()};
}

void recordIdentity(StashEntry &entry, const std::optional<StashFileIdentity> &identity)
{
    if (!identity)
        return;
    entry.setIdentityDeviceId(identity->device);
    entry.setIdentityFileId(identity->inode);
    entry.setIdentityCreatedAt(identity->created);
}

// Every store of the process writes the stash records through a context of
// its own: a look for the record of a path and the write that follows it are
// one step across all of them, or a file adopted by the Stash screen and its
// own record written at the same moment both find none and the file gets two.
std::mutex &recordsOfAPath()
{
    static std::mutex mutex;
    return mutex;
}

Predicate byId(const QUuid &id)
{
    return Predicate::equal(QStringLiteral("id"), Value(id));
}

} // namespace

DataStoreCore::Result<PersistentIdentifier> DataStoreCore::createStashEntry(const QString &filename, const QString &fileExtension,
                                                                            qint64 fileSize, const QString &originalPath,
                                                                            const QString &stashPath, int lifeDays,
                                                                            const std::optional<QString> &sourceDomain,
                                                                            const std::optional<StashFileIdentity> &identity)
{
    ensureAutosave();
    const std::scoped_lock oneAtATime(recordsOfAPath());
    const Instant writtenAt = now();
    const Instant expiresAt = calendarDaysAfter(writtenAt, lifeDays);
    // The file is in the stash folder before its record is written, and a
    // Stash screen shown meanwhile adopts a file it finds without a record.
    // That record is this very file's (its path, no origin, the same file
    // identity): it becomes this record instead of a second row for one file.
    auto adopted = adoptedRecord(stashPath, identity);
    if (!adopted)
        return std::unexpected(adopted.error());
    if (*adopted) {
        StashEntry &entry = **adopted;
        entry.setFilename(filename);
        entry.setFileExtension(fileExtension);
        entry.setFileSize(fileSize);
        entry.setOriginalPath(originalPath);
        entry.setStashedAt(writtenAt);
        entry.setExpiresAt(expiresAt);
        entry.setSourceDomain(sourceDomain);
        if (auto saved = save(); !saved)
            return std::unexpected(saved.error());
        return entry.persistentModelID();
    }
    StashEntry entry(QUuid::createUuid(), filename, fileExtension, fileSize, originalPath, stashPath, writtenAt, expiresAt, sourceDomain);
    recordIdentity(entry, identity);
    m_context->insert(entry);
    if (auto saved = save(); !saved)
        return std::unexpected(saved.error());
    return entry.persistentModelID();
}

DataStoreCore::Result<std::optional<StashEntry>> DataStoreCore::adoptedRecord(const QString &stashPath,
                                                                             const std::optional<StashFileIdentity> &identity)
{
    // Without the file's identity a record at its path may be another
    // file's that was there before: it is not taken for this one.
    if (!identity)
        return std::optional<StashEntry>();
    FetchDescriptor atPath;
    atPath.predicate = Predicate::equal(QStringLiteral("stashPath"), Value(stashPath));
    auto rows = m_context->fetch<StashEntry>(atPath);
    if (!rows)
        return std::unexpected(DataStoreError::fromStore(rows.error()));
    for (StashEntry &row : *rows)
        if (row.originalPath().isEmpty() && recordedIdentity(row) == identity)
            return std::optional<StashEntry>(row);
    return std::optional<StashEntry>();
}

DataStoreCore::Result<std::optional<StashSnapshot>> DataStoreCore::stashSnapshot(const QUuid &id)
{
    auto stash = fetchById<StashEntry>(id);
    if (!stash)
        return std::unexpected(stash.error());
    if (!*stash)
        return std::optional<StashSnapshot>();
    auto row = fetchById<HistoryEntry>(id);
    if (!row)
        return std::unexpected(row.error());
    StashSnapshot snapshot{id, (*stash)->stashPath(), (*stash)->expiresAt(), std::nullopt, recordedIdentity(**stash)};
    if (*row) {
        snapshot.pending = openJournalPlan(**row, **stash);
        if (!snapshot.pending)
            return std::unexpected(DataStoreError::of(StashCode::fileReadCorruptFile));
    }
    return std::optional<StashSnapshot>(snapshot);
}

DataStoreCore::Result<std::vector<QUuid>> DataStoreCore::expiredStashIDs(Instant at)
{
    FetchDescriptor expired;
    expired.predicate = Predicate::less(QStringLiteral("expiresAt"), Value(at));
    auto rows = m_context->fetch<StashEntry>(expired);
    if (!rows)
        return std::unexpected(DataStoreError::fromStore(rows.error()));
    std::vector<QUuid> ids;
    ids.reserve(rows->size());
    for (const StashEntry &row : *rows)
        ids.push_back(row.id());
    return ids;
}

DataStoreCore::Result<std::optional<StashTrashPlan>> DataStoreCore::beginStashTrash(const StashTrashPlan &plan, bool expiredOnly)
{
    auto snapshot = stashSnapshot(plan.id);
    if (!snapshot)
        return std::unexpected(snapshot.error());
    if (!*snapshot)
        return std::optional<StashTrashPlan>();
    if (expiredOnly && !((*snapshot)->expiresAt < now()))
        return std::optional<StashTrashPlan>();
    // A move begun earlier resumes with the identity recorded then.
    if ((*snapshot)->pending)
        return (*snapshot)->pending;
    if ((*snapshot)->path != plan.source)
        return std::unexpected(DataStoreError::of(StashCode::fileReadCorruptFile));
    // The stashed file left its place and another one took its name: that
    // one is not ours to throw away, and the item is gone.
    if ((*snapshot)->recorded && !plan.isFile(*(*snapshot)->recorded)) {
        auto stash = fetchById<StashEntry>(plan.id);
        if (!stash)
            return std::unexpected(stash.error());
        if (*stash)
            m_context->remove(**stash);
        if (auto saved = save(); !saved)
            return std::unexpected(saved.error());
        Log::info(QStringLiteral("DataStore.beginStashTrash"),
                  QStringLiteral("record dropped, another file lies at its path (%1)").arg(plan.id.toString(QUuid::WithoutBraces).toUpper()));
        return std::optional<StashTrashPlan>();
    }

    const QString name = stashLastComponent(plan.source);
    HistoryEntry::Init init;
    init.id = plan.id;
    init.filename = name;
    init.fileExtension = lowerExtensionOf(plan.source);
    init.fileSize = plan.size;
    init.sourcePath = stashFolderOf(plan.source);
    init.destinationPath = QString();
    init.confidence = ConfidenceLevel::high;
    init.trigger = RoutingTrigger::stash;
    init.ruleType = JournalMarker::stashTrash;
    init.timestamp = now();
    init.isPending = true;
    init.action = HistoryAction::trash;
    init.originalFilename = name;
    init.currentFilePath = plan.source;
    init.identityDeviceId = plan.device;
    init.identityFileId = plan.inode;
    init.identityFileSize = plan.size;
    init.identityModifiedAt = plan.modified;
    init.identityCreatedAt = plan.created;
    HistoryEntry row(init);
    m_context->insert(row);
    if (auto saved = m_context->save(); !saved) {
        m_context->rollback();
        return std::unexpected(DataStoreError::fromStore(saved.error()));
    }

    // Read back through a context of its own, which sees what the store holds
    // rather than what this context caches.
    const auto readBackFailed = [this](std::optional<ObjectStoreError> error = std::nullopt) {
        m_context->rollback();
        return std::unexpected(error ? DataStoreError::fromStore(*error) : DataStoreError::of(StashCode::fileWriteUnknown));
    };
    if (!m_container)
        return readBackFailed();
    auto fresh = m_container->makeContext();
    if (!fresh)
        return readBackFailed(fresh.error());
    FetchDescriptor descriptor;
    descriptor.predicate = byId(plan.id);
    auto rows = (*fresh)->fetch<HistoryEntry>(descriptor);
    if (!rows)
        return readBackFailed(rows.error());
    if (rows->empty())
        return readBackFailed();
    const HistoryEntry &written = rows->front();
    if (!isTrashJournalRow(written) || written.currentFilePath() != plan.source || written.identityDeviceId() != plan.device
        || written.identityFileId() != plan.inode || written.identityFileSize() != plan.size
        || written.identityModifiedAt() != plan.modified || written.identityCreatedAt() != plan.created)
        return readBackFailed();
    return std::optional<StashTrashPlan>(plan);
}

DataStoreCore::Result<void> DataStoreCore::finishStashTrash(const QUuid &id, const QString &destination)
{
    auto stash = fetchById<StashEntry>(id);
    if (!stash)
        return std::unexpected(stash.error());
    if (!*stash)
        return std::unexpected(DataStoreError::of(StashCode::fileReadCorruptFile));
    auto row = fetchById<HistoryEntry>(id);
    if (!row)
        return std::unexpected(row.error());
    if (!*row || !isTrashJournalRow(**row) || (*row)->currentFilePath() != (*stash)->stashPath())
        return std::unexpected(DataStoreError::of(StashCode::fileReadCorruptFile));

    const QString path = QDir::cleanPath(destination);
    (*row)->setDestinationPath(stashFolderOf(path));
    (*row)->setFilename(stashLastComponent(path));
    (*row)->setCurrentFilePath(path);
    (*row)->setIsPending(false);
    m_context->remove(**stash);
    if (auto saved = m_context->save(); !saved) {
        m_context->rollback();
        return std::unexpected(DataStoreError::fromStore(saved.error()));
    }
    return {};
}

DataStoreCore::Result<void> DataStoreCore::extendStashEntry(const QUuid &id, qint64 additionalDays)
{
    auto stash = fetchById<StashEntry>(id);
    if (!stash)
        return std::unexpected(stash.error());
    if (!*stash)
        return {};
    auto row = fetchById<HistoryEntry>(id);
    if (!row)
        return std::unexpected(row.error());
    if (*row) {
        // Extending cancels a move to the Trash that was begun and not finished.
        if ((*row)->action() != HistoryAction::trash || !(*row)->isPending())
            return std::unexpected(DataStoreError::of(StashCode::fileReadCorruptFile));
        m_context->remove(**row);
    }
    (*stash)->setExpiresAt(calendarDaysAfter((*stash)->expiresAt(), additionalDays));
    if (auto saved = m_context->save(); !saved) {
        m_context->rollback();
        return std::unexpected(DataStoreError::fromStore(saved.error()));
    }
    return {};
}

DataStoreCore::Result<void> DataStoreCore::deleteOrphanedStashEntries(const std::vector<QUuid> &ids)
{
    if (ids.empty())
        return {};
    std::vector<StashEntry> stashRows;
    for (const QUuid &id : ids) {
        auto row = fetchById<StashEntry>(id);
        if (!row)
            return std::unexpected(row.error());
        if (*row)
            stashRows.push_back(**row);
    }
    FetchDescriptor completed;
    completed.predicate = Predicate::equal(QStringLiteral("isPending"), Value(false))
                          && Predicate::equal(QStringLiteral("isUndone"), Value(false))
                          && Predicate::equal(QStringLiteral("ruleType"), Value(JournalMarker::chatTransaction));
    auto moves = m_context->fetch<HistoryEntry>(completed);
    if (!moves)
        return std::unexpected(DataStoreError::fromStore(moves.error()));
    // The stashing itself taken back from History: the file went back where
    // it came from, and the record's item with it.
    FetchDescriptor undone;
    undone.predicate = Predicate::equal(QStringLiteral("isUndone"), Value(true));
    auto undoneRows = m_context->fetch<HistoryEntry>(undone);
    if (!undoneRows)
        return std::unexpected(DataStoreError::fromStore(undoneRows.error()));
    std::erase_if(*undoneRows, [](const HistoryEntry &e) { return e.trigger() != RoutingTrigger::stash; });

    for (const StashEntry &stash : stashRows) {
        auto snapshot = stashSnapshot(stash.id());
        if (!snapshot)
            return std::unexpected(snapshot.error());
        if (!*snapshot || (*snapshot)->pending)
            continue;
        const QString stashPath = stash.stashPathOnDisk();
        const auto inPlace = [&](const QString &folder, const QString &name) {
            return QDir::cleanPath(folder + QLatin1Char('/') + name) == stashPath;
        };
        const bool movedOut = std::any_of(moves->begin(), moves->end(), [&](const HistoryEntry &move) {
            return move.timestamp() >= stash.stashedAt()
                && inPlace(move.sourceFolderOnDisk(), move.originalFilename().value_or(move.filename()));
        });
        const bool putBack = std::any_of(undoneRows->begin(), undoneRows->end(), [&](const HistoryEntry &stashing) {
            return stashing.timestamp() >= stash.stashedAt() && inPlace(stashing.destinationFolderOnDisk(), stashing.filename());
        });
        if (movedOut || putBack)
            m_context->remove(stash);
    }
    if (auto saved = m_context->save(); !saved) {
        m_context->rollback();
        return std::unexpected(DataStoreError::fromStore(saved.error()));
    }
    return {};
}

DataStoreCore::Result<void> DataStoreCore::adoptUntrackedStashEntries(const std::vector<UntrackedStashFile> &files)
{
    if (files.empty())
        return {};
    ensureAutosave();
    const std::scoped_lock oneAtATime(recordsOfAPath());
    auto rows = m_context->fetch<StashEntry>();
    if (!rows)
        return std::unexpected(DataStoreError::fromStore(rows.error()));
    QSet<QString> known;
    for (const StashEntry &row : *rows)
        known.insert(row.stashPath());
    for (const UntrackedStashFile &file : files) {
        if (known.contains(file.stashPath) || !FileOps::captureIdentity(file.stashPath))
            continue;
        known.insert(file.stashPath);
        StashEntry entry(QUuid::createUuid(), file.filename, file.fileExtension, file.fileSize, QString(), file.stashPath, file.stashedAt,
                         file.expiresAt, file.sourceDomain);
        if (const auto identity = FileOps::captureIdentity(file.stashPath))
            recordIdentity(entry, StashFileIdentity::of(*identity));
        m_context->insert(entry);
    }
    return save();
}

// ---------------------------------------------------------------------------
// Stashing: the records first, the move after

DataStoreCore::Result<void> DataStoreCore::settleStashing(const StashingRows &rows,
                                                          const std::function<Result<void>(StashingRecordsFound &)> &settle)
{
    const auto done = qScopeGuard([&] { OwnJournalRows::stashings().forget(rows.history); });
    const std::scoped_lock oneAtATime(recordsOfAPath());
    auto row = fetchById<HistoryEntry>(rows.history);
    if (!row)
        return std::unexpected(row.error());
    auto entry = fetchById<StashEntry>(rows.stash);
    if (!entry)
        return std::unexpected(entry.error());
    auto vault = fetchById<VaultRecord>(rows.vault);
    if (!vault)
        return std::unexpected(vault.error());
    StashingRecordsFound found{std::move(*row), std::move(*entry), std::move(*vault)};
    return settle(found);
}

DataStoreCore::Result<StashingRows> DataStoreCore::beginStashing(const StashingRecords &records)
{
    ensureAutosave();
    const std::scoped_lock oneAtATime(recordsOfAPath());
    const Instant writtenAt = now();
    const BackedUpFileMove &backup = records.backup;
    VaultRecord vault(QUuid::createUuid(), backup.originalPath, backup.vaultFilename, backup.move.fileSize, backup.isLargeFile, writtenAt,
                      calendarDaysAfter(writtenAt, records.vaultRetentionDays), std::nullopt);
    FileMoveRecord move = backup.move;
    move.ruleType = JournalMarker::stashMove;
    HistoryEntry row = historyEntryOf(move, vault, writtenAt);
    row.setIsPending(true);
    StashEntry entry(QUuid::createUuid(), records.stashName, records.fileExtension, backup.move.fileSize, records.fromFolder,
                     records.stashPath, writtenAt, calendarDaysAfter(writtenAt, records.lifeDays), records.sourceDomain);
    recordIdentity(entry, records.identity);
    m_context->insert(vault);
    m_context->insert(row);
    m_context->insert(entry);
    // Known as this process's before it is written: a start's settling run
    // by another store at the same moment must never take it for a row a
    // killed run left, and delete it while its file moves.
    OwnJournalRows::stashings().note(row.id());
    // On disk, in the log, before the file moves; folded into the store file
    // itself once the store's writers pause, so that a log lost after a
    // crash does not take with it the only record of a file in the Stash,
    // but for the newest moments (LogFold tells the trade-off). A save that
    // fails has committed nothing.
    if (auto saved = m_context->save(ModelContext::Durability::foldedWhenQuiet); !saved) {
        OwnJournalRows::stashings().forget(row.id());
        return std::unexpected(DataStoreError::fromStore(saved.error()));
    }
    return StashingRows{row.id(), entry.id(), vault.id(), records.stashPath};
}

DataStoreCore::Result<void> DataStoreCore::finishStashing(const StashingRows &rows, const StashFileIdentity &arrived)
{
    return settleStashing(rows, [&](StashingRecordsFound &found) -> Result<void> {
        auto &[row, entry, vault] = found;
        if (row) {
            if (const auto files = DataStoreFileServices::installed())
                files->recordMovedIdentity(rows.stashPath, *row);
            row->setIsPending(false);
            row->setRuleType(std::nullopt);
        }
        // Moved across file systems, the file in the Stash is another one.
        if (entry && recordedIdentity(*entry) != arrived)
            recordIdentity(*entry, arrived);
        // The rename is on disk before this save is written: a crash that loses
        // it leaves the row pending, and the next start settles it from where
        // the file is found.
        if (auto saved = m_context->save(ModelContext::Durability::deferred); !saved)
            return std::unexpected(DataStoreError::fromStore(saved.error()));
        return {};
    });
}

DataStoreCore::Result<void> DataStoreCore::abandonStashing(const StashingRows &rows)
{
    return settleStashing(rows, [&](StashingRecordsFound &found) -> Result<void> {
        auto &[row, entry, vault] = found;
        if (row)
            m_context->remove(*row);
        if (entry)
            m_context->remove(*entry);
        if (vault)
            m_context->remove(*vault);
        return save();
    });
}

namespace {

// Takes away the file at `path` if it is still the one seen there: looked
// up again in its folder, held open without following links.
bool removeCopyLeftBehind(const QString &path, const FileIdentity &seen)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const auto folder = FileOps::openDirectoryNoLinks(AT_FDCWD, path.left(slash));
    if (!folder)
        return false;
    const QByteArray name = QFile::encodeName(path.mid(slash + 1));
    const auto there = FileOps::captureIdentityAt(folder->get(), name);
    if (!there || there->device != seen.device || there->inode != seen.inode || !there->isRegularFile())
        return false;
    return ::unlinkat(folder->get(), name.constData(), 0) == 0;
}

} // namespace

DataStoreCore::Result<void> DataStoreCore::settleInterruptedStashings()
{
    const auto files = DataStoreFileServices::installed();
    if (!files)
        return {};
    FetchDescriptor open;
    open.predicate = Predicate::equal(QStringLiteral("isPending"), Value(true))
                     && Predicate::equal(QStringLiteral("ruleType"), Value(JournalMarker::stashMove));
    auto rows = m_context->fetch<HistoryEntry>(open);
    if (!rows)
        return std::unexpected(DataStoreError::fromStore(rows.error()));
    if (rows->empty())
        return {};
    auto found = m_context->fetch<StashEntry>();
    if (!found)
        return std::unexpected(DataStoreError::fromStore(found.error()));
    for (HistoryEntry &row : *rows) {
        if (OwnJournalRows::stashings().isOwn(row.id()))
            continue;
        const auto path = files->historicalPath(row);
        const auto entry = path ? std::find_if(found->begin(), found->end(), [&](const StashEntry &e) { return e.stashPathOnDisk() == *path; })
                                : found->end();
        std::optional<StashEntry> stash;
        if (entry != found->end())
            stash = *entry;
        const auto atPath = path ? FileOps::captureIdentity(*path) : std::unexpected(FileOpError{ENOENT, QString()});
        const auto recorded = stash ? recordedIdentity(*stash) : std::nullopt;
        const auto atSource = FileOps::captureIdentity(
            QDir::cleanPath(row.sourceFolderOnDisk() + QLatin1Char('/') + row.originalFilename().value_or(row.filename())));
        const bool stillAtSource = atSource && recorded && StashFileIdentity::of(*atSource) == *recorded;
        if (!path && !stillAtSource) {
            // Neither where it came from nor at a name the row can give: the
            // Vault keeps its backup, and the row waits rather than say
            // where the file is not.
            Log::error(QStringLiteral("DataStore"),
                       QStringLiteral("an interrupted stash's file is not at its source and its row names no place in the "
                                      "Stash: its records stay (row %1)")
                           .arg(row.id().toString(QUuid::WithoutBraces)));
            continue;
        }
        // The move was made when the held file lies at the picked name, or,
        // moved across file systems, a regular file does and the held one is
        // no longer where it came from.
        const bool moved = atPath && atPath->isRegularFile()
                           && (!recorded || StashFileIdentity::of(*atPath) == *recorded || !stillAtSource);
        StashingRows settled{row.id(), stash ? stash->id() : QUuid(), row.vaultRecord() ? row.vaultRecord()->id() : QUuid(),
                             path.value_or(QString())};
        if (moved) {
            Log::info(QStringLiteral("DataStore"), QStringLiteral("an interrupted stash had moved its file: its records stay"));
            if (auto finished = finishStashing(settled, StashFileIdentity::of(*atPath)); !finished)
                return finished;
            continue;
        }
        // Moved across file systems and cut off after the copy took the
        // picked name, before the original went: the file is whole where it
        // came from, and the copy beside it in the Stash is taken away.
        if (atPath && atPath->isRegularFile() && stillAtSource && atPath->size == atSource->size
            && atPath->modificationTimeNs == atSource->modificationTimeNs) {
            if (removeCopyLeftBehind(*path, *atPath))
                Log::info(QStringLiteral("DataStore"),
                          QStringLiteral("an interrupted stash had copied its file into the Stash and kept the original: "
                                         "the copy goes"));
        }
        Log::info(QStringLiteral("DataStore"), QStringLiteral("an interrupted stash had not moved its file: its records go"));
        if (auto abandoned = abandonStashing(settled); !abandoned)
            return abandoned;
    }
    return {};
}

} // namespace quimo
