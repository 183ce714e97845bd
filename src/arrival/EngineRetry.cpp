// Retry of the banner's file: the previous attempt's moves are put back by
// receipt, the file must be back where it arrived, and then the arrival flow
// runs again with a note on what went wrong before.

#include "NotificationEngine.h"

#include "ArrivalOperation.h"

#include "core/FileOps.h"
#include "files/ContentAccessEpoch.h"
#include "tools/ToolExecutor.h"

#include <QDir>

namespace quimo {

QString NotificationEngine::retryNote(const ToolChatResult *previous, bool quotable)
{
    QStringList parts;
    if (previous && quotable) {
        if (previous->structured.moved && !previous->structured.moved->isEmpty())
            parts << QStringLiteral("previously moved the file to `%1`").arg(previous->structured.moved->first().to);
        const QString reply = previous->reply.trimmed();
        if (!reply.isEmpty())
            parts << QStringLiteral("prior voice line: \"%1\"").arg(reply);
    }
    if (parts.isEmpty())
        return kRetrySentence;
    return QStringLiteral("Previous attempt: ") + parts.join(QStringLiteral("; "))
        + QStringLiteral(". The user reverted that and wants to try again \u2014 follow the new instructions below.");
}

void NotificationEngine::retry()
{
    if (m_undoState.isUndoInFlight() || m_result.stashURL() || !m_arrival.lastDetectedFile())
        return;
    const DetectedFile file = *m_arrival.lastDetectedFile();
    const QList<QUuid> receipts = currentReceipts();
    if (receipts.isEmpty() && m_result.sort().value) {
        const QuimoResponse &answer = m_result.sort().value->structured;
        if ((answer.moved && !answer.moved->isEmpty()) || (answer.renamed && !answer.renamed->isEmpty())) {
            // Moves without receipts cannot be put back safely.
            showUndoFailure(file.filename, file.fileExtension, 0);
            return;
        }
    }
    const FileContentSnapshot snapshot = FileContentSnapshot::current();
    const quint64 epoch = ContentAccessEpoch::current();
    const bool quotable = m_result.sort().showableUnder(snapshot, epoch);
    const QString note = retryNote(m_result.sort().value.get(), quotable);

    m_undoState.inFlight(true);
    m_tasks.activity(QStringLiteral("undo"));
    present(BannerState::processing{file.filename, file.fileExtension, kRetryStatus});
    const quint64 subject = m_banner.subject();

    const QPointer<NotificationEngine> self(this);
    const TaskHandle task = makeReceiptOperationTask(
        {file.url}, receipts,
        [self, receipts, subject, file, note, snapshot, epoch](TaskHandle handle, std::shared_ptr<ArrivalOperation> operation) {
            return retryBody(self, handle, operation, receipts, subject, file, note, snapshot, epoch);
        });
    m_tasks.run(task);
}

bool NotificationEngine::arrivalFileIsBack(const QString &path, const QList<ChatFileMove> &restored, bool withReceipts)
{
    const auto canonical = ChatFileMove::validatedPath(QDir::cleanPath(path), ToolExecutor::loadApprovedExpandedPaths());
    if (!canonical)
        return false;
    const auto id = FileOps::captureIdentity(*canonical);
    if (!id)
        return false;
    if (!withReceipts)
        return true;
    for (const ChatFileMove &move : restored) {
        if (move.destination != *canonical || move.device != id->filesystemId || move.inode != id->inode)
            continue;
        const bool sameDate = move.modifiedAt ? move.modifiedAt->nanoseconds == id->modificationTimeNs : false;
        if (sameDate && move.sourceSize == id->size)
            return true;
    }
    return false;
}

QCoro::Task<void> NotificationEngine::retryBody(QPointer<NotificationEngine> self, TaskHandle task,
                                                std::shared_ptr<ArrivalOperation> operation, QList<QUuid> receipts,
                                                quint64 subject, DetectedFile file, QString note,
                                                FileContentSnapshot snapshot, quint64 epoch)
{
    if (!self)
        co_return;
    auto restoring = self->restoreReceipts(receipts, subject, task, operation);
    const ReceiptUndoOutcome outcome = co_await restoring;
    if (self && self->m_banner.subject() == subject && !outcome.superseded) {
        const bool withReceipts = !receipts.isEmpty();
        const QList<ChatFileMove> restored = outcome.restored;
        auto checking = runOnWorker([path = file.path(), restored, withReceipts] {
            return arrivalFileIsBack(path, restored, withReceipts);
        });
        const bool back = co_await checking;
        if (self && self->m_banner.subject() == subject) {
            NotificationEngine &engine = *self;
            if (outcome.failureCount > 0) {
                engine.showUndoFailure(file.filename, file.fileExtension, int(outcome.restored.size()));
            } else if (back) {
                engine.m_result.keepRetryContext(note, snapshot, epoch);
                engine.m_undoState.inFlight(false);
                engine.offerAgain(file, true, false);
            } else {
                engine.m_result.nextErrorRetryable(false);
                engine.present(BannerState::error{file.filename, file.fileExtension,
                                                  withReceipts ? kRetryInboxUnavailable : kRetryFileUnavailable});
            }
        }
    }
    if (!self)
        co_return;
    self->m_undoState.inFlight(false);
    if (!self->m_tasks.interruptPending())
        self->resumeAutoDismiss();
}

// ---- the retry's note ----

void LastResult::keepRetryContext(const QString &note, const FileContentSnapshot &snapshot, quint64 epoch)
{
    m_retryContext = Kept<std::optional<QString>>::under(note, snapshot, epoch);
    announce();
}

std::optional<QString> LastResult::takeRetryContext(const FileContentSnapshot &now, quint64 epoch, const QString &fallback)
{
    const Kept<std::optional<QString>> kept = std::exchange(m_retryContext, {});
    announce();
    if (!kept.value)
        return std::nullopt;
    return kept.showableUnder(now, epoch) ? *kept.value : fallback;
}

void LastResult::dropRetryContext()
{
    m_retryContext = {};
    announce();
}

} // namespace quimo
