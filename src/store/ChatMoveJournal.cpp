/*
 * Keeps a history row and a vault record for a chat move, saved before the file is touched, so
 * that a crash leaves a pending row from which the outcome can be worked out. A move runs from
 * begin to finish, cancel or refuse; an undo from chatMoveForUndo to finishChatUndo or
 * cancelChatUndo. The caller renames the file between those steps; nothing here does. The pending
 * flag and the rule type carry the state, and the finish and cancel steps compare the file on disk
 * with the identity in the row before they change it. The core does the work, and the actor class
 * passes calls on to it.
 */
#include "ChatMoveJournal.h"

#include "DataStoreFileServices.h"
#include "OwnJournalRows.h"
#include "SettingsManager.h"

#include "core/AppPaths.h"
#include "core/FileOps.h"
#include "core/UserDefaults.h"
#include "model/VaultRecord.h"

#include <QFileInfo>
#include <QSet>

#include <atomic>
#include <cstdlib>
#include <mutex>

namespace quimo {
namespace {

using Code = ChatMoveJournalError::Code;

// Guards `servicesInstalled`. Readers leave with their own shared pointer, so services replaced
// during a call live until that call is done with them.
std::mutex servicesMutex;
std::shared_ptr<const ChatMoveJournalServices> servicesInstalled;

constexpr qint64 kModificationTolerance = 1000; // ns: one microsecond

// `posixCode` matters for Code::fileSystem alone; errorCode ignores it for the other codes.
std::unexpected<ChatMoveJournalError> fail(Code code, int posixCode = 0)
{
    return std::unexpected(ChatMoveJournalError::of(code, posixCode));
}

QString folderOf(const QString &path)
{
    return QFileInfo(path).path();
}

// Without a slash lastIndexOf gives -1, the start becomes 0 and the whole text is the name.
QString lastComponent(const QString &path)
{
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

// The root folder already ends in a slash: "/" and "a.txt" give "/a.txt", not "//a.txt".
QString joined(const QString &folder, const QString &name)
{
    return (folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/')) + name;
}

bool exists(const QString &path)
{
    return FileOps::captureIdentity(path).has_value();
}

// Without installed services this does nothing, and the row keeps the identity it had. That is why
// callers also set the fields they depend on themselves.
void recordCurrentIdentity(const QString &path, HistoryEntry &row)
{
    if (const auto services = DataStoreFileServices::installed())
        services->recordCurrentIdentity(path, row);
}

void recordMovedIdentity(const QString &path, HistoryEntry &row)
{
    if (const auto services = DataStoreFileServices::installed())
        services->recordMovedIdentity(path, row);
}

// A row without a rule type matches no marker.
bool isMarker(const std::optional<QString> &ruleType, const QString &marker)
{
    return ruleType && *ruleType == marker;
}

qint64 retentionDays()
{
    return SettingsManager::clampedDayCount(UserDefaults::standard().integerValue(QStringLiteral("vaultRetentionDays"), 7));
}

// Runs `change` on the row a fetch found. A fetch that failed passes its
// error on; a row that is not there gives `missing`, by default nothing to do.
template <typename Change>
ChatMoveJournalCore::Result<void> onRow(ChatMoveJournalCore::Result<std::optional<HistoryEntry>> found, Change change,
                                        ChatMoveJournalCore::Result<void> missing = {})
{
    if (!found)
        return std::unexpected(found.error());
    // Callers choose what a missing row means: the finish steps pass an error, while cancel and
    // refuse keep the default and succeed without a change.
    if (!*found)
        return missing;
    // The row lives in the parameter `found`, so `change` may use the reference only until it
    // returns.
    return change(**found);
}

} // namespace

// ---- errors and services -----------------------------------------------------

int ChatMoveJournalError::errorCode() const
{
    switch (code) {
    case Code::fileNoSuchFile:
        return 4;
    case Code::fileReadCorruptFile:
        return 259;
    // Shares its number with invalidPath; only description() tells the two apart.
    case Code::transferRefused:
        return 257;
    case Code::invalidPath:
        return 257;
    case Code::fileSystem:
        return posixCode;
    case Code::store:
        return 0;
    }
    return 0;
}

QString ChatMoveJournalError::description() const
{
    switch (code) {
    case Code::fileNoSuchFile:
        return QStringLiteral("fileNoSuchFile");
    case Code::fileReadCorruptFile:
        return QStringLiteral("fileReadCorruptFile");
    case Code::invalidPath:
        return QStringLiteral("invalidPath");
    case Code::transferRefused:
        return QStringLiteral("fileReadNoPermission");
    case Code::fileSystem:
        return QStringLiteral("file system error %1").arg(posixCode);
    case Code::store:
        // The store's own text is given when the error carries one; the number for this code is 0
        // and says nothing about the cause.
        return storeError ? storeError->description() : QStringLiteral("store error");
    }
    return {};
}

ChatMoveJournalServices::~ChatMoveJournalServices() = default;

void ChatMoveJournalServices::install(std::shared_ptr<const ChatMoveJournalServices> services)
{
    std::lock_guard lock(servicesMutex);
    servicesInstalled = std::move(services);
}

std::shared_ptr<const ChatMoveJournalServices> ChatMoveJournalServices::installed()
{
    std::lock_guard lock(servicesMutex);
    return servicesInstalled;
}

// ---- the core ------------------------------------------------------------------

ChatMoveJournalCore::ChatMoveJournalCore(ModelContext &context) : m_context(context) {}

void ChatMoveJournalCore::setRecoversOwnMovesForTesting(bool recovers)
{
    OwnJournalRows::chatMoves().setRecoversOwnForTesting(recovers);
}

// Has three outcomes that callers must keep apart: an error when the store could not be read, an
// empty optional when no row has the id, and the row itself.
ChatMoveJournalCore::Result<std::optional<HistoryEntry>> ChatMoveJournalCore::fetch(const QUuid &id)
{
    FetchDescriptor descriptor;
    descriptor.predicate = Predicate::equal(QStringLiteral("id"), Value(id));
    auto found = m_context.fetch<HistoryEntry>(descriptor);
    if (!found)
        return std::unexpected(ChatMoveJournalError::fromStore(found.error()));
    if (found->empty())
        return std::optional<HistoryEntry>();
    return std::optional<HistoryEntry>(found->front());
}

ChatMoveJournalCore::Result<void> ChatMoveJournalCore::save(ModelContext::Durability durability)
{
    if (auto saved = m_context.save(durability); !saved)
        return std::unexpected(ChatMoveJournalError::fromStore(saved.error()));
    return {};
}

// The strict test, "still the very item, unchanged", on which finishing, cancelling and undoing
// depend. Device and inode must be recorded and equal; what is compared beyond them depends on
// whether the item is a file or a folder. A path that cannot be read does not match.
bool ChatMoveJournalCore::chatMoveIdentityMatches(const QString &path, const HistoryEntry &entry)
{
    const auto device = entry.identityDeviceId();
    const auto file = entry.identityFileId();
    if (!device || !file || device->isEmpty() || file->isEmpty())
        return false;
    const auto id = FileOps::captureIdentity(path);
    if (!id)
        return false;
    if (QString::number(id->filesystemId) != *device || QString::number(id->inode) != *file)
        return false;
    // Equal numbers are not enough: only regular files and folders are journalled items.
    if (!id->isRegularFile() && !id->isDirectory())
        return false;
    if (id->isDirectory()) {
        // A folder's size and time change with whatever is filed into it or
        // taken out again: it is known by its birth, where one was recorded.
        const auto recorded = entry.identityCreatedAt();
        // A birth time missing on either side does not count against the folder; device and inode
        // have then decided alone.
        const auto birth = HistoryIdentityText::createdAt(*id);
        return !recorded || !birth || *recorded == *birth;
    }
    // A size or date the row does not hold is not compared. With 120 bytes recorded, a file of 121
    // bytes is no match, even with the same inode.
    if (const auto size = entry.identityFileSize(); size && *size != id->size)
        return false;
    // Allows for a date that lost its finest digits on its way through the store: 999 ns apart
    // still matches, 1000 ns apart does not.
    if (const auto modified = entry.identityModifiedAt();
        modified && std::llabs(modified->nanoseconds - id->modificationTimeNs) >= kModificationTolerance)
        return false;
    return true;
}

// The loose test beside chatMoveIdentityMatches: the same item, even if its contents changed. It
// compares neither size, date nor birth, so recovery uses it only after the strict test failed, to
// learn where the item is. An identity missing from the row equals nothing.
bool ChatMoveJournalCore::holdsJournalledItem(const QString &path, const HistoryEntry &entry)
{
    const auto id = FileOps::captureIdentity(path);
    return id && (id->isRegularFile() || id->isDirectory()) &&
           entry.identityDeviceId() == QString::number(id->filesystemId) &&
           entry.identityFileId() == QString::number(id->inode);
}

// Writes down the intended move while the file is still at its source. The caller may rename only
// after this succeeded, since recovery can settle nothing that has no row on disk.
ChatMoveJournalCore::Result<void> ChatMoveJournalCore::beginChatMove(const ChatFileMoveData &move,
                                                                     const std::optional<ProjectSnapshot> &project)
{
    const Instant at = now();
    // The record keeps the full source path, which cancelling and recovery later use to look for
    // the file. It expires the retention days after `at`, the moment the row carries too.
    VaultRecord vault(QUuid::createUuid(), move.source, move.vaultFilename, move.fileSize, move.isLargeFile, at,
                      at.addDays(retentionDays()), std::nullopt);

    HistoryEntry::Init init;
    init.id = move.id;
    init.filename = lastComponent(move.destination);
    const QString name = init.filename;
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // The extension follows the last dot unless that dot begins or ends the name: "a.tar.gz" gives
    // "gz", while ".profile" and "notes." give none.
    init.fileExtension = dot > 0 && dot < name.size() - 1 ? name.mid(dot + 1) : QString();
    init.fileSize = move.fileSize;
    init.sourcePath = folderOf(move.source);
    init.destinationPath = folderOf(move.destination);
    // Confidence and trigger are first values; annotateChatMoves can replace them once the move is
    // journalled.
    init.confidence = ConfidenceLevel::high;
    init.trigger = RoutingTrigger::llm;
    if (project) {
        init.projectId = project->id;
        init.projectName = project->name;
        init.projectColor = project->color;
    }
    init.ruleType = JournalMarker::chatTransaction;
    init.timestamp = at;
    init.isPending = true;
    // The same folder on both sides means only the name changes. Undo accepts these two actions
    // and no other.
    init.action = init.sourcePath == init.destinationPath ? HistoryAction::rename : HistoryAction::move;
    init.originalFilename = lastComponent(move.source);
    HistoryEntry row(init);
    row.setVaultRecord(vault);

    // Comes first so that the values below win: they were taken when the move was checked, and a
    // file changed since then must not pass as the one that was checked.
    recordCurrentIdentity(move.source, row);
    // The birth time is read from disk now, so it is taken only if the path still holds the
    // prepared inode. Otherwise the row would carry the birth of some other item.
    if (const auto id = FileOps::captureIdentity(move.source); id && id->inode == move.inode)
        row.setIdentityCreatedAt(HistoryIdentityText::createdAt(*id));
    row.setIdentityDeviceId(QString::number(move.device));
    row.setIdentityFileId(QString::number(move.inode));
    row.setIdentityFileSize(move.sourceSize);
    row.setIdentityModifiedAt(move.modifiedAt);

    m_context.insert(vault);
    m_context.insert(row);
    // Noted before the save, so that a recovery in this process finds no moment in which the
    // pending row looks like one left by a crash.
    OwnJournalRows::chatMoves().note(move.id);
    // On disk, in the log, before the file is touched; folded into the store
    // file itself once the moves pause, so that a log lost after a crash (a
    // backup, or a hand, that keeps the store file alone) does not take with
    // it the only record of a file that moved, but for the newest moments
    // (LogFold tells the trade-off).
    return save(ModelContext::Durability::foldedWhenQuiet);
}

// Closes a move after the rename. It succeeds once: a second call finds the row no longer pending
// and fails with fileNoSuchFile.
ChatMoveJournalCore::Result<void> ChatMoveJournalCore::finishChatMove(const QUuid &id)
{
    const auto finish = [this](HistoryEntry &row) -> Result<void> {
        if (!isMarker(row.ruleType(), JournalMarker::chatTransaction) || !row.isPending() || row.isUndone())
            return fail(Code::fileNoSuchFile);
        const QString destination = joined(row.destinationPath(), row.filename());
        // The row closes only if the destination holds the journalled item. On a mismatch it stays
        // pending, so recovery can still settle it.
        if (!chatMoveIdentityMatches(destination, row))
            return fail(Code::fileReadCorruptFile);
        recordMovedIdentity(destination, row);
        row.setIsPending(false);
        // Why this save needs no sync of its own, while the begin's does: the
        // begin's row is on disk before the rename, and the rename (synced into
        // its folder by the move) is on disk before this save is written. A crash
        // that loses this save leaves the row pending, and the start-up recovery
        // finishes it from where the file is found; a crash can never keep this
        // save but lose the rename. The next synced save or checkpoint carries it.
        return save(ModelContext::Durability::deferred);
    };
    // A missing row is an error here, because a file was moved that no journal row accounts for.
    return onRow(fetch(id), finish, fail(Code::fileNoSuchFile));
}

// Reports a finished or undone move, and one whose undo is under way, as no row at all. Cancel and
// refuse therefore do nothing on such an id, and repeating them changes nothing.
ChatMoveJournalCore::Result<std::optional<HistoryEntry>> ChatMoveJournalCore::openMove(const QUuid &id)
{
    auto found = fetch(id);
    if (!found || !*found)
        return found;
    const HistoryEntry &row = **found;
    if (!row.isPending() || !isMarker(row.ruleType(), JournalMarker::chatTransaction) || row.isUndone())
        return std::optional<HistoryEntry>();
    return found;
}

// Takes the journal entry back when the file is where it started. Row and vault record go in one
// save; success is also returned where nothing was removed.
ChatMoveJournalCore::Result<void> ChatMoveJournalCore::cancelChatMove(const QUuid &id)
{
    return onRow(openMove(id), [this](HistoryEntry &row) -> Result<void> {
        const auto vault = row.vaultRecord();
        // The source path stands in the vault record, so without one there is nothing to compare
        // with and the row stays pending.
        if (!vault)
            return {};
        if (!chatMoveIdentityMatches(vault->originalPath(), row))
            return {}; // the file is not back where it was: recovery decides later
        m_context.remove(*vault);
        m_context.remove(row);
        return save();
    });
}

// Differs from cancel in that the row goes even if the source no longer matches: the move was
// refused, so no pending row may remain for it.
ChatMoveJournalCore::Result<void> ChatMoveJournalCore::refuseChatMove(const QUuid &id)
{
    return onRow(openMove(id), [this](HistoryEntry &row) {
        closeRefused(row);
        return save();
    });
}

// Changes the context only; the caller has to save. The same holds for settleLanded.
void ChatMoveJournalCore::closeRefused(HistoryEntry &row)
{
    // A file still as journalled at its source takes its backup along, as a
    // cancelled move does. Otherwise the backup is the only copy of the file
    // as it was when the move began: its record stays, unlinked, until it
    // expires, and no history row claims a move that did not happen.
    const auto vault = row.vaultRecord();
    if (vault && chatMoveIdentityMatches(vault->originalPath(), row))
        m_context.remove(*vault);
    m_context.remove(row);
}

// Closes a row whose item arrived at `path` but was changed on the way. The row takes over the
// identity found there: with the old one chatMoveIdentityMatches would keep failing, and the move
// could not be undone later.
void ChatMoveJournalCore::settleLanded(HistoryEntry &row, const QString &path)
{
    // If the path cannot be read, the recorded numbers stay as they are.
    if (const auto id = FileOps::captureIdentity(path)) {
        row.setIdentityDeviceId(QString::number(id->filesystemId));
        row.setIdentityFileId(QString::number(id->inode));
        row.setIdentityFileSize(id->size);
        row.setIdentityModifiedAt(Instant{id->modificationTimeNs});
    }
    recordCurrentIdentity(path, row);
    row.setCurrentFilePath(AppPaths::abbreviateWithTilde(path));
    row.setIsPending(false);
    row.setRuleType(JournalMarker::chatTransaction);
}

// Settles the rows an earlier run left pending, both moves and undos. The two kinds differ in
// their rule type, and recoverRow reads from it which way the file was going.
ChatMoveJournalCore::Result<void> ChatMoveJournalCore::recoverPendingChatMoves()
{
    FetchDescriptor descriptor;
    descriptor.predicate = Predicate::equal(QStringLiteral("isPending"), Value(true)) &&
                           (Predicate::equal(QStringLiteral("ruleType"), Value(JournalMarker::chatTransaction)) ||
                            Predicate::equal(QStringLiteral("ruleType"), Value(JournalMarker::chatUndoPending)));
    auto rows = m_context.fetch<HistoryEntry>(descriptor);
    if (!rows)
        return std::unexpected(ChatMoveJournalError::fromStore(rows.error()));
    for (HistoryEntry &row : *rows) {
        const QUuid id = row.id();
        if (OwnJournalRows::chatMoves().isOwn(id))
            continue; // a move of this process, possibly running now
        // The first failure ends the pass. Rows not yet reached stay pending, so a later recovery
        // finds them again.
        if (auto settled = recoverRow(row); !settled)
            return settled;
    }
    return {};
}

// Works out from the disk how far a rename came. The strict test goes first: a file unchanged at
// the destination means the rename happened and finishChatMove closes the row; unchanged at the
// source means it did not, and cancelChatMove removes it. Only when neither place matches does the
// loose test decide.
ChatMoveJournalCore::Result<void> ChatMoveJournalCore::recoverRow(HistoryEntry &row)
{
    const QUuid id = row.id();
    const QString destination = joined(row.destinationPath(), row.filename());
    if (isMarker(row.ruleType(), JournalMarker::chatUndoPending)) {
        // chatMoveForUndo stored the undo's target as the current path before the file moved, so
        // finding the item there means the undo's rename happened.
        const auto current = row.currentFileOnDisk();
        const QString target = current.value_or(QString());
        if (current && chatMoveIdentityMatches(target, row))
            return finishChatUndo(id);
        // Still at the move's destination: the undo never moved the file, so the row becomes a
        // finished move again.
        if (chatMoveIdentityMatches(destination, row))
            return cancelChatUndo(id);
        // The file changed since: the place that holds it tells how far the
        // undo went; where neither does, the move stays as it was recorded.
        if (current && holdsJournalledItem(target, row)) {
            // settleLanded sets the rule type back and closes the row; the two lines after it add
            // that the move was undone.
            settleLanded(row, target);
            row.setIsUndone(true);
            row.setUndoneAt(now());
        } else {
            // No place proves the undo, so the row returns to a finished move. Leaving it pending
            // would bring it back at each recovery.
            row.setIsPending(false);
            row.setRuleType(JournalMarker::chatTransaction);
            row.setCurrentFilePath(destination);
        }
        return save();
    }
    if (chatMoveIdentityMatches(destination, row))
        return finishChatMove(id);
    // Reached only when the destination failed the strict test. A row without a vault record has
    // no known source and goes on to the loose test.
    const auto vault = row.vaultRecord();
    if (vault && chatMoveIdentityMatches(vault->originalPath(), row))
        return cancelChatMove(id);
    // Neither place holds the file as journalled: the one that holds the same
    // item, changed since, tells whether the rename happened.
    if (holdsJournalledItem(destination, row))
        settleLanded(row, destination);
    else
        closeRefused(row);
    // Neither branch above saves by itself.
    return save();
}

// Adds to moves already journalled what is known about the request behind them. The listed rows
// get the same values, in one save at the end.
ChatMoveJournalCore::Result<void> ChatMoveJournalCore::annotateChatMoves(const std::vector<QUuid> &ids, RoutingTrigger trigger,
                                                                         ConfidenceLevel confidence,
                                                                         const std::optional<QString> &voiceResponse)
{
    // Text made only of spaces counts as none, and none replaces a quote the row already had.
    std::optional<QString> voice;
    if (voiceResponse && !voiceResponse->trimmed().isEmpty())
        voice = voiceResponse->trimmed();
    QSet<QUuid> seen;
    for (const QUuid &id : ids) {
        if (seen.contains(id))
            continue;
        seen.insert(id);
        auto found = fetch(id);
        if (!found)
            return std::unexpected(found.error());
        if (!*found)
            continue;
        HistoryEntry &row = **found;
        // Other kinds of history rows are left alone, even if their id is in the list. A move
        // whose undo is pending still counts as a chat move.
        if (!isMarker(row.ruleType(), JournalMarker::chatTransaction) && !isMarker(row.ruleType(), JournalMarker::chatUndoPending))
            continue;
        row.setTrigger(trigger);
        row.setConfidence(confidence);
        row.setVoiceQuote(voice);
    }
    return save();
}

// ---- undo ------------------------------------------------------------------------

ChatMoveJournalCore::Result<std::optional<ChatFileMoveData>> ChatMoveJournalCore::chatMoveForUndo(const QUuid &id)
{
    using Reverse = std::optional<ChatFileMoveData>;
    // Prepares an undo and gives the reverse move to perform. An empty result means there is
    // nothing to undo; an error means a path, the transfer, the file system or the store stood in
    // the way. When data comes back the row is already pending on disk, so the caller must go on
    // to finishChatUndo or cancelChatUndo.
    auto found = fetch(id);
    if (!found)
        return std::unexpected(found.error());
    if (!*found)
        return Reverse();
    HistoryEntry &row = **found;
    const auto action = row.action();
    if (!isMarker(row.ruleType(), JournalMarker::chatTransaction) || row.isUndone() || row.isPending() ||
        (action != HistoryAction::move && action != HistoryAction::rename))
        return Reverse();

    const QString current = joined(row.destinationPath(), row.filename());
    // A row without an original filename kept its name in the move, so the present one serves.
    const QString former = joined(row.sourcePath(), row.originalFilename().value_or(row.filename()));

    const auto services = ChatMoveJournalServices::installed();
    const QStringList roots = services ? services->approvedRoots() : QStringList();
    const auto validated = [&](const QString &path) -> std::optional<QString> {
        return services ? services->validatedPath(path, roots) : std::nullopt;
    };
    if (!validated(current) || !validated(former))
        return fail(Code::invalidPath);
    if (current == former)
        return Reverse();
    // A file changed or replaced since the move is not moved back.
    if (!chatMoveIdentityMatches(current, row))
        return Reverse();

    // Looks for a free name at the old place: if "/a/report.pdf" is taken, "/a/report (1).pdf" is
    // tried, then "(2)". Each candidate is built from `former`, so numbers do not pile up as "(1)
    // (2)". When the counter reaches 9999, with "(9998)" taken too, the undo gives up.
    QString target = former;
    for (int counter = 1; exists(target); ++counter) {
        if (counter >= ChatFileMoveData::kNameAttempts)
            return Reverse();
        target = ChatFileMoveData::numberedCandidate(former, counter);
    }
    // The target may now carry a number, so it is a path the first check has not seen.
    if (!validated(target))
        return fail(Code::invalidPath);
    // `services` cannot be null here: without it `validated` accepts no path, and the function has
    // already returned invalidPath.
    if (!services->permitsTransfer(current, target))
        return fail(Code::transferRefused);

    // This reading becomes the identity of the reverse move, so what the caller is told to move is
    // the file as it is now, not as the row remembers it.
    const auto file = FileOps::captureIdentity(current);
    if (!file)
        return fail(Code::fileSystem, file.error().code);
    // Repeated because the file may have changed while a name was searched and the transfer was
    // checked.
    if (!chatMoveIdentityMatches(current, row))
        return Reverse();
    const auto folder = FileOps::captureIdentity(folderOf(target));
    if (!folder)
        return fail(Code::fileSystem, folder.error().code);
    if (!folder->isDirectory() || folder->device != file->device)
        return Reverse(); // the undo never crosses volumes

    // These three values belong together: recovery needs the flag to find the row, the rule type
    // to know it is an undo, and the path to know where the file was going.
    row.setIsPending(true);
    row.setRuleType(JournalMarker::chatUndoPending);
    row.setCurrentFilePath(target);
    // On disk before the file moves back, and folded into the store file
    // once the journal is quiet, as a move's begin is.
    if (auto saved = save(ModelContext::Durability::foldedWhenQuiet); !saved)
        return std::unexpected(saved.error());

    // The move with its ends exchanged, under the same id, so that the finish and cancel steps
    // find the same row.
    ChatFileMoveData reverse;
    reverse.id = id;
    reverse.source = current;
    reverse.destination = target;
    reverse.fileSize = row.fileSize();
    const auto vault = row.vaultRecord();
    reverse.vaultFilename = vault ? vault->vaultFilename() : QString();
    // Without a vault record the reverse move counts as a large item, the kind that has no backup.
    reverse.isLargeFile = vault ? vault->isLargeFile() : true;
    reverse.device = file->filesystemId;
    reverse.inode = file->inode;
    reverse.modifiedAt = Instant{file->modificationTimeNs};
    reverse.sourceSize = file->size;
    reverse.birthTimeNs = file->birthTimeNs;
    reverse.changeTimeNs = file->changeTimeNs;
    return Reverse(reverse);
}

// Closes an undo after the file moved back. The one error covers a row in the wrong state as well
// as a file missing or changed at the target; the row then stays as it was.
ChatMoveJournalCore::Result<void> ChatMoveJournalCore::finishChatUndo(const QUuid &id)
{
    const auto finish = [this](HistoryEntry &row) -> Result<void> {
        const auto current = row.currentFileOnDisk();
        if (!isMarker(row.ruleType(), JournalMarker::chatUndoPending) || !row.isPending() || row.isUndone() || !current ||
            !chatMoveIdentityMatches(*current, row))
            return fail(Code::fileNoSuchFile);
        row.setIsUndone(true);
        row.setUndoneAt(now());
        row.setIsPending(false);
        row.setRuleType(JournalMarker::chatTransaction);
        recordCurrentIdentity(*current, row);
        return save();
    };
    return onRow(fetch(id), finish, fail(Code::fileNoSuchFile));
}

// The counterpart for an undo that did not take place: the row returns to a finished move, which
// can be undone again. If the file is not at the move's destination, it succeeds without a change
// and leaves the row to recovery.
ChatMoveJournalCore::Result<void> ChatMoveJournalCore::cancelChatUndo(const QUuid &id)
{
    return onRow(fetch(id), [this](HistoryEntry &row) -> Result<void> {
        if (!isMarker(row.ruleType(), JournalMarker::chatUndoPending) || !row.isPending() || row.isUndone())
            return {};
        const QString back = joined(row.destinationPath(), row.filename());
        if (!chatMoveIdentityMatches(back, row))
            return {};
        row.setIsPending(false);
        row.setRuleType(JournalMarker::chatTransaction);
        row.setCurrentFilePath(back);
        return save();
    });
}

// Tells where the files of the given moves are now, each file once. The list is read from its end,
// so a file moved several times is reported by its last listed move: if two ids concern device 5,
// inode 42, the later one gives the path and the earlier one is skipped.
ChatMoveJournalCore::Result<std::vector<ChatMoveFileLocation>>
ChatMoveJournalCore::notificationUndoFiles(const std::vector<QUuid> &ids)
{
    std::vector<ChatMoveFileLocation> out;
    QSet<QString> seen;
    for (auto it = ids.rbegin(); it != ids.rend(); ++it) {
        auto found = fetch(*it);
        if (!found)
            return std::unexpected(found.error());
        if (!*found)
            continue;
        const HistoryEntry &row = **found;
        if (!isMarker(row.ruleType(), JournalMarker::chatTransaction) || row.isPending())
            continue;
        bool deviceOk = false;
        bool inodeOk = false;
        const quint64 device = row.identityDeviceId().value_or(QString()).toULongLong(&deviceOk, 10);
        const quint64 inode = row.identityFileId().value_or(QString()).toULongLong(&inodeOk, 10);
        // Without two readable numbers the file cannot be told from others, so the row is left
        // out.
        if (!deviceOk || !inodeOk)
            continue;
        const QString key = QStringLiteral("%1:%2").arg(device).arg(inode);
        if (seen.contains(key))
            continue;
        seen.insert(key);
        const auto current = row.currentFileOnDisk();
        // With no current file to go by, the path falls back to the place the move gave it.
        const QString path = current ? *current : joined(row.destinationPath(), row.filename());
        out.push_back(ChatMoveFileLocation{path, device, inode, true, false});
    }
    return out;
}

// Sets the mark alone: neither the file, the rule type nor the pending flag is looked at, and an
// id without a row succeeds unchanged.
ChatMoveJournalCore::Result<void> ChatMoveJournalCore::markUndone(const QUuid &historyEntryId)
{
    return onRow(fetch(historyEntryId), [this](HistoryEntry &row) {
        row.setIsUndone(true);
        row.setUndoneAt(now());
        return save();
    });
}

// An id without a row is left out of the set, just like a move that still stands.
ChatMoveJournalCore::Result<QSet<QUuid>> ChatMoveJournalCore::undoneChatMoves(const QList<QUuid> &ids)
{
    QSet<QUuid> undone;
    for (const QUuid &id : ids) {
        auto found = fetch(id);
        if (!found)
            return std::unexpected(found.error());
        if (*found && (*found)->isUndone())
            undone.insert(id);
    }
    return undone;
}

// ---- the actor ---------------------------------------------------------------------

ChatMoveJournal::ChatMoveJournal(std::shared_ptr<ModelContainer> modelContainer)
    : m_actor(std::move(modelContainer), [](std::unique_ptr<ModelContext> &context, const std::shared_ptr<ModelContainer> &) {
          // The core is built on the context handed in here, so the methods below work through
          // that context and not one of their own.
          return std::make_unique<ChatMoveJournalCore>(*context);
      })
{
}

ChatMoveJournal::~ChatMoveJournal() = default;

// The arguments are taken by value and moved into the closure, which then depends on nothing of
// the caller's when the core runs it. The methods below pass theirs on in the same way, by copy or
// by move.
ChatMoveJournal::Task<void> ChatMoveJournal::beginChatMove(ChatFileMoveData move, std::optional<ProjectSnapshot> project)
{
    return perform([move = std::move(move), project = std::move(project)](ChatMoveJournalCore &core) {
        return core.beginChatMove(move, project);
    });
}

ChatMoveJournal::Task<void> ChatMoveJournal::finishChatMove(QUuid id)
{
    return perform([id](ChatMoveJournalCore &core) { return core.finishChatMove(id); });
}

ChatMoveJournal::Task<void> ChatMoveJournal::cancelChatMove(QUuid id)
{
    return perform([id](ChatMoveJournalCore &core) { return core.cancelChatMove(id); });
}

ChatMoveJournal::Task<void> ChatMoveJournal::recoverPendingChatMoves()
{
    return perform([](ChatMoveJournalCore &core) { return core.recoverPendingChatMoves(); });
}

ChatMoveJournal::Task<void> ChatMoveJournal::annotateChatMoves(std::vector<QUuid> ids, RoutingTrigger trigger,
                                                               ConfidenceLevel confidence, std::optional<QString> voiceResponse)
{
    return perform([=](ChatMoveJournalCore &core) { return core.annotateChatMoves(ids, trigger, confidence, voiceResponse); });
}

ChatMoveJournal::Task<std::optional<ChatFileMoveData>> ChatMoveJournal::chatMoveForUndo(QUuid id)
{
    return perform([id](ChatMoveJournalCore &core) { return core.chatMoveForUndo(id); });
}

ChatMoveJournal::Task<void> ChatMoveJournal::finishChatUndo(QUuid id)
{
    return perform([id](ChatMoveJournalCore &core) { return core.finishChatUndo(id); });
}

ChatMoveJournal::Task<void> ChatMoveJournal::cancelChatUndo(QUuid id)
{
    return perform([id](ChatMoveJournalCore &core) { return core.cancelChatUndo(id); });
}

ChatMoveJournal::Task<std::vector<ChatMoveFileLocation>> ChatMoveJournal::notificationUndoFiles(std::vector<QUuid> ids)
{
    return perform([ids = std::move(ids)](ChatMoveJournalCore &core) { return core.notificationUndoFiles(ids); });
}

ChatMoveJournal::Task<void> ChatMoveJournal::markUndone(QUuid historyEntryId)
{
    return perform([historyEntryId](ChatMoveJournalCore &core) { return core.markUndone(historyEntryId); });
}

ChatMoveJournal::Task<QSet<QUuid>> ChatMoveJournal::undoneChatMoves(QList<QUuid> ids)
{
    return perform([ids = std::move(ids)](ChatMoveJournalCore &core) { return core.undoneChatMoves(ids); });
}

} // namespace quimo
