// Stopping a running sort, group sort, stash or hotkey question: the task is
// cancelled and awaited, and the files are offered again, in wait mode, where
// they lie now. Nothing is undone; completed moves stay in the history.

#include "NotificationEngine.h"

#include "ArrivalOperation.h"

namespace quimo {

// Stops the banner's running operation in two steps. interruptSkipSort ends the waits for the
// person, shows the stopping status and cancels the task; settleStop then awaits the task's end
// and decides what the banner shows next. A newer operation may take over in between, so
// settleStop compares operation ids after each wait and leaves the banner alone when they differ.
// Settled paths are gathered both when the stop is asked for and when the task has ended.
void NotificationEngine::interruptSkipSort()
{
    const auto operation = currentArrivalOperation();
    if (m_tasks.interruptPending() || !operation || !m_tasks.processTask())
        return;
    const TaskHandle task = *m_tasks.processTask();

    // Each concern stops its own part: the running work, the retry's note,
    // the countdown and every wait for the person.
    m_tasks.stopping();
    m_result.dropRetryContext();
    m_banner.stopCountdown();
    stopCapture();

    if (m_banner.currentState()) {
        if (const auto *s = std::get_if<BannerState::processing>(&*m_banner.currentState()))
            present(BannerState::processing{s->filename, s->fileExtension, kStoppingStatus});
        else if (const auto *s = std::get_if<BannerState::batchProcessing>(&*m_banner.currentState()))
            present(BannerState::batchProcessing{s->fileCount, kStoppingStatus});
        else if (const auto *s = std::get_if<BannerState::hotkeyProcessing>(&*m_banner.currentState()))
            present(BannerState::hotkeyProcessing{s->query, kStoppingStatus});
    }

    const bool group = !m_group.members().isEmpty();
    task.cancel();
    settleStop(QPointer<NotificationEngine>(this), task, operation, group, stablePathsNow(group));
}

QSet<QString> NotificationEngine::stablePathsNow(bool group) const
{
    if (group)
        return m_group.stablePaths();
    if (m_arrival.currentFileStable() && m_arrival.lastDetectedFile())
        return {m_arrival.lastDetectedFile()->path()};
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

    // Must be read before the group ends below. If a had settled when the stop was asked for and b
    // settled during the wait, both count.
    stablePaths.unite(engine.stablePathsNow(group));
    engine.m_tasks.stopped();
    engine.m_result.forgetSort();
    engine.m_result.forgetBatch();
    engine.m_result.forgetStash();
    engine.m_group.end();

    if (!files) {
        // Set before present, since the error shown next takes its retryability from here.
        engine.m_result.nextErrorRetryable(false);
        engine.present(BannerState::error{kStoppedName, QString(), kStoppedUncertain});
        co_return;
    }
    // A stopped hotkey question goes back to listening, in voice mode and with a new time-out,
    // instead of offering files.
    if (operation->hotkey()) {
        engine.m_tasks.bind(nullptr);
        engine.m_tasks.waitForQuestion(true);
        engine.m_input.reset(false);
        engine.present(BannerState::hotkeyListening{});
        engine.scheduleWaitTimeout();
        co_return;
    }
    QList<DetectedFile> offered;
    QSet<QString> stable;
    for (const ArrivalOperation::File &file : *files) {
        offered << DetectedFile::at(file.path, file.mode);
        // stablePaths knows a file only by the path it settled at; one that lies elsewhere now
        // counts as settled through its own flag.
        if (file.stable || stablePaths.contains(file.path))
            stable.insert(file.path);
    }
    if (offered.isEmpty()) {
        engine.m_result.nextErrorRetryable(false);
        engine.present(BannerState::error{kStoppedName, QString(), kStoppedPlain});
        co_return;
    }
    // The number of files resolved now decides, not the size of the stopped group: a lone file is
    // offered as a single one.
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
