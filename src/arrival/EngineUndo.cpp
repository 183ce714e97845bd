// Undo from the banner: the last result's moves are reversed newest first
// through the store's undo journal, and the files that came back are offered
// again in wait mode. One undo at a time; every step checks that the banner
// still stands for the result it began from (drawn again or not).

#include "NotificationEngine.h"

#include "ArrivalOperation.h"
#include "InboxWatcher.h"

#include "core/FileOps.h"
#include "core/Log.h"
#include "files/DragCopyCache.h"
#include "store/ChatMoveJournal.h"
#include "store/DataStore.h"
#include "tools/ToolExecutor.h"

namespace quimo {

namespace {
const QString kUndoLog = QStringLiteral("Quimo");

void logUndoFailure(const QString &description)
{
    Log::error(kUndoLog, QStringLiteral("receipt Undo failed: %1").arg(description));
}

// The reverse move, with the watcher told that both ends are our own writes.
ChatFileMove::Result performReverse(const ChatFileMove &move)
{
    // Both paths are announced before the move, because the watcher can see the file leave and
    // arrive before perform() returns.
    InboxWatcher::expectSelfWrite(move.source);
    InboxWatcher::expectSelfWrite(move.destination);
    const auto done = move.perform(ToolExecutor::loadApprovedExpandedPaths());
    // A failed move withdraws both announcements; left standing, they could make a later real
    // change at those paths pass for our own.
    if (!done) {
        InboxWatcher::forgetSelfWrite(move.source);
        InboxWatcher::forgetSelfWrite(move.destination);
    }
    return done;
}
} // namespace

// Nothing happens while another undo is in flight or when there are no receipts. An empty list
// passed in counts as no receipts and does not fall back to the banner's current ones; only
// nullopt does that.
void NotificationEngine::undo(std::optional<QList<QUuid>> receiptIDs)
{
    const QList<QUuid> receipts = receiptIDs ? *receiptIDs : currentReceipts();
    if (m_undoState.isUndoInFlight() || receipts.isEmpty())
        return;
    const QString title = m_arrival.lastDetectedFile() ? m_arrival.lastDetectedFile()->filename : QStringLiteral("Files");
    const QString extension = m_arrival.lastDetectedFile() ? m_arrival.lastDetectedFile()->fileExtension : QString();

    // Raised before the task starts, so a second call already returns at the check above.
    // undoBody() lowers it again.
    m_undoState.inFlight(true);
    m_tasks.activity(QStringLiteral("undo"));
    present(BannerState::processing{title, extension, kUndoStatus});
    // Read once the processing banner is up; undoBody(), restoreReceipts() and
    // returnRestoredFilesToWait() compare against this number after they have been suspended.
    const quint64 subject = m_banner.subject();

    const QList<QUrl> urls = m_arrival.lastDetectedFile() ? QList<QUrl>{m_arrival.lastDetectedFile()->url} : QList<QUrl>();
    // The task may outlive the engine, so it holds a guarded pointer and not a bare this.
    const QPointer<NotificationEngine> self(this);
    const TaskHandle task = makeReceiptOperationTask(
        urls, receipts, [self, receipts, subject, title, extension](TaskHandle handle, std::shared_ptr<ArrivalOperation> operation) {
            return undoBody(self, handle, operation, receipts, subject, title, extension);
        });
    m_tasks.run(task);
}

// Reverses the receipts, then shows how it went. With no failure the files go back to wait mode;
// with one failure among three receipts the banner shows an error that counts the two restored
// moves. The arguments are taken by value because the coroutine still reads them after undo() has
// returned.
QCoro::Task<void> NotificationEngine::undoBody(QPointer<NotificationEngine> self, TaskHandle task,
                                               std::shared_ptr<ArrivalOperation> operation, QList<QUuid> receipts,
                                               quint64 subject, QString title, QString extension)
{
    if (!self)
        co_return;
    auto restoring = self->restoreReceipts(receipts, subject, task, operation);
    const ReceiptUndoOutcome outcome = co_await restoring;
    // The engine can be destroyed during any co_await here, so self is tested again after each one
    // before it is used.
    if (!self)
        co_return;
    // When the banner has moved on to something else, it is left alone, and only the clean-up
    // below runs.
    if (self->m_banner.subject() == subject && !outcome.superseded) {
        if (outcome.failureCount == 0) {
            auto returning = self->returnRestoredFilesToWait(outcome.restored, subject);
            co_await returning;
            if (!self)
                co_return;
        } else {
            self->showUndoFailure(title, extension, int(outcome.restored.size()));
        }
    }
    // Success, failure and a superseded run all come through here. If the flag stayed up, undo()
    // would turn down every later request.
    self->m_undoState.inFlight(false);
    if (!self->m_tasks.interruptPending())
        self->resumeAutoDismiss();
}

// Wraps the action so that the operation is seeded with the files' present locations before the
// action starts. The urls are used only when there are no receipts.
TaskHandle NotificationEngine::makeReceiptOperationTask(const QList<QUrl> &urls, const QList<QUuid> &receipts,
                                                        OperationAction action)
{
    // With receipts the operation knows its files from where the store says
    // they are now, not from the banner's file.
    const auto container = m_services.dataStore() ? m_services.dataStore()->modelContainer() : nullptr;
    return makeOperationTask(receipts.isEmpty() ? urls : QList<QUrl>(), {},
                             [container, receipts, action](TaskHandle task, std::shared_ptr<ArrivalOperation> operation)
                                 -> QCoro::Task<void> {
                                 if (container && !receipts.isEmpty()) {
                                     ChatMoveJournal journal(container);
                                     auto locating =
                                         journal.notificationUndoFiles(std::vector<QUuid>(receipts.begin(), receipts.end()));
                                     const auto located = co_await locating;
                                     // A failed lookup is not fatal: the operation stays unseeded
                                     // and the action still runs.
                                     if (located) {
                                         QList<ArrivalOperation::File> files;
                                         for (const ChatMoveFileLocation &at : *located)
                                             files << ArrivalOperation::File{at.path, at.device, at.inode, at.stable, at.committed};
                                         operation->seed(files);
                                     }
                                 }
                                 auto body = action(task, operation);
                                 co_await body;
                             });
}

// Takes each receipt through three steps: the journal prepares the reverse move, a worker performs
// it, the journal records it as finished. A step that fails is counted and the loop goes on with
// the next receipt, so the outcome can hold both restored moves and failures.
QCoro::Task<NotificationEngine::ReceiptUndoOutcome>
NotificationEngine::restoreReceipts(QList<QUuid> ids, quint64 subject, std::optional<TaskHandle> task,
                                    std::shared_ptr<ArrivalOperation> operation)
{
    ReceiptUndoOutcome outcome;
    const auto container = m_services.dataStore() ? m_services.dataStore()->modelContainer() : nullptr;
    // Without a store nothing can be looked up, so every receipt counts as failed: three ids give
    // a failureCount of 3 and no restored moves.
    if (!container) {
        outcome.failureCount = int(ids.size());
        co_return outcome;
    }
    const QPointer<NotificationEngine> self(this);
    // Evaluated afresh at each call, since the answer can change across a co_await. The self test
    // comes first so that the banner of a destroyed engine is never read.
    const auto movedOn = [&] { return !self || self->m_banner.subject() != subject || (task && task->isCancelled()); };
    ChatMoveJournal journal(container);

    // Order matters when one file was moved more than once: after A to B and B to C, it must go
    // from C back to B before it can go from B back to A.
    for (const QUuid &id : reverseUniqueReceiptIDs(ids)) {
        if (movedOn()) {
            outcome.superseded = true;
            break;
        }
        // A receipt undone in an earlier attempt counts as restored without touching the file
        // again, so a repeat after a partial failure works only on what is left.
        if (const auto done = m_undoState.completedUndoReceipts().constFind(id); done != m_undoState.completedUndoReceipts().cend()) {
            outcome.restored << *done;
            continue;
        }
        auto preparing = journal.chatMoveForUndo(id);
        const auto prepared = co_await preparing;
        // Two different misses: an error here means the journal failed, and it is logged. An empty
        // value below means it had no move to give back, which is counted but not logged.
        if (!prepared) {
            logUndoFailure(prepared.error().description());
            ++outcome.failureCount;
            continue;
        }
        if (!*prepared) {
            ++outcome.failureCount;
            continue;
        }
        // The banner may have changed while the journal was preparing. No file has been touched
        // for this receipt yet, so withdrawing the preparation is enough.
        if (movedOn()) {
            auto cancelling = journal.cancelChatUndo(id);
            const auto cancelled = co_await cancelling;
            if (!cancelled) {
                logUndoFailure(cancelled.error().description());
                ++outcome.failureCount;
            }
            outcome.superseded = true;
            break;
        }
        const ChatFileMove reverse(**prepared);
        // The worker gets its own copy of the move, so it shares nothing with this coroutine's
        // frame.
        auto moving = runOnWorker([reverse] { return performReverse(reverse); });
        const ChatFileMove::Result moved = co_await moving;
        // The file was not put back, so the journal's preparation is cancelled before the next
        // receipt is tried.
        if (!moved) {
            auto cancelling = journal.cancelChatUndo(id);
            co_await cancelling;
            logUndoFailure(moved.error().localizedDescription());
            ++outcome.failureCount;
            continue;
        }
        // Here source is where the file lay after the original move and destination is where it is
        // now back. Callers may pass no operation.
        if (operation)
            operation->moved(reverse.source, reverse.destination, reverse.device, reverse.inode);
        // The file taken back takes its drag copies with it.
        DragCopyCache::discardSharedCopiesOf(DragCopyCache::markOf(reverse.destination));
        // There is no movedOn() check between the move and this step: once the file is back on
        // disk, the journal has to hear of it whatever the banner shows now.
        auto finishing = journal.finishChatUndo(id);
        const auto finished = co_await finishing;
        if (!finished) {
            // The file stays where it was put back; the row counts as not undone.
            auto cancelling = journal.cancelChatUndo(id);
            co_await cancelling;
            logUndoFailure(finished.error().description());
            ++outcome.failureCount;
            continue;
        }
        // The engine may be gone by now, but the move did happen, so it still goes into the
        // outcome below.
        if (self)
            self->m_undoState.completed(id, reverse);
        outcome.restored << reverse;
    }
    // Posted once for the whole run, also after a partial failure or an early break, because the
    // files already restored have changed place.
    if (!outcome.restored.isEmpty())
        postFileChange();
    co_return outcome;
}

// Zero restored moves gives the text without a count; 1 gives "Restored 1 move" and 3 gives
// "Restored 3 moves".
QString NotificationEngine::undoFailureMessage(int restored)
{
    if (restored <= 0)
        return QStringLiteral("Undo couldn\u2019t finish safely. Review History before trying again.");
    return QStringLiteral("Restored %1 %2. Undo couldn\u2019t finish safely. Review History.")
        .arg(restored)
        .arg(restored == 1 ? QStringLiteral("move") : QStringLiteral("moves"));
}

void NotificationEngine::showUndoFailure(const QString &filename, const QString &fileExtension, int restored)
{
    // Set before present(), since it applies to the next error shown.
    m_result.nextErrorRetryable(false);
    present(BannerState::error{filename, fileExtension, undoFailureMessage(restored)});
}

// All or nothing: one file that is outside the approved folders, missing or changed makes the
// whole result nullopt. It runs on a worker, so it works from its argument alone and reads no
// engine state.
std::optional<QList<DetectedFile>> NotificationEngine::restoredFilesInPlace(const QList<ChatFileMove> &restored)
{
    // The move that brought a file to its final place decides.
    QList<ChatFileMove> kept;
    QSet<QString> seen;
    // The list is in the order of the reversals, so walking it backwards meets a file's last move
    // first. For C to B followed by B to A, the entry ending in A is kept and the one ending in B,
    // where the file no longer is, is skipped.
    for (auto it = restored.crbegin(); it != restored.crend(); ++it) {
        // An inode number is unique only within one filesystem, so the device is part of the key.
        const QString key = QStringLiteral("%1:%2").arg(it->device).arg(it->inode);
        if (seen.contains(key))
            continue;
        seen.insert(key);
        kept << *it;
    }
    if (kept.isEmpty())
        return std::nullopt;
    const QStringList roots = ToolExecutor::loadApprovedExpandedPaths();
    QList<DetectedFile> files;
    for (const ChatFileMove &move : kept) {
        const auto path = ChatFileMove::validatedPath(move.destination, roots);
        if (!path)
            return std::nullopt;
        const auto id = FileOps::captureIdentity(*path);
        // Device and inode show that it is the same file and not another one under its name; the
        // size must still match too.
        if (!id || id->filesystemId != move.device || id->inode != move.inode || id->size != move.sourceSize)
            return std::nullopt;
        // A move with no recorded modification time cannot be compared, so it is refused like a
        // changed file.
        if (!move.modifiedAt || move.modifiedAt->nanoseconds != id->modificationTimeNs)
            return std::nullopt;
        files << DetectedFile::at(*path, id->mode);
    }
    return files;
}

// Offers the restored files again: a single file on its own, several as a group. The check of the
// files is done on a worker, and its result is dropped if the banner has moved on meanwhile.
QCoro::Task<void> NotificationEngine::returnRestoredFilesToWait(QList<ChatFileMove> restored, quint64 subject)
{
    const QPointer<NotificationEngine> self(this);
    auto checking = runOnWorker([restored] { return restoredFilesInPlace(restored); });
    const std::optional<QList<DetectedFile>> files = co_await checking;
    if (!self || self->m_banner.subject() != subject)
        co_return;
    if (!files || files->isEmpty()) {
        m_result.nextErrorRetryable(false);
        present(BannerState::error{QStringLiteral("Restored files"), QString(), kRestoredChangedMessage});
        co_return;
    }
    // Done only after the files passed the check, so the error path above leaves the batch as it
    // was.
    m_result.forgetBatch();
    if (files->size() == 1) {
        m_group.end();
        offerAgain(files->first(), true, true);
        co_return;
    }
    // Each path is entered as stable and as a user request, the same standing offerAgain() gives a
    // single file.
    QSet<QString> stable;
    QHash<QString, SortRequestOrigin> origins;
    for (const DetectedFile &file : *files) {
        stable.insert(file.path());
        origins.insert(file.path(), SortRequestOrigin::userRequest);
    }
    activateGroup(*files, stable, true, origins);
}

// The flow shows the state when one is attached; otherwise the engine does so itself. offerAgain()
// chooses the same way.
void NotificationEngine::present(const NotificationState &state)
{
    if (m_flow)
        m_flow->show(state);
    else
        show(state);
}

void NotificationEngine::offerAgain(const DetectedFile &file, bool knownStable, bool forceWaitMode)
{
    if (m_flow)
        m_flow->handleFileAppeared(file, true, knownStable, forceWaitMode, SortRequestOrigin::userRequest);
    else
        handleFileAppeared(file, true, knownStable, forceWaitMode, SortRequestOrigin::userRequest);
}

// ---- the undo under way and what it put back ----

void UndoState::inFlight(bool running)
{
    m_inFlight = running;
    announce();
}

void UndoState::completed(const QUuid &receipt, const ChatFileMove &reverse)
{
    // restoreReceipts() looks receipts up here before it moves anything. A second entry for the
    // same receipt replaces the first.
    m_completed.insert(receipt, reverse);
    announce();
}

// Forgets completed undos whose receipts are not in the list. With A and B completed, a list of B
// and C leaves only B; C is not added, as it was never undone.
void UndoState::keepOnly(const QList<QUuid> &receipts)
{
    if (m_completed.isEmpty())
        return;
    QHash<QUuid, ChatFileMove> kept;
    for (const QUuid &id : receipts)
        if (const auto it = m_completed.constFind(id); it != m_completed.cend())
            kept.insert(id, *it);
    // kept can only hold entries taken from m_completed, so equal sizes mean nothing was dropped
    // and there is no change to announce.
    if (kept.size() == m_completed.size())
        return;
    m_completed = std::move(kept);
    announce();
}

} // namespace quimo
