/*
 * Records file moves and their backups, trims old history and purges vault records. The writers
 * link a history entry to its vault record, insert what is new into the shared model context and
 * save once per call; identifiers are handed out only after that save. Purging takes two steps: a
 * collect call lists records, then commitVaultPurge takes their identifiers, checks them again and
 * answers which backup files no record names any more. Nothing here deletes a file itself. A
 * pending history row shields its backup in both steps, and pruneHistory passes over such rows
 * too.
 */
#include "DataStoreCore.h"

#include "DataStoreFileServices.h"
#include "core/Log.h"
#include "model/HistoryEntry.h"
#include "model/VaultRecord.h"

#include <algorithm>

namespace quimo {

namespace {

QString historyLastComponent(const QString &path)
{
    return Project::lastPathComponent(path);
}

// The folder of a full path (the path without its last component).
QString historyFolderOf(const QString &path)
{
    // Trailing slashes are skipped so that a folder's path gives its parent: "/a/b/" is searched
    // from "b" backwards and yields "/a". Stopping at length 1 keeps the root's own slash, so "/"
    // answers "/".
    qsizetype end = path.size();
    while (end > 1 && path[end - 1] == QLatin1Char('/'))
        --end;
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'), end - 1);
    if (slash < 0)
        return QString();
    // For "/b" the slash is at 0 and left(0) would be empty, so the root is named outright.
    return slash == 0 ? QStringLiteral("/") : path.left(slash);
}

// ".pdf" for "Report.PDF"; empty without an extension (a name that only starts
// with a dot has none).
QString dottedExtension(const QString &path)
{
    const QString name = historyLastComponent(path);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // The last dot decides, so "archive.tar.gz" gives ".gz"; a name that ends in its dot, such as
    // "name.", has no extension.
    if (dot <= 0 || dot == name.size() - 1)
        return QString();
    return name.mid(dot).toLower();
}

// A vault record still backs an open journal entry while its history row is
// pending: it is the only copy of a move that has not settled.
Predicate backsNoPendingRow()
{
    // This is the condition for fetches; backsPendingRow applies it to a record in hand. Change
    // both together, or collecting and committing will disagree.
    return !Predicate::equal(QStringLiteral("historyEntry.isPending"), Value(true));
}

// A record without a history row counts as not pending, so it can be purged.
bool backsPendingRow(const VaultRecord &record)
{
    const auto entry = record.historyEntry();
    return entry && entry->isPending();
}

} // namespace

// Builds the row without inserting it; that is left to the caller. The timestamp is passed in so
// that a row and its vault record can share one instant.
HistoryEntry DataStoreCore::historyEntryOf(const FileMoveRecord &move, const std::optional<VaultRecord> &vault, Instant timestamp)
{
    HistoryEntry::Init init;
    init.id = QUuid::createUuid();
    init.filename = move.filename;
    init.fileExtension = move.fileExtension;
    init.fileSize = move.fileSize;
    init.sourcePath = move.sourcePath;
    init.destinationPath = move.destinationPath;
    init.confidence = move.confidence;
    init.trigger = move.trigger;
    init.projectId = move.projectId;
    init.projectName = move.projectName;
    init.projectColor = move.projectColor;
    init.ruleType = move.ruleType;
    init.timestamp = timestamp;
    init.voiceQuote = move.voiceQuote;
    init.action = move.action;
    init.originalFilename = move.originalFilename;
    init.vaultRecord = vault;
    HistoryEntry entry(init);

    // The location is worked out from the finished row, so this has to come after its
    // construction. The answer of recordCurrentIdentity is not checked: a move is still recorded
    // when nothing is found at that place.
    const auto files = DataStoreFileServices::installed();
    if (files && move.action != HistoryAction::makeFolder)
        if (const auto location = files->historicalPath(entry))
            files->recordCurrentIdentity(*location, entry);
    return entry;
}


// ---------------------------------------------------------------------------
// History

DataStoreCore::Result<PersistentIdentifier> DataStoreCore::recordFileMove(const FileMoveRecord &move)
{
    ensureAutosave();
    std::optional<VaultRecord> vault;
    if (move.vaultRecordId) {
        auto found = m_context->record<VaultRecord>(*move.vaultRecordId);
        if (!found)
            return std::unexpected(DataStoreError::fromStore(found.error()));
        // An identifier that finds no record leaves `vault` empty and the move is recorded without
        // a backup; only a store error ends the call.
        vault = *found;
    }

    HistoryEntry entry = historyEntryOf(move, vault, now());
    m_context->insert(entry);
    if (auto saved = save(); !saved)
        return std::unexpected(saved.error());

    // The count serves the log line only; the identifier returned comes from the entry itself.
    FetchDescriptor byId;
    byId.predicate = Predicate::equal(QStringLiteral("id"), Value(entry.id()));
    auto verified = m_context->fetchCount<HistoryEntry>(byId);
    if (!verified)
        return std::unexpected(DataStoreError::fromStore(verified.error()));
    Log::info(QStringLiteral("DataStore.recordFileMove"),
              QStringLiteral("saved %1 action=%2 (verified: %3 rows)").arg(move.filename, rawValue(move.action), QString::number(*verified)));
    return entry.persistentModelID();
}

DataStoreCore::Result<std::vector<PersistentIdentifier>> DataStoreCore::recordBackedUpFileMoves(const std::vector<BackedUpFileMove> &moves,
                                                                                             int retentionDays)
{
    if (moves.empty())
        return std::vector<PersistentIdentifier>();
    ensureAutosave();
    std::vector<HistoryEntry> rows;
    rows.reserve(moves.size());
    for (const BackedUpFileMove &backedUp : moves) {
        // One clock reading per move dates the vault record, starts its retention and stamps the
        // history row, so the three agree.
        const Instant writtenAt = now();
        VaultRecord vault(QUuid::createUuid(), backedUp.originalPath, backedUp.vaultFilename, backedUp.move.fileSize,
                          backedUp.isLargeFile, writtenAt, calendarDaysAfter(writtenAt, retentionDays), std::nullopt);
        HistoryEntry entry = historyEntryOf(backedUp.move, vault, writtenAt);
        m_context->insert(vault);
        m_context->insert(entry);
        rows.push_back(entry);
    }
    // Nothing was saved inside the loop, so the vault records and rows of the whole batch go to
    // the store in this one save.
    return saveRows(rows, QStringLiteral("DataStore.recordBackedUpFileMoves"));
}

DataStoreCore::Result<std::vector<PersistentIdentifier>> DataStoreCore::recordFolderSorterMoves(
    const std::vector<FolderSorterMoveHistoryRecord> &records, int retentionDays)
{
    if (records.empty())
        return std::vector<PersistentIdentifier>();
    ensureAutosave();
    // Zero or a negative retention becomes seven days, while 30 stays 30. The other writers here
    // pass their value on unchanged.
    const int days = retentionDays > 0 ? retentionDays : 7;
    // The batch's backups share one start and one expiry, so they expire together; the rows'
    // timestamps are read separately for each record.
    const Instant batchInstant = now();
    const Instant expiry = calendarDaysAfter(batchInstant, days);

    const auto files = DataStoreFileServices::installed();
    std::vector<HistoryEntry> rows;
    rows.reserve(records.size());
    for (const FolderSorterMoveHistoryRecord &record : records) {
        VaultRecord vault(QUuid::createUuid(), record.sourceFilePath, record.vaultFilename, record.fileSize, record.isLargeFile, batchInstant,
                          expiry, std::nullopt);
        HistoryEntry::Init init;
        init.id = QUuid::createUuid();
        // Name and extension come from the destination, and both paths are stored as folders. A
        // move from "/in/Scan.PDF" to "/docs/Bill.PDF" gives "Bill.PDF", ".pdf", "/in" and
        // "/docs"; the full source path is kept in the vault record.
        init.filename = historyLastComponent(record.destinationFilePath);
        init.fileExtension = dottedExtension(record.destinationFilePath);
        init.fileSize = record.fileSize;
        init.sourcePath = historyFolderOf(record.sourceFilePath);
        init.destinationPath = historyFolderOf(record.destinationFilePath);
        init.confidence = ConfidenceLevel::high;
        init.trigger = RoutingTrigger::folderSorter;
        init.projectId = record.projectId;
        init.projectName = record.projectName;
        init.projectColor = record.projectColor;
        init.ruleType = QStringLiteral("folder_sorter");
        init.timestamp = now();
        init.action = HistoryAction::move;
        init.vaultRecord = vault;
        HistoryEntry entry(init);
        // The destination is known here, so the row need not be asked for its location as in
        // historyEntryOf.
        if (files)
            files->recordCurrentIdentity(record.destinationFilePath, entry);
        m_context->insert(vault);
        m_context->insert(entry);
        rows.push_back(entry);
    }
    return saveRows(rows, QStringLiteral("DataStore.recordFolderSorterMoves"));
}

// Expects the rows to be inserted already. The identifier at each index belongs to the row at that
// index, which is also the order of the moves the caller was given.
DataStoreCore::Result<std::vector<PersistentIdentifier>> DataStoreCore::saveRows(const std::vector<HistoryEntry> &rows, const QString &operation)
{
    if (auto saved = save(); !saved)
        return std::unexpected(saved.error());
    Log::info(operation, QStringLiteral("saved %1 HistoryEntry rows").arg(rows.size()));
    std::vector<PersistentIdentifier> ids;
    ids.reserve(rows.size());
    for (const HistoryEntry &row : rows)
        ids.push_back(row.persistentModelID());
    return ids;
}

DataStoreCore::Result<void> DataStoreCore::pruneHistory(int cap)
{
    // Pending rows neither count towards the cap nor get removed. With 130 finished rows, 5
    // pending ones and a cap of 100, the 30 oldest finished rows go and 105 rows remain.
    FetchDescriptor finished;
    finished.predicate = Predicate::equal(QStringLiteral("isPending"), Value(false));
    auto count = m_context->fetchCount<HistoryEntry>(finished);
    if (!count)
        return std::unexpected(DataStoreError::fromStore(count.error()));
    if (cap >= *count)
        return {};
    // The limit picks the right rows only because the oldest are sorted first.
    finished.sortBy = {SortDescriptor::forward(QStringLiteral("timestamp"))};
    // A negative cap counts as zero, so -1 with 4 finished rows removes all 4. The excess is held
    // to what the int limit can carry.
    finished.fetchLimit = int(std::min<qint64>(*count - std::max(cap, 0), std::numeric_limits<int>::max()));
    auto oldest = m_context->fetch<HistoryEntry>(finished);
    if (!oldest)
        return std::unexpected(DataStoreError::fromStore(oldest.error()));
    // Deleted in row order: the same rows, but the store's pages are visited
    // once each instead of at random.
    std::sort(oldest->begin(), oldest->end(), [](const HistoryEntry &a, const HistoryEntry &b) {
        return a.persistentModelID().primaryKey < b.persistentModelID().primaryKey;
    });
    for (const HistoryEntry &entry : *oldest)
        m_context->remove(entry);
    return save();
}

// ---------------------------------------------------------------------------
// Vault records

DataStoreCore::Result<PersistentIdentifier> DataStoreCore::createVaultRecord(const QString &originalPath, const QString &vaultFilename,
                                                                             qint64 fileSize, bool isLargeFile, int retentionDays)
{
    // The record starts without a history row; recordFileMove links one when its move carries the
    // identifier returned here.
    ensureAutosave();
    const Instant writtenAt = now();
    VaultRecord record(QUuid::createUuid(), originalPath, vaultFilename, fileSize, isLargeFile, writtenAt,
                       calendarDaysAfter(writtenAt, retentionDays), std::nullopt);
    m_context->insert(record);
    if (auto saved = save(); !saved)
        return std::unexpected(saved.error());
    Log::info(QStringLiteral("DataStore.createVaultRecord"), QStringLiteral("saved %1").arg(vaultFilename));
    return record.persistentModelID();
}

// Covers large, expired and pending records alike, and names shared by several records appear
// once. commitVaultPurge relies on this full set to decide which files are still needed.
DataStoreCore::Result<QSet<QString>> DataStoreCore::allVaultFilenames()
{
    auto records = m_context->fetch<VaultRecord>();
    if (!records)
        return std::unexpected(DataStoreError::fromStore(records.error()));
    QSet<QString> names;
    names.reserve(qsizetype(records->size()));
    for (const VaultRecord &record : *records)
        names.insert(record.vaultFilename());
    return names;
}

namespace {

// Without a predicate, the pending test alone limits the fetch. Records of large files are fetched
// but not offered to the caller.
DataStoreCore::Result<std::vector<ExpiredVaultFile>> vaultFilesMatching(ModelContext &context, std::optional<Predicate> predicate)
{
    FetchDescriptor descriptor;
    descriptor.predicate = predicate ? std::move(*predicate) && backsNoPendingRow() : backsNoPendingRow();
    auto records = context.fetch<VaultRecord>(descriptor);
    if (!records)
        return std::unexpected(DataStoreError::fromStore(records.error()));
    std::vector<ExpiredVaultFile> out;
    for (const VaultRecord &record : *records)
        if (!record.isLargeFile())
            out.push_back(ExpiredVaultFile{record.vaultFilename(), record.persistentModelID()});
    return out;
}

} // namespace

DataStoreCore::Result<std::vector<ExpiredVaultFile>> DataStoreCore::collectExpiredVault()
{
    // The comparison is strict: a record expiring at this very instant is not collected yet.
    return vaultFilesMatching(*m_context, Predicate::less(QStringLiteral("expiresAt"), Value(now())));
}

DataStoreCore::Result<std::vector<ExpiredVaultFile>> DataStoreCore::collectClearableVault()
{
    // Expiry plays no part here, so backups still within their retention are listed too.
    return vaultFilesMatching(*m_context, std::nullopt);
}

DataStoreCore::Result<std::vector<QString>> DataStoreCore::commitVaultPurge(const std::vector<PersistentIdentifier> &ids)
{
    if (ids.empty())
        return std::vector<QString>();
    ensureAutosave();
    std::vector<QString> removed;
    for (const PersistentIdentifier &id : ids) {
        auto record = m_context->record<VaultRecord>(id);
        // An identifier that finds no record is passed over below; only a store error stops the
        // purge. Expiry and size are not tested again, so the caller should pass identifiers from
        // a collect call.
        if (!record)
            return std::unexpected(DataStoreError::fromStore(record.error()));
        // A row may have become pending since the records were collected
        // (an undo in progress): its backup stays.
        if (*record && !backsPendingRow(**record)) {
            // The name is taken before the record is removed.
            removed.push_back((*record)->vaultFilename());
            m_context->remove(**record);
        }
    }
    // Names are answered only once the removals are saved; otherwise a caller could delete a file
    // whose record still stands.
    if (auto saved = save(); !saved)
        return std::unexpected(saved.error());
    // Later moves of one file in one run share its first backup: a file goes
    // only with the last record that names it.
    auto still = allVaultFilenames();
    if (!still)
        return std::unexpected(still.error());
    // If two records name "a.bin" and one is purged, the name is dropped from the answer. If both
    // are purged in one call, it is listed twice.
    std::erase_if(removed, [&](const QString &name) { return still->contains(name); });
    return removed;
}

} // namespace quimo
