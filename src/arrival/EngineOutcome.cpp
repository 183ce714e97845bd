// What a sort leaves behind: the history of its changes (the agent's move
// records completed, one record per folder it created), the done banner's
// texts and the error banner's message.

#include "NotificationEngine.h"
#include "arrival/EngineLog.h"

#include "InboxWatcher.h"

#include "agent/DurableMove.h"
#include "core/AppPaths.h"
#include "core/Log.h"
#include "core/NotificationCenter.h"
#include "files/ChatFileMove.h"
#include "store/ChatMoveJournal.h"
#include "store/DataStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace quimo {

namespace {

// The pointer leads into the list itself, so it is valid only while the answer lives unchanged. An
// absent list and an empty one both give null.
template <typename T>
const T *first(const std::optional<QList<T>> &list)
{
    return list && !list->isEmpty() ? &list->first() : nullptr;
}

QString lastComponent(const QString &path)
{
    // Without a slash the index is -1 and the whole string comes back; a trailing slash gives an
    // empty name, so callers strip it first where it can occur.
    return path.mid(path.lastIndexOf(u'/') + 1);
}

QString withoutLastComponent(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    // "/a/b" gives "/a", "/a" gives "/", and "a" gives an empty string.
    return slash < 0 ? QString() : slash == 0 ? QStringLiteral("/") : path.left(slash);
}

// A real folder (not a link to one) at the path on disk.
bool isFolder(const QString &path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}
} // namespace

int NotificationEngine::changeCount(const QuimoResponse &answer)
{
    return changedFileCount(answer) + (answer.created ? int(answer.created->size()) : 0);
}

// Adds up list entries, not distinct files: a file listed as both moved and renamed counts twice.
int NotificationEngine::changedFileCount(const QuimoResponse &answer)
{
    const auto size = [](const auto &list) { return list ? int(list->size()) : 0; };
    return size(answer.moved) + size(answer.renamed);
}

namespace {

// The device of the nearest folder that exists on the way to `path` (the
// folder a move goes into, or the one holding the new path).
std::optional<dev_t> deviceOfFolder(const QString &path)
{
    QString folder = QDir::cleanPath(AppPaths::expandTilde(path));
    for (;;) {
        struct stat st {};
        // stat follows links, so a linked folder answers with the disk it points to. For
        // /mnt/usb/new/a.txt with no folder "new", the climb stops at /mnt/usb.
        if (::stat(QFile::encodeName(folder).constData(), &st) == 0 && S_ISDIR(st.st_mode))
            return st.st_dev;
        // The root would otherwise be its own parent and loop forever; a relative path runs down
        // to an empty string and ends here too.
        if (folder == u"/" || folder.isEmpty())
            return std::nullopt;
        folder = withoutLastComponent(folder);
    }
}

// Whether the destination lies on another disk than every file of the sort.
bool onAnotherDisk(const QString &destination, const QStringList &sorted)
{
    // Doubt always means false: no destination, no device found, no files, or a file that cannot
    // be read. With files on disks 1 and 2 and a destination on disk 2, the answer is false as
    // well, since one file shares its disk.
    const std::optional<dev_t> there = destination.isEmpty() ? std::nullopt : deviceOfFolder(destination);
    if (!there || sorted.isEmpty())
        return false;
    for (const QString &file : sorted) {
        struct stat st {};
        if (::lstat(QFile::encodeName(file).constData(), &st) != 0 || st.st_dev == *there)
            return false;
    }
    return true;
}

} // namespace

QString NotificationEngine::nothingChangedMessage(const ToolChatResult &result, const QString &otherwise,
                                                  const QStringList &sorted)
{
    // Only the checked move's refusals are worded for a person; the others
    // (a file not of this sort, the run's move limit) instruct the service.
    using Failure = ChatFileMoveError::Failure;
    // Refusals are recognised by their text, so this list is built from the same localized
    // descriptions. A refusal worded differently anywhere else would be passed over and the
    // caller's fallback message shown.
    QStringList told;
    for (const Failure failure : {Failure::invalidPath, Failure::sourceChanged, Failure::destinationUnavailable, Failure::unsupportedFile})
        told << ChatFileMoveError::of(failure).localizedDescription();
    told << ChatFileMoveError::of(FileAccessError::readNoPermission()).localizedDescription();
    const QString unavailable = ChatFileMoveError::of(Failure::destinationUnavailable).localizedDescription();
    // The first refusal with a known wording decides the message; later ones are not looked at.
    for (const RefusedMove &refusal : result.refusedMoves) {
        if (!told.contains(refusal.text))
            continue;
        // "Unavailable" covers a folder that is not there; the person can
        // mend that one, so it is named.
        if (refusal.text == unavailable) {
            // The missing folder is checked before the disk because deviceOfFolder climbs past
            // missing folders and would still find a device.
            if (const auto missing = missingFolderOf(refusal.destination))
                return QStringLiteral("Move refused: the folder %1 doesn\u2019t exist.").arg(displayPath(*missing));
            // Moves never leave the file's disk: where that is what stopped
            // it, the person is told so.
            if (onAnotherDisk(refusal.destination, sorted))
                return kOtherDiskRefusal;
        }
        return refusal.text;
    }
    return otherwise;
}

std::optional<QString> NotificationEngine::missingFolderOf(const QString &destination)
{
    // A move names the folder it goes into, or the new path in a folder.
    if (destination.isEmpty())
        return std::nullopt;
    const QString path = QDir::cleanPath(AppPaths::expandTilde(destination));
    if (QFileInfo(path).isDir())
        return std::nullopt;
    // For /docs/New/a.pdf without a folder "New", the result is /docs/New. If the parent exists
    // there is no result, even when the last part does not exist, since that part may be the
    // file's new name.
    const QString folder = QFileInfo(path).path();
    if (QFileInfo::exists(folder))
        return std::nullopt;
    return folder;
}

ToolChatResult NotificationEngine::withConfirmedFolders(ToolChatResult result)
{
    if (!result.structured.created)
        return result;
    QList<CreatedItem> confirmed;
    for (const CreatedItem &item : std::as_const(*result.structured.created)) {
        // An entry without a type counts as a folder. Entries of other types are kept unchecked
        // here; recordHistoryEntries skips them later.
        const bool folder = !item.type || item.type->toLower() == QLatin1String("folder");
        if (!folder || isFolder(item.pathOnDisk()))
            confirmed << item;
        else
            Log::info(kEngineLog, QStringLiteral("created folder not found, not recorded: ") + displayPath(item.path));
    }
    // The list may now be empty but stays set; changeCount gives 0 for either.
    result.structured.created = confirmed;
    return result;
}

std::optional<ToolChatResult> NotificationEngine::movedBeforeFailure(const agent::SortRunError &error)
{
    return error.movedAnything() ? std::optional<ToolChatResult>(resultOfPartialRun(error)) : std::nullopt;
}

NotificationEngine::SortAttribution NotificationEngine::attributionOf(bool instructed, bool typed)
{
    // Without an instruction the typed flag has no effect.
    if (!instructed)
        return SortAttribution{RoutingTrigger::auto_, ConfidenceLevel::medium};
    return SortAttribution{typed ? RoutingTrigger::typed : RoutingTrigger::voice, ConfidenceLevel::high};
}

void NotificationEngine::keepLastResult(const ToolChatResult &result, const FileContentSnapshot &snapshot, quint64 epoch,
                                        bool batch)
{
    m_result.keep(result, snapshot, epoch, batch);
}

qint64 NotificationEngine::millisSince(Clock &clock, Clock::Duration start)
{
    // The start must be a reading of the same clock. The cast cuts off fractions, so 1.9 ms
    // becomes 1.
    return std::chrono::duration_cast<std::chrono::milliseconds>(clock.now() - start).count();
}

// Rebuilds, from the receipts of a run that broke off, the same kind of result a completed sort
// gives, so both can take the same path afterwards.
ToolChatResult NotificationEngine::resultOfPartialRun(const agent::SortRunError &error)
{
    ToolChatResult result;
    QList<MovedFile> moved;
    for (const ChatFileMove &receipt : error.receipts) {
        MovedFile file;
        file.file = lastComponent(receipt.destination);
        file.from = receipt.source;
        file.to = receipt.destination;
        // Set only when the move changed the name: /in/a.pdf to /docs/b.pdf gives file "b.pdf"
        // with original name "a.pdf", while /in/a.pdf to /docs/a.pdf leaves it unset.
        if (lastComponent(receipt.source) != file.file)
            file.originalFilename = lastComponent(receipt.source);
        file.historyEntryId = receipt.id;
        moved << file;
    }
    result.structured.moved = moved;
    QList<CreatedItem> created;
    for (const QString &folder : error.createdFolders)
        created << CreatedItem{folder, QStringLiteral("folder")};
    if (!created.isEmpty())
        result.structured.created = created;
    result.vaultBackups = error.vaultBackups;
    result.renameMap = error.renameMap;
    result.executedMoveIDs = error.executedMoveIDs;
    // recordHistoryEntries finds the move records by these ids, so the receipts' own ids stand in
    // when the error carries none.
    if (result.executedMoveIDs.empty())
        for (const ChatFileMove &receipt : error.receipts)
            result.executedMoveIDs.push_back(receipt.id);
    result.movesRecorded = true;
    return result;
}

// Moves already have records, which are only annotated here; folders have none yet and get a new
// one each. Without a data store nothing is written.
QCoro::Task<void> NotificationEngine::recordHistoryEntries(ToolChatResult result, RoutingTrigger trigger, ConfidenceLevel confidence,
                                                           std::vector<ProjectSnapshot> projects)
{
    if (!m_services.dataStore())
        co_return;
    const std::shared_ptr<DataStore> store = m_services.dataStore();
    // A blank quote is stored as no quote at all.
    std::optional<QString> quote = result.structured.voice.trimmed();
    if (quote->isEmpty())
        quote.reset();

    {
        ChatMoveJournal journal(store->modelContainer());
        auto annotating = journal.annotateChatMoves(result.executedMoveIDs, trigger, confidence, quote);
        const auto annotated = co_await annotating;
        // A failed annotation is logged only; the folder records below are still written.
        if (!annotated)
            Log::info(QStringLiteral("Quimo"), QStringLiteral("move history annotation failed: ") + annotated.error().description());
    }

    for (const CreatedItem &item : result.structured.created.value_or(QList<CreatedItem>())) {
        const QString kind = item.type ? item.type->toLower() : QStringLiteral("folder");
        if (kind != QLatin1String("folder")) {
            Log::info(QStringLiteral("recordHistoryEntries"), QStringLiteral("skipping created[] entry of type ") + kind);
            continue;
        }
        QString path = item.path;
        // "/docs/New/" becomes "/docs/New", which then splits into the name "New" and the parent
        // "/docs". Uncut, the name would be empty. The size check keeps "/" whole.
        if (path.size() > 1 && path.endsWith(u'/'))
            path.chop(1);
        const auto project = projectContaining(path, projects);
        FileMoveRecord record;
        record.filename = lastComponent(path);
        record.fileExtension = QString();
        record.fileSize = 0;
        record.sourcePath = QString();
        record.destinationPath = withoutLastComponent(path);
        record.confidence = confidence;
        record.trigger = trigger;
        if (project) {
            record.projectId = project->id;
            record.projectName = project->name;
            record.projectColor = project->color;
        }
        record.voiceQuote = quote;
        record.action = HistoryAction::makeFolder;
        // Records are written one after another, and one that fails does not keep the next from
        // being tried.
        auto recording = store->recordFileMove(record);
        const auto recorded = co_await recording;
        if (recorded)
            Log::info(QStringLiteral("Quimo"), QStringLiteral("recordFileMove SUCCESS: action=makeFolder → pid=%1").arg(recorded->toString()));
        else
            Log::error(QStringLiteral("Quimo"), QStringLiteral("ERROR: recordFileMove FAILED for makeFolder: ") + recorded.error().description());
    }
}

NotificationEngine::Failure NotificationEngine::userFacingFailure(const ProxyError &error)
{
    // A cause the person can act on is named, with Retry only where it can help.
    if (const auto words = error.words())
        return {words->text, words->retryHelps};
    using Kind = ProxyError::Kind;
    switch (error.kind) {
    case Kind::httpError:
    case Kind::decodingError:
    case Kind::invalidResponse:
    case Kind::staleThread:
        return {QStringLiteral("Something went wrong. Try again."), true};
    case Kind::rateLimited:
        return {QStringLiteral("Quimo needs a break. Try again in a moment."), true};
    case Kind::upstreamError:
        return {QStringLiteral("Quimo is having trouble right now. Try again in a moment."), true};
    case Kind::notSigned:
    case Kind::unauthorized:
        return {kAccountMessage, false};
    case Kind::recordNotWritten:
        // A retry would meet the same store.
        return {recordFailureMessage(error.message, false), false};
    // These are listed rather than left to a default, so a compiler that checks enum switches can
    // point out a newly added kind.
    case Kind::noServiceAddress: // always has its words
    case Kind::answerTooLarge:
    case Kind::transport:
        break;
    }
    return {QStringLiteral("Sorting failed. Tap retry."), true};
}

QString NotificationEngine::recordFailureMessage(const QString &why, bool movedBefore)
{
    return agent::DurableMove::notRecordedMessage(why, movedBefore, QStringLiteral("sorting"));
}

QString NotificationEngine::doneName(const QString &arrivalName, const ToolChatResult &result)
{
    // The rename map is asked first because it is keyed by the arrival's name. The fallbacks look
    // only at the first moved and the first renamed entry, and end with the arrival name itself.
    if (const auto it = result.renameMap.constFind(arrivalName); it != result.renameMap.constEnd())
        return *it;
    const QuimoResponse &answer = result.structured;
    if (const MovedFile *moved = first(answer.moved)) {
        const QString last = lastComponent(moved->to);
        // A dot is taken as the sign of a file name. "/docs/Bills/b.pdf" gives "b.pdf";
        // "/docs/Bills" names only the folder, so the entry's file field is tried next.
        if (last.contains(u'.') && last != arrivalName)
            return last;
        if (!moved->file.isEmpty() && moved->file != arrivalName)
            return moved->file;
    }
    if (const RenamedFile *renamed = first(answer.renamed); renamed && !renamed->to.isEmpty())
        return renamed->to;
    return arrivalName;
}

QString NotificationEngine::doneDestination(const ToolChatResult &result, const QString &inboxName)
{
    const QuimoResponse &answer = result.structured;
    // Same dot rule as in doneName: "/docs/Bills/b.pdf" is cut to "/docs/Bills", while
    // "/docs/Bills" is returned as it is.
    if (const MovedFile *moved = first(answer.moved))
        return lastComponent(moved->to).contains(u'.') ? withoutLastComponent(moved->to) : moved->to;
    if (const RenamedFile *renamed = first(answer.renamed); renamed && renamed->path && !renamed->path->isEmpty())
        return *renamed->path;
    return inboxName;
}

QString NotificationEngine::inboxFolderName(const QString &path)
{
    QString best;
    for (const QString &inbox : inboxFolders()) {
        const QString root = QDir::cleanPath(inbox);
        // The longest match wins when inboxes are nested: with /home/u and /home/u/Downloads, a
        // file in the latter gives "Downloads". The added slash keeps /home/u/Down from matching
        // /home/u/Downloads.
        if (path.startsWith(root + u'/') && root.size() > best.size())
            best = root;
    }
    // A path outside every inbox gives the name of the folder it lies in.
    return lastComponent(best.isEmpty() ? withoutLastComponent(path) : best);
}

std::optional<ProjectSnapshot> NotificationEngine::projectContaining(const QString &path, const std::vector<ProjectSnapshot> &projects)
{
    return agent::DurableMove::projectFor(path, projects);
}

QList<QUuid> NotificationEngine::reverseUniqueReceiptIDs(const QList<QUuid> &ids)
{
    QList<QUuid> order;
    QSet<QUuid> taken;
    // Walking from the back, the last occurrence of an id sets its place: a, b, a, c becomes c, a,
    // b.
    for (auto it = ids.crbegin(); it != ids.crend(); ++it)
        if (!taken.contains(*it)) {
            taken.insert(*it);
            order << *it;
        }
    return order;
}

QCoro::Task<void> NotificationEngine::recordChatMoveResult(ToolChatResult result, std::vector<ProjectSnapshot> projects)
{
    // Must come before the result is moved into the call below.
    if (changeCount(result.structured) == 0) {
        Log::info(QStringLiteral("Quimo"),
                  QStringLiteral("NotificationEngine.recordChatMoveResult: no disk operations in result, skipping history"));
        co_return;
    }
    auto recording = recordHistoryEntries(std::move(result), RoutingTrigger::llm, ConfidenceLevel::high, std::move(projects));
    co_await recording;
    // Posted only after the records have been awaited, so a listener that reloads the history
    // finds those that were written. It is posted even if writing one failed.
    postFileChange();
}

void NotificationEngine::postFileChange()
{
    NotificationCenter::instance().post(quimoFileChange);
}

// ---- the last result ----

void LastResult::keep(const ToolChatResult &result, const FileContentSnapshot &snapshot, quint64 epoch, bool batch)
{
    // Sort and batch share one unchangeable copy, so forgetting one leaves the other intact. A
    // keep that is not a batch leaves an earlier batch in place.
    m_sort = Kept<ResultPtr>::under(std::make_shared<const ToolChatResult>(result), snapshot, epoch);
    if (batch)
        m_batch = m_sort;
    m_backups = result.vaultBackups;
    announce();
}

void LastResult::forgetSort()
{
    m_sort = {};
    announce();
}

void LastResult::forgetBatch()
{
    m_batch = {};
    announce();
}

void LastResult::forgetBackups()
{
    m_backups.clear();
    announce();
}

void LastResult::forgetStash()
{
    m_stashURL.reset();
    announce();
}

void LastResult::stashed(const QUrl &destination)
{
    m_stashURL = destination;
    // The kept sort and its backups go with the stash, but the kept batch stays.
    m_sort = {};
    m_backups.clear();
    announce();
}

void LastResult::nextErrorRetryable(bool retryable)
{
    // Holds for one banner only: the next shown() uses it up, whether that banner is an error or
    // not.
    m_pendingRetryable = retryable;
    announce();
}

void LastResult::shown(bool error, bool redrawn)
{
    if (error)
        m_errorRetryable = m_pendingRetryable.value_or(redrawn ? m_errorRetryable : true);
    m_pendingRetryable.reset();
    announce();
}

} // namespace quimo
