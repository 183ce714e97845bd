// Retry of the banner's file: the previous attempt's moves are put back by
// receipt, the file must be back where it arrived, and then the arrival flow
// runs again with a note on what went wrong before. Retry of a group whose
// sort failed (it moved nothing) sorts again the members still where they
// arrived.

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
    if (const auto group = m_group.failure(m_banner.subject())) {
        retryGroup(*group);
        return;
    }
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

void NotificationEngine::retryGroup(const ActiveGroup::Failure &failure)
{
    m_undoState.inFlight(true);
    present(BannerState::batchProcessing{int(failure.members.size()), kRetryStatus});
    const quint64 subject = m_banner.subject();
    QList<QUrl> urls;
    for (const DetectedFile &file : failure.members)
        urls << file.url;
    const QPointer<NotificationEngine> self(this);
    const TaskHandle task = makeOperationTask(urls, failure.stablePaths, [self, failure, subject](TaskHandle, std::shared_ptr<ArrivalOperation>) {
        return retryGroupBody(self, failure, subject);
    });
    m_tasks.run(task);
}

QCoro::Task<void> NotificationEngine::retryGroupBody(QPointer<NotificationEngine> self, ActiveGroup::Failure failure, quint64 subject)
{
    // A failed group's sort moved nothing: each member counts as back when
    // it is still, readable and approved, where it arrived.
    auto checking = runOnWorker([members = failure.members] {
        QList<DetectedFile> back;
        for (const DetectedFile &file : members)
            if (arrivalFileIsBack(file.path(), {}, false))
                back << file;
        return back;
    });
    const QList<DetectedFile> back = co_await checking;
    if (!self)
        co_return;
    NotificationEngine &engine = *self;
    if (engine.m_banner.subject() == subject) {
        engine.m_undoState.inFlight(false);
        if (back.isEmpty()) {
            engine.m_result.nextErrorRetryable(false);
            engine.present(BannerState::error{kBatchTitle, QString(), kRetryGroupUnavailable});
        } else if (back.size() == 1) {
            engine.m_group.end();
            engine.offerAgain(back.first(), failure.stablePaths.contains(back.first().path()), false);
        } else {
            QSet<QString> stable;
            QHash<QString, SortRequestOrigin> origins;
            for (const DetectedFile &file : back) {
                if (failure.stablePaths.contains(file.path()))
                    stable.insert(file.path());
                origins.insert(file.path(), SortRequestOrigin::userRequest);
            }
            engine.activateGroup(back, stable, false, origins);
        }
    }
    if (!self)
        co_return;
    self->m_undoState.inFlight(false);
    if (!self->m_tasks.interruptPending())
        self->resumeAutoDismiss();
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
