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
    if (m_isUndoInFlight || m_lastStashURL || !m_lastDetectedFile)
        return;
    const DetectedFile file = *m_lastDetectedFile;
    const QList<QUuid> receipts = currentReceipts();
    if (receipts.isEmpty() && m_lastSortResult) {
        const QuimoResponse &answer = m_lastSortResult->structured;
        if ((answer.moved && !answer.moved->isEmpty()) || (answer.renamed && !answer.renamed->isEmpty())) {
            // Moves without receipts cannot be put back safely.
            showUndoFailure(file.filename, file.fileExtension, 0);
            return;
        }
    }
    const FileContentSnapshot snapshot = FileContentSnapshot::current();
    const quint64 epoch = ContentAccessEpoch::current();
    const bool quotable = m_lastSortResultSnapshot && m_lastSortResultEpoch && *m_lastSortResultSnapshot == snapshot
        && *m_lastSortResultEpoch == epoch;
    const QString note = retryNote(m_lastSortResult.get(), quotable);

    setIsUndoInFlight(true);
    setActivityTool(QStringLiteral("undo"));
    present(BannerState::processing{file.filename, file.fileExtension, kRetryStatus});
    const quint64 generation = m_bannerGeneration;

    const QPointer<NotificationEngine> self(this);
    const TaskHandle task = makeReceiptOperationTask(
        {file.url}, receipts,
        [self, receipts, generation, file, note, snapshot, epoch](TaskHandle handle, std::shared_ptr<ArrivalOperation> operation) {
            return retryBody(self, handle, operation, receipts, generation, file, note, snapshot, epoch);
        });
    setProcessTask(task);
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
                                                quint64 generation, DetectedFile file, QString note,
                                                FileContentSnapshot snapshot, quint64 epoch)
{
    if (!self)
        co_return;
    auto restoring = self->restoreReceipts(receipts, generation, task, operation);
    const ReceiptUndoOutcome outcome = co_await restoring;
    if (self && self->m_bannerGeneration == generation && !outcome.superseded) {
        const bool withReceipts = !receipts.isEmpty();
        const QList<ChatFileMove> restored = outcome.restored;
        auto checking = runOnWorker([path = file.path(), restored, withReceipts] {
            return arrivalFileIsBack(path, restored, withReceipts);
        });
        const bool back = co_await checking;
        if (self && self->m_bannerGeneration == generation) {
            NotificationEngine &engine = *self;
            if (outcome.failureCount > 0) {
                engine.showUndoFailure(file.filename, file.fileExtension, int(outcome.restored.size()));
            } else if (back) {
                engine.setPendingRetryContext(note);
                engine.setPendingRetryContextSnapshot(snapshot);
                engine.setPendingRetryContextEpoch(epoch);
                engine.setIsUndoInFlight(false);
                engine.offerAgain(file, true, false);
            } else {
                engine.setPendingErrorRetryable(false);
                engine.present(BannerState::error{file.filename, file.fileExtension,
                                                  withReceipts ? kRetryInboxUnavailable : kRetryFileUnavailable});
            }
        }
    }
    if (!self)
        co_return;
    self->setIsUndoInFlight(false);
    if (!self->m_interruptPending)
        self->resumeAutoDismiss();
}

} // namespace quimo
