#include "HistoryUndo.h"

#include "HistoryRowText.h"

#include "arrival/InboxWatcher.h"
#include "core/AppPaths.h"
#include "core/Async.h"
#include "core/FileName.h"
#include "core/FileOps.h"
#include "core/Log.h"
#include "core/NotificationCenter.h"
#include "files/CanonicalPath.h"
#include "files/ChatFileMove.h"
#include "files/DragCopyCache.h"
#include "files/FileAccessPolicy.h"
#include "files/HistoryFileIdentity.h"
#include "files/HistoryFileResolver.h"
#include "files/StashLifecycle.h"
#include "files/VaultManager.h"
#include "model/FetchDescriptor.h"
#include "model/HistoryEntry.h"
#include "model/ModelContainer.h"
#include "model/ModelContext.h"
#include "model/Project.h"
#include "model/VaultRecord.h"
#include "platform/Trash.h"
#include "store/ChatMoveJournal.h"
#include "store/DataStore.h"
#include "tools/ToolExecutor.h"
#include "ui/transcript/ChatMoveUndo.h"

#include <QDir>
#include <QFileInfo>

#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <sys/stat.h>

namespace quimo::HistoryUndo {

namespace {

bool nameTaken(const QString &path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

QString returnFolder(const HistoryEntry &entry)
{
    QString folder = entry.sourcePath();
    if (folder.startsWith(u'~'))
        folder = QDir::homePath() + folder.mid(1);
    return folder;
}

QString returnName(const HistoryEntry &entry)
{
    return HistoryRowText::returnName(entry);
}

// The record of an undo that put the item back at `target`: the record's
// present place says where (the row shows a numbered name it came back
// under), and it reads undone. A record that cannot be marked stays as it
// was; the item is back either way.
void markReturned(HistoryEntry &entry, ModelContext &context, const QString &target)
{
    entry.setCurrentFilePath(AppPaths::abbreviateWithTilde(target));
    context.save();
    ChatMoveJournalCore(context).markUndone(entry.id());
}

// Why an undo was refused, as its row says it.
constexpr char kUnread[] = "Not undone — its record could not be read";
constexpr char kNoVaultCopy[] = "Not undone — the vault kept no copy of this file";
constexpr char kVaultCopyGone[] = "Not undone — its copy in the vault is gone";
constexpr char kNoFreeName[] = "Not undone — the folder it came from has no free name for it";
constexpr char kSourceOutside[] = "Not undone — the file is now outside your approved folders";
constexpr char kTargetOutside[] = "Not undone — the folder it came from is outside your approved folders";
constexpr char kNoBackup[] = "Not undone — no backup copy of the file could be made first";
constexpr char kNotMoved[] = "Not undone — the file could not be moved back";
constexpr char kJournalFailed[] = "Undo failed — the file or its location changed";
constexpr char kLaterChange[] = "Not undone — it was changed again later: undo the newer change first";
constexpr char kTrashedSince[] = "Not undone — the file was moved to the Trash since";
constexpr char kFolderRenamed[] = "Not undone — its folder was renamed later: undo that change first";

PlainResult refusedBecause(const char *why)
{
    return {.outcome = Outcome::failed, .refusal = QString::fromUtf8(why)};
}

// A refusal as the row reads it: a folder's row names the folder.
QString worded(const QString &why, const HistoryEntry &entry)
{
    if (!HistoryRowText::aboutFolder(entry))
        return why;
    QString said = why;
    return said.replace(QStringLiteral("the file "), QStringLiteral("the folder "));
}

QString worded(const char *why, const HistoryEntry &entry)
{
    return worded(QString::fromUtf8(why), entry);
}

} // namespace

namespace {

std::optional<HistoryEntry> fetchEntry(ModelContext &context, const QUuid &id)
{
    FetchDescriptor byId;
    byId.predicate = Predicate::equal(QStringLiteral("id"), Value(id));
    auto rows = context.fetch<HistoryEntry>(byId);
    if (!rows || rows->empty())
        return std::nullopt;
    return rows->front();
}

// Whether a later record put the file this record left into the Trash: a
// trash taken from the very place this record filed it to.
bool trashedSince(const HistoryEntry &entry, ModelContext &context)
{
    if (entry.action() == HistoryAction::trash)
        return false;
    const auto filed = HistoryFileIdentity::historicalURL(entry);
    if (!filed)
        return false;
    FetchDescriptor sameName;
    sameName.predicate = Predicate::equal(QStringLiteral("originalFilename"), Value(entry.filename()));
    const auto rows = context.fetch<HistoryEntry>(sameName);
    if (!rows)
        return false;
    for (const HistoryEntry &row : *rows) {
        // The inbox card's trash can itself be undone: it is a later change, not an end.
        if (row.action() != HistoryAction::trash || row.isPending() || row.isUndone() || row.timestamp() < entry.timestamp()
            || row.ruleType() == HistoryRowText::kInboxTrash)
            continue;
        const QString from = CanonicalPath::standardize(row.sourcePath() + u'/' + row.originalFilename().value_or(QString()));
        if (from == *filed)
            return true;
    }
    return false;
}

// A recorded place of the file that still holds it, though the policy now
// refuses it (a folder become a link out of the approved folders).
bool foundOutside(const HistoryEntry &entry, const QStringList &roots)
{
    for (const auto &place : {HistoryFileIdentity::url(entry.currentFilePath()), HistoryFileIdentity::historicalURL(entry)}) {
        if (place && QFileInfo::exists(*place) && !ChatFileMove::validatedPath(*place, roots))
            return true;
    }
    return false;
}

std::optional<QString> thoroughPath(HistoryEntry &entry, ModelContext &context)
{
    const HistoryFileResolution found = HistoryFileResolver::resolve(entry, &context, HistoryFileResolveMode::thorough);
    if (!found.url)
        return std::nullopt;
    const QUrl url(*found.url);
    return url.isLocalFile() ? url.toLocalFile() : *found.url;
}

// Whether a later change of the same item still stands: a row after this
// one, not undone, that began where this one left the item (its folder and
// the name it gave). Undoing this one first would leave the item under the
// later one's name and both rows saying undone.
bool laterChangeStands(ModelContext &context, const HistoryEntry &entry)
{
    FetchDescriptor later;
    later.predicate = Predicate::greater(QStringLiteral("timestamp"), Value(entry.timestamp()))
                   && Predicate::equal(QStringLiteral("isUndone"), Value(false));
    auto rows = context.fetch<HistoryEntry>(later);
    if (!rows)
        return false;
    const QString leftIn = QDir::cleanPath(entry.destinationFolderOnDisk());
    return std::any_of(rows->begin(), rows->end(), [&](const HistoryEntry &row) {
        return row.id() != entry.id() && returnName(row) == entry.filename()
            && QDir::cleanPath(row.sourceFolderOnDisk()) == leftIn;
    });
}

// Whether a later rename of a folder on the way to where this record left
// the item still stands: the item is no longer where the record says, and
// going back is the newer rename's undo first.
bool laterFolderRenameStands(ModelContext &context, const HistoryEntry &entry)
{
    FetchDescriptor later;
    later.predicate = Predicate::greater(QStringLiteral("timestamp"), Value(entry.timestamp()))
                   && Predicate::equal(QStringLiteral("isUndone"), Value(false))
                   && Predicate::equal(QStringLiteral("action"), Value(rawValue(HistoryAction::rename)));
    auto rows = context.fetch<HistoryEntry>(later);
    if (!rows)
        return false;
    const QString leftIn = QDir::cleanPath(entry.destinationFolderOnDisk());
    return std::any_of(rows->begin(), rows->end(), [&](const HistoryEntry &row) {
        if (row.id() == entry.id() || !HistoryRowText::aboutFolder(row) || !row.originalFilename())
            return false;
        const QString renamed = QDir::cleanPath(row.sourceFolderOnDisk() + u'/' + *row.originalFilename());
        return leftIn == renamed || leftIn.startsWith(renamed + u'/');
    });
}

// Whether the item in the Trash is the very file the record put there: the
// identity the record kept of it there, or, for a record that kept none, the
// bytes of its copy in the vault.
bool isTheTrashedFile(const HistoryEntry &entry, const TrashItem &item, const FileIdentity &now,
                      const std::optional<QString> &copy)
{
    if (!now.isRegularFile())
        return false;
    const auto device = entry.identityDeviceId();
    const auto inode = entry.identityFileId();
    const auto size = entry.identityFileSize();
    const auto modified = entry.identityModifiedAt();
    if (device && inode && size && modified)
        return *device == QString::number(now.filesystemId) && *inode == QString::number(now.inode) && *size == now.size
            && modified->nanoseconds == now.modificationTimeNs;
    if (!copy)
        return false;
    auto held = item.openFile();
    struct stat kept {};
    auto vault = FileOps::openRegularFile(AT_FDCWD, QFile::encodeName(*copy), &kept);
    if (!held || !vault || kept.st_size != now.size)
        return false;
    // Read by position through both descriptors, a piece at a time.
    QByteArray a(1 << 20, Qt::Uninitialized), b(1 << 20, Qt::Uninitialized);
    for (qint64 offset = 0; offset < now.size;) {
        const size_t want = size_t(std::min<qint64>(a.size(), now.size - offset));
        const ssize_t got = ::pread(held->get(), a.data(), want, offset);
        if (got <= 0 || ::pread(vault->get(), b.data(), size_t(got), offset) != got
            || std::memcmp(a.constData(), b.constData(), size_t(got)) != 0)
            return false;
        offset += got;
    }
    return true;
}

// The inbox card's trash taken back. The file in the Trash is the one put
// back, when it is still there and still the file that was trashed: it
// leaves the Trash with its record, so it is not there twice. Only when it
// is gone, or is another file now (which stays in the Trash untouched), does
// the vault's copy go back instead. Either way it lands in the folder it was
// trashed from, beside whatever holds its name now; the vault's copy stays
// until it expires.
PlainResult restoreTrashed(HistoryEntry &entry, ModelContext &context)
{
    const QString folder = returnFolder(entry);
    const auto record = entry.vaultRecord();
    const auto copy = record && !record->isLargeFile() ? VaultManager::pathOf(record->vaultFilename()) : std::nullopt;
    const bool copyKept = copy && nameTaken(*copy);
    const auto trashedAt = entry.currentFileOnDisk();
    std::optional<TrashItem> item = trashedAt ? TrashItem::hold(*trashedAt) : std::nullopt;
    std::optional<FileIdentity> inTrash;
    if (item) {
        const auto now = item->identity();
        if (now && isTheTrashedFile(entry, *item, *now, copyKept ? copy : std::nullopt))
            inTrash = *now;
        else if (!now && now.error().code == ENOENT)
            item->forgetGoneItem(folder + u'/' + entry.filename());
    }
    if (!inTrash && (!record || record->isLargeFile()))
        return refusedBecause(kNoVaultCopy);
    if (!inTrash && !copyKept)
        return refusedBecause(kVaultCopyGone);
    const auto name = HistoryRowText::freeReturnName(entry.filename(),
                                                     [&](const QString &n) { return nameTaken(folder + u'/' + n); });
    if (!name)
        return refusedBecause(kNoFreeName);
    // The place as the record and the inbox watchers name it; its folder is
    // opened where the gate found it, crossing no link.
    const QString target = folder + u'/' + *name;
    const auto checked = ChatFileMove::validatedPath(target, ToolExecutor::loadApprovedExpandedPaths());
    if (!checked)
        return refusedBecause(kTargetOutside);
    InboxWatcher::expectSelfWrite(target);
    if (inTrash) {
        auto into = FileOps::openDirectoryNoLinks(AT_FDCWD, QFileInfo(*checked).path());
        std::expected<void, FileOpError> taken = std::unexpected(into ? FileOpError{} : into.error());
        if (into)
            taken = item->takeBack(*inTrash, into->get(), FileName::encode(QFileInfo(*checked).fileName()));
        if (taken) {
            markReturned(entry, context, target);
            return {.outcome = Outcome::undone, .returnedPath = target};
        }
        // What could not leave the Trash stays there, and the vault's copy
        // goes back where it may; an item left half-way is not copied over.
        if (taken.error().sourceKept || !copyKept) {
            InboxWatcher::forgetSelfWrite(target);
            return refusedBecause(kNotMoved);
        }
    }
    // The vault is our own folder, which the gate refuses by design: its side
    // is read with the core copy, which follows no link and replaces nothing.
    if (!FileOps::copyNoFollow(*copy, target)) {
        InboxWatcher::forgetSelfWrite(target);
        return refusedBecause(kNotMoved);
    }
    markReturned(entry, context, target);
    return {.outcome = Outcome::undone, .returnedPath = target};
}

} // namespace

std::optional<RuleRetarget> ruleRetarget(const HistoryEntry &entry, ModelContext &context, const QString &present,
                                         const QString &returned)
{
    const auto projectId = entry.projectId();
    if (entry.ruleType() != HistoryMark::folderTree || !projectId
        || (entry.action() != HistoryAction::rename && entry.action() != HistoryAction::move))
        return std::nullopt;
    FetchDescriptor byId;
    byId.predicate = Predicate::equal(QStringLiteral("id"), Value(*projectId));
    const auto projects = context.fetch<Project>(byId);
    if (!projects || projects->empty())
        return std::nullopt;
    const auto root = CanonicalPath::canonicalize(CanonicalPath::standardize(projects->front().rootPath()));
    // Each place as the root names it: its folder made canonical (the item
    // itself has moved away from one of them), then its own name.
    const auto below = [&](const QString &path) -> std::optional<QString> {
        const QFileInfo info(path);
        const auto folder = CanonicalPath::canonicalize(info.path());
        if (!root || !folder)
            return std::nullopt;
        const QString whole = *folder + u'/' + info.fileName();
        if (!whole.startsWith(*root + u'/'))
            return std::nullopt;
        return whole.mid(root->size() + 1);
    };
    const auto from = below(present);
    const auto to = below(returned);
    if (!from || !to || from == to)
        return std::nullopt;
    return RuleRetarget{*projectId, *from, *to};
}

std::optional<QString> locate(const ModelContainer &container, const QUuid &id)
{
    auto context = container.makeContext();
    if (!context)
        return std::nullopt;
    auto entry = fetchEntry(**context, id);
    return entry ? thoroughPath(*entry, **context) : std::nullopt;
}

std::vector<QuickLook> quickLook(const ModelContainer &container, std::unique_ptr<ModelContext> &context,
                                 const QList<QUuid> &ids)
{
    std::vector<QuickLook> looks;
    if (!context) {
        auto made = container.makeContext();
        if (!made)
            return looks;
        context = std::move(*made);
    }
    looks.reserve(size_t(ids.size()));
    for (const QUuid &id : ids) {
        auto fetched = fetchEntry(*context, id);
        if (!fetched)
            continue;
        HistoryEntry &entry = *fetched;
        QuickLook look;
        look.id = id;
        if (entry.isUndone()) {
            look.undone = true;
        } else {
            const HistoryFileResolution found = HistoryFileResolver::resolve(entry, nullptr, HistoryFileResolveMode::quick);
            if (found.url)
                look.path = QUrl(*found.url).isLocalFile() ? QUrl(*found.url).toLocalFile() : *found.url;
            // A file trashed since is not looked for again: its row offers no Undo.
            look.mayRecover = look.path.isEmpty() && HistoryFileResolver::hasRecoveryClues(entry)
                && !trashedSince(entry, *context);
        }
        looks.push_back(std::move(look));
    }
    return looks;
}

QList<QUuid> refusalsGone(const ModelContainer &container, const QList<ShownRefusal> &shown)
{
    QList<QUuid> gone;
    auto context = container.makeContext();
    if (!context)
        return gone;
    const QStringList roots = ToolExecutor::loadApprovedExpandedPaths();
    // Whether the cause of `refusal` still holds for the record, judged as
    // the undo judges it.
    const auto stands = [&](HistoryEntry &entry, const QString &refusal) {
        if (entry.isUndone())
            return false;
        if (refusal == QString::fromUtf8(kLaterChange))
            return laterChangeStands(**context, entry);
        if (refusal == QString::fromUtf8(kFolderRenamed))
            return laterFolderRenameStands(**context, entry);
        if (refusal == worded(kSourceOutside, entry)) {
            const HistoryFileResolution found = HistoryFileResolver::resolve(entry, nullptr, HistoryFileResolveMode::quick);
            const QString at = found.url ? QUrl(*found.url).toLocalFile() : QString();
            return at.isEmpty() ? foundOutside(entry, roots) : !ChatFileMove::validatedPath(at, roots);
        }
        const QString folder = returnFolder(entry);
        if (refusal == worded(kTargetOutside, entry))
            return !ChatFileMove::validatedPath(folder + u'/' + returnName(entry), roots);
        if (refusal == worded(kNoFreeName, entry))
            return !HistoryRowText::freeReturnName(returnName(entry), [&](const QString &n) { return nameTaken(folder + u'/' + n); });
        return true;
    };
    for (const ShownRefusal &one : shown) {
        auto entry = fetchEntry(**context, one.id);
        if (!entry || !stands(*entry, one.refusal))
            gone.append(one.id);
    }
    return gone;
}

namespace {

template <typename Context>
PlainResult undoEntry(HistoryEntry &entry, Context &context, int vaultRetentionDays)
{
    const auto facts = HistoryRowText::undoFacts(entry);
    if (!HistoryRowText::canUndoRecordedMove(facts))
        return {}; // the row offers no undo to refuse
    // A file put into the Trash since is beyond Undo, whatever came between.
    if (trashedSince(entry, **context) && !thoroughPath(entry, **context))
        return {.outcome = Outcome::fileMissing, .refusal = QString::fromUtf8(kTrashedSince)};
    if (laterChangeStands(**context, entry))
        return refusedBecause(kLaterChange);
    if (laterFolderRenameStands(**context, entry))
        return refusedBecause(kFolderRenamed);
    if (HistoryRowText::restoresFromVault(facts))
        return restoreTrashed(entry, **context);

    const auto located = thoroughPath(entry, **context);
    if (!located) {
        // Not found where Undo may reach; what is known of why is said.
        if (foundOutside(entry, ToolExecutor::loadApprovedExpandedPaths()))
            return refusedBecause(kSourceOutside);
        return {.outcome = Outcome::fileMissing};
    }
    const QString present = *located;

    const QString folder = returnFolder(entry);
    const auto name = HistoryRowText::freeReturnName(returnName(entry),
                                                     [&](const QString &n) { return nameTaken(folder + u'/' + n); });
    if (!name)
        return refusedBecause(kNoFreeName);
    const QString target = folder + u'/' + *name;

    const QStringList roots = ToolExecutor::loadApprovedExpandedPaths();
    if (!ChatFileMove::validatedPath(present, roots))
        return refusedBecause(kSourceOutside);
    if (!ChatFileMove::validatedPath(target, roots))
        return refusedBecause(kTargetOutside);

    // A copy of the file as it is now goes into the vault first, so the
    // undo itself can be taken back.
    const auto backup = VaultManager::backupFile(present);
    if (!backup)
        return refusedBecause(kNoBackup);
    InboxWatcher::expectSelfWrite(target);
    if (!FileAccessPolicy::moveItem(present, target)) {
        InboxWatcher::forgetSelfWrite(target);
        VaultManager::deleteVaultFile(backup->vaultFilename);
        return refusedBecause(kNotMoved);
    }

    // The file taken back takes its drag copies with it.
    DragCopyCache::discardSharedCopiesOf(DragCopyCache::markOf(target));
    const Instant now = Instant::now();
    VaultRecord record(QUuid::createUuid(), present, backup->vaultFilename, QFileInfo(target).size(), backup->isLargeFile, now,
                       now.addSeconds(qint64(vaultRetentionDays) * 86400), entry);
    (*context)->insert(record);
    markReturned(entry, **context, target);
    return {.outcome = Outcome::undone, .returnedPath = target, .retarget = ruleRetarget(entry, **context, present, target)};
}

} // namespace

PlainResult undoPlain(const ModelContainer &container, const QUuid &id, int vaultRetentionDays)
{
    auto context = container.makeContext();
    if (!context)
        return refusedBecause(kUnread);
    auto fetched = fetchEntry(**context, id);
    if (!fetched)
        return refusedBecause(kUnread);
    HistoryEntry entry = *fetched;
    PlainResult result = undoEntry(entry, context, vaultRetentionDays);
    result.refusal = result.refusal.isEmpty() ? result.refusal : worded(result.refusal, entry);
    return result;
}

QCoro::Task<Outcome> undo(std::shared_ptr<ModelContainer> container, QUuid id, bool journalled, int vaultRetentionDays,
                          std::function<void(const QString &)> ignoreInWatchers, std::function<void(const QString &)> refused)
{
    const auto tell = [&](const PlainResult &result) {
        if (result.refusal.isEmpty())
            return;
        // The file's name and folders stay out of the log.
        Log::info(QStringLiteral("HistoryUndo"),
                  QStringLiteral("undo of %1 refused: %2").arg(id.toString(QUuid::WithoutBraces).toUpper(), result.refusal));
        if (refused)
            refused(result.refusal);
    };
    if (!container) {
        tell(refusedBecause(kUnread));
        co_return Outcome::failed;
    }
    if (journalled) {
        // The file as it is before it goes back, so its drag copies can go with the undo.
        struct Before {
            std::optional<DragCopyCache::SourceMark> mark;
            bool folderRenamed = false;
        };
        auto marking = runOnWorker([container, id]() -> Before {
            auto context = container->makeContext();
            auto entry = context ? fetchEntry(**context, id) : std::nullopt;
            if (!entry)
                return {};
            // A folder on its way renamed since is said as the plain undo says it.
            if (laterFolderRenameStands(**context, *entry))
                return {.folderRenamed = true};
            const HistoryFileResolution found = HistoryFileResolver::resolve(*entry, nullptr, HistoryFileResolveMode::quick);
            return {found.url ? DragCopyCache::markOf(QUrl(*found.url).isLocalFile() ? QUrl(*found.url).toLocalFile() : *found.url)
                              : std::nullopt};
        });
        const Before before = co_await marking;
        if (before.folderRenamed) {
            tell(refusedBecause(kFolderRenamed));
            co_return Outcome::failed;
        }
        const auto &mark = before.mark;
        JournalChatMoveUndo journal(container);
        MovedFile move;
        move.historyEntryId = id;
        auto undoing = journal.undoMove(move);
        const bool done = co_await undoing;
        if (!done) {
            tell(refusedBecause(kJournalFailed));
        } else {
            // Where the file was not found before (a refusal, a folder renamed
            // and renamed back since), it is marked where it went back to.
            DragCopyCache::discardSharedCopiesOf(mark);
            auto returned = runOnWorker([container, id]() -> std::optional<DragCopyCache::SourceMark> {
                auto context = container->makeContext();
                auto entry = context ? fetchEntry(**context, id) : std::nullopt;
                return entry ? DragCopyCache::markOf(returnFolder(*entry) + u'/' + returnName(*entry)) : std::nullopt;
            });
            const auto back = co_await returned;
            if (back && (!mark || back->inode != mark->inode || back->device != mark->device))
                DragCopyCache::discardSharedCopiesOf(back);
        }
        co_return done ? Outcome::undone : Outcome::failed;
    }
    auto working = runOnWorker([container, id, vaultRetentionDays] { return undoPlain(*container, id, vaultRetentionDays); });
    const PlainResult result = co_await working;
    tell(result);
    if (result.outcome == Outcome::undone) {
        if (result.retarget) {
            // As the tree's own change did: an error leaves the rules where
            // they were, and the folder is back either way.
            DataStore store(container);
            auto retargeting = store.cascadeRenameFolder(result.retarget->projectId, result.retarget->from, result.retarget->to);
            co_await retargeting;
        }
        if (ignoreInWatchers)
            ignoreInWatchers(QFileInfo(result.returnedPath).fileName());
        // A file put back out of the Stash ends its stash record now, not
        // when the Stash screen next looks.
        auto cleaning = StashLifecycle::shared().cleanUp(container);
        co_await cleaning;
        NotificationCenter::instance().post(QStringLiteral("QuimoFileChange"));
    }
    co_return result.outcome;
}

} // namespace quimo::HistoryUndo
