// Stopping a running sort, group sort, stash or hotkey question: the task is
// cancelled and awaited, and the files are offered again, in wait mode, where
// they lie now. Nothing is undone; completed moves stay in the history.

#include "NotificationEngine.h"

#include "ArrivalOperation.h"

namespace quimo {

void NotificationEngine::interruptSkipSort()
{
    const auto operation = currentArrivalOperation();
    if (m_interruptPending || !operation || !m_processTask)
        return;
    const TaskHandle task = *m_processTask;

    setInterruptPending(true);
    setSkipArrivalActive(false);
    setPendingRetryContext(std::nullopt);

    cancelTask(m_dismissTask);
    setDismissTask(std::nullopt);
    cancelWaitTimeout();
    if (m_speech)
        m_speech->stopListening();
    cancelTypedTextSubmission();
    if (m_arrivalChoiceContinuation)
        resolveArrivalChoice(ArrivalChoice::dismissed);
    resumeStabilityWaiter();
    setActivityTool(std::nullopt);

    if (m_currentState) {
        if (const auto *s = std::get_if<BannerState::processing>(&*m_currentState))
            present(BannerState::processing{s->filename, s->fileExtension, kStoppingStatus});
        else if (const auto *s = std::get_if<BannerState::batchProcessing>(&*m_currentState))
            present(BannerState::batchProcessing{s->fileCount, kStoppingStatus});
        else if (const auto *s = std::get_if<BannerState::hotkeyProcessing>(&*m_currentState))
            present(BannerState::hotkeyProcessing{s->query, kStoppingStatus});
    }

    const bool group = !m_activeGroup.isEmpty();
    task.cancel();
    settleStop(QPointer<NotificationEngine>(this), task, operation, group, stablePathsNow(group));
}

QSet<QString> NotificationEngine::stablePathsNow(bool group) const
{
    if (group)
        return m_activeGroupStablePaths;
    if (m_currentFileStable && m_lastDetectedFile)
        return {m_lastDetectedFile->path()};
    return {};
}

QCoro::Task<void> NotificationEngine::settleStop(QPointer<NotificationEngine> self, TaskHandle task,
                                                 std::shared_ptr<ArrivalOperation> operation, bool group,
                                                 QSet<QString> stablePaths)
{
    // The cancelled task's moves must all be in the record before it is read.
    auto ending = self->awaitTaskEnd(task);
    co_await ending;
    const auto stillCurrent = [&] {
        const auto now = self ? self->currentArrivalOperation() : nullptr;
        return now && now->id() == operation->id();
    };
    if (!stillCurrent())
        co_return;
    auto resolving = runOnWorker([operation] { return operation->resolved(); });
    const std::optional<QList<ArrivalOperation::File>> files = co_await resolving;
    if (!stillCurrent())
        co_return;
    NotificationEngine &engine = *self;

    stablePaths.unite(engine.stablePathsNow(group));
    engine.setInterruptPending(false);
    engine.setLastSortResult(nullptr);
    engine.setLastBatchResult(nullptr);
    engine.setLastStashURL(std::nullopt);
    engine.setActiveGroup({});
    engine.setActiveGroupStablePaths({});
    engine.setActiveGroupOrigins({});
    engine.setGroupSortDispatched(false);

    if (!files) {
        engine.setPendingErrorRetryable(false);
        engine.present(BannerState::error{kStoppedName, QString(), kStoppedUncertain});
        co_return;
    }
    if (operation->hotkey()) {
        engine.setNotificationOperation(nullptr);
        engine.setHotkeyWaitActive(true);
        engine.setIsTypeMode(false);
        engine.setTypedText(QString());
        engine.present(BannerState::hotkeyListening{});
        engine.scheduleWaitTimeout();
        co_return;
    }
    QList<DetectedFile> offered;
    QSet<QString> stable;
    for (const ArrivalOperation::File &file : *files) {
        offered << DetectedFile::at(file.path);
        if (file.stable || stablePaths.contains(file.path))
            stable.insert(file.path);
    }
    if (offered.isEmpty()) {
        engine.setPendingErrorRetryable(false);
        engine.present(BannerState::error{kStoppedName, QString(), kStoppedPlain});
        co_return;
    }
    if (offered.size() == 1) {
        engine.offerAgain(offered.first(), stable.contains(offered.first().path()), true);
        co_return;
    }
    QHash<QString, SortRequestOrigin> origins;
    for (const DetectedFile &file : offered)
        origins.insert(file.path(), SortRequestOrigin::userRequest);
    engine.activateGroup(offered, stable, true, origins);
}

} // namespace quimo
