// The steps the single-file and the group flows share once the instruction is
// taken: the timing lines of the sort's trace, the context of the sort, and
// what the run's outcome leaves behind when it failed, succeeded or came
// after the flow was cancelled.

#include "NotificationEngine.h"
#include "arrival/EngineLog.h"

#include "core/Log.h"

namespace quimo {

NotificationEngine::SortFlow::SortFlow(QPointer<NotificationEngine> engine, TaskHandle flowTask,
                                       std::shared_ptr<ArrivalOperation> flowOperation, QStringList arrivingPaths, bool group)
    : self(std::move(engine)), task(std::move(flowTask)), operation(std::move(flowOperation)), arriving(std::move(arrivingPaths)),
      batch(group)
{
}

bool NotificationEngine::SortFlow::show(const NotificationState &state) const
{
    return self && self->showFor(operation, task, state);
}

void NotificationEngine::SortFlow::startTrace()
{
    sortID = QUuid::createUuid().toString(QUuid::WithoutBraces);
    clock = &self->clock();
    start = clock->now();
}

void NotificationEngine::SortFlow::end() const
{
    Log::timing(sortID, QStringLiteral("arrival_flow_end ms=%1").arg(millisSince(*clock, start)));
}

std::optional<SortCopyMembership> NotificationEngine::SortFlow::settled(const QList<QUrl> &urls) const
{
    Log::timing(sortID, QStringLiteral("stability_wait ms=%1").arg(millisSince(*clock, start)));
    const SortCopyMembership membership = self->m_dragCopy ? self->m_dragCopy->sortCopyMembership(urls) : SortCopyMembership{};
    if (task.isCancelled()) {
        end();
        return std::nullopt;
    }
    return membership;
}

bool NotificationEngine::SortFlow::showError(const QString &name, const QString &extension, const QString &message) const
{
    if (!show(BannerState::error{name, extension, message}))
        return false;
    if (self->m_flow && !needsPersonsAction(message))
        self->m_flow->scheduleAutoDismiss(8, true);
    return true;
}

bool NotificationEngine::needsPersonsAction(const QString &message)
{
    // Neither a retry nor waiting mends these: the person has to set
    // something up outside Quimo first, so the banner stays until they have
    // read it and closed it.
    return message == kAccountMessage || ProxyError::needsPersonsAction(message);
}

QCoro::Task<std::optional<NotificationEngine::SortContext>> NotificationEngine::gatherSortContext(const SortFlow &flow,
                                                                                                   CapturedInstruction input)
{
    auto fetching = flow.self->fetchProjects();
    std::vector<ProjectSnapshot> projects = co_await fetching;
    if (!flow.self)
        co_return std::nullopt;
    auto cleaning = flow.self->cleanedInstruction(std::move(input), projects);
    std::optional<QString> instruction = co_await cleaning;
    if (!flow.self)
        co_return std::nullopt;
    if (flow.task.isCancelled()) {
        flow.end();
        co_return std::nullopt;
    }
    flow.self->m_arrival.heard(instruction);
    auto remembering = flow.self->fetchMemoryContext();
    std::optional<QString> memoryContext = co_await remembering;
    if (!flow.self)
        co_return std::nullopt;
    co_return SortContext{std::move(projects), std::move(instruction), std::move(memoryContext)};
}

QCoro::Task<std::optional<ToolChatResult>> NotificationEngine::finishSort(const SortFlow &flow,
                                                                           const agent::SortRunOutcome &outcome,
                                                                           SortRecord record, const FailureBanner &banner)
{
    NotificationEngine &engine = *flow.self;
    const RoutingTrigger trigger = record.attribution.trigger;
    const ConfidenceLevel confidence = record.attribution.confidence;
    if (!outcome) {
        const agent::SortRunError &error = outcome.error();
        // Files the run moved before it failed are the user's to keep or
        // undo: their history is recorded and the banner offers Undo.
        const std::optional<ToolChatResult> partial = movedBeforeFailure(error);
        if (flow.task.isCancelled()) {
            if (partial) {
                auto recording = engine.recordSilently(*partial, trigger, confidence, record.projects);
                co_await recording;
            }
            flow.end();
            co_return std::nullopt;
        }
        Log::info(kEngineLog, (flow.batch ? QStringLiteral("batch classification error: ") : QStringLiteral("classification error: "))
                                  + error.error.description());
        if (partial) {
            // What moved stays recorded and can be undone; a retry would sort it twice.
            engine.keepLastResult(*partial, record.snapshot, record.epoch, flow.batch);
            if (!flow.arriving.isEmpty())
                engine.releasePreFlightCopies(flow.arriving);
            auto recording = engine.recordHistoryEntries(*partial, trigger, confidence, record.projects);
            co_await recording;
            if (!flow.self)
                co_return std::nullopt;
            postFileChange();
            flow.self->m_result.nextErrorRetryable(false);
            banner.show(error.error.kind == ProxyError::Kind::recordNotWritten ? recordFailureMessage(error.error.message, true)
                                                                               : kPartialFailureMessage);
        } else {
            banner.failed(error.error);
        }
        flow.end();
        co_return std::nullopt;
    }

    const ToolChatResult result = withConfirmedFolders(*outcome);
    if (flow.task.isCancelled()) {
        if (!flow.arriving.isEmpty() && engine.m_tasks.notificationOperation() == flow.operation)
            engine.releasePreFlightCopies(flow.arriving);
        auto recording = engine.recordSilently(result, trigger, confidence, record.projects);
        co_await recording;
        flow.end();
        co_return std::nullopt;
    }
    engine.keepLastResult(result, record.snapshot, record.epoch, flow.batch);
    if (!flow.arriving.isEmpty())
        engine.releasePreFlightCopies(flow.arriving);
    // A sort is for its files: one that moved and renamed none is a failure,
    // whatever the service said it did: its reply is not what happened, the
    // refusal of its move is. Folders it made on the way are there all the
    // same, so they are recorded, but none of them is the file's new place.
    if (changedFileCount(result.structured) == 0) {
        if (changeCount(result.structured) > 0) {
            auto recording = engine.recordHistoryEntries(result, trigger, confidence, record.projects);
            co_await recording;
            if (!flow.self)
                co_return std::nullopt;
            postFileChange();
        }
        // A group's files are not listed here; they came from the inboxes.
        banner.show(nothingChangedMessage(result, banner.nothingChanged, flow.arriving.isEmpty() ? inboxFolders() : flow.arriving));
        flow.end();
        co_return std::nullopt;
    }
    auto recording = engine.recordHistoryEntries(result, trigger, confidence, record.projects);
    co_await recording;
    if (!flow.self)
        co_return std::nullopt;
    postFileChange();
    co_return result;
}

} // namespace quimo
