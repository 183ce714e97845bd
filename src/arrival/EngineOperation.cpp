// Operation tasks: every banner flow runs in one task under an operation of
// its own, and only the engine's current operation may report on the banner.

#include "NotificationEngine.h"

#include "ArrivalOperation.h"

namespace quimo {

// Neither argument is needed to build the operation; operationTaskBody hands the same paths to
// capture() later, on a worker.
std::shared_ptr<ArrivalOperation> NotificationEngine::makeOperation(const QList<QUrl> &urls, const QSet<QString> &stablePaths)
{
    (void)urls;
    (void)stablePaths;
    return makeBannerOperation(false);
}

std::shared_ptr<ArrivalOperation> NotificationEngine::makeBannerOperation(bool hotkey)
{
    // The operation is shared and can outlive the engine, so its callback holds only a weak
    // pointer.
    const QPointer<NotificationEngine> self(this);
    auto operation = std::make_shared<ArrivalOperation>(hotkey, [self](const QUuid &id, const QString &status, const QString &tool) {
        // Reports may come from any thread; the banner is changed on the main one.
        if (!self)
            return;
        // A report from the engine's own thread runs at once, any other is queued, hence the
        // second look at self when it runs.
        QMetaObject::invokeMethod(
            self.data(),
            [self, id, status, tool] {
                if (self)
                    self->applyProcessingStatus(status, tool, id);
            },
            Qt::AutoConnection);
    });
    // Binding makes this the current operation immediately: reports still under way from the one
    // before it no longer match in applyProcessingStatus.
    m_tasks.bind(operation);
    return operation;
}

TaskHandle NotificationEngine::makeOperationTask(const QList<QUrl> &urls, const QSet<QString> &stablePaths, OperationAction action)
{
    // The task this one replaces is cancelled now and has ended before the
    // new work starts, so two flows never act on the banner's files at once.
    const std::optional<TaskHandle> previous = m_tasks.processTask();
    cancelTask(previous);
    // Null when there was no earlier task or its entry is already gone; the body then starts
    // without waiting.
    const auto previousEnd = previous ? taskEnd(*previous) : nullptr;
    const auto operation = makeOperation(urls, stablePaths);
    QStringList paths;
    for (const QUrl &url : urls)
        paths << url.toLocalFile();
    TaskHandle task;
    auto end = std::make_shared<TaskEnd>();
    // Ended entries are dropped before the new one is added. The entry must be in the list before
    // the body is called, because a QCoro task runs straight away up to its first suspension.
    m_taskEnds.removeIf([](const auto &entry) { return entry.second->ended; });
    m_taskEnds.append({task, end});
    operationTaskBody(QPointer<NotificationEngine>(this), task, operation, paths, stablePaths, std::move(action), end,
                      previousEnd);
    return task;
}

// Parameters are taken by value so that the coroutine frame owns them across every wait.
QCoro::Task<void> NotificationEngine::operationTaskBody(QPointer<NotificationEngine> self, TaskHandle task,
                                                        std::shared_ptr<ArrivalOperation> operation, QStringList paths,
                                                        QSet<QString> stablePaths, OperationAction action,
                                                        std::shared_ptr<TaskEnd> end, std::shared_ptr<TaskEnd> previous)
{
    // Declared first so that it spans every way out, early returns included. Whoever waits on this
    // task's end depends on that.
    const TaskEnd::Guard ending{end};
    if (previous) {
        auto waiting = TaskEnd::wait(previous);
        co_await waiting;
        // With tasks A, B and C started in turn, B may still be waiting for A when C cancels it. B
        // then leaves here without acting, and its own end lets C go on.
        if (!self || task.isCancelled())
            co_return;
    }
    // Identities are read off the main thread; the action starts after.
    auto capture = runOnWorker([operation, paths, stablePaths] { operation->capture(paths, stablePaths); });
    co_await capture;
    // Cancellation is not looked at here: the action is started regardless and gets the task, so
    // it has to check that itself.
    if (!self)
        co_return;
    auto body = action(task, operation);
    co_await body;
}

void NotificationEngine::TaskEnd::finish()
{
    // Set before anyone is resumed, so a waiter that calls wait() again returns at once. The list
    // is emptied first, so each waiter is resumed once even if the list changes meanwhile.
    ended = true;
    for (const OneShotSignal &waiter : std::exchange(waiters, {}))
        waiter.resume({});
}

QCoro::Task<void> NotificationEngine::TaskEnd::wait(std::shared_ptr<TaskEnd> end)
{
    // A null end counts as ended, which is what taskEnd() gives for an unknown or dropped task.
    if (!end || end->ended)
        co_return;
    OneShotSignal signal;
    end->waiters.push_back(signal);
    co_await signal;
}

std::shared_ptr<NotificationEngine::TaskEnd> NotificationEngine::taskEnd(const TaskHandle &task) const
{
    for (const auto &entry : m_taskEnds)
        if (entry.first == task)
            return entry.second;
    return nullptr;
}

// Must not be awaited from inside the same task's action: that task ends only after its action
// does, so neither would finish.
QCoro::Task<void> NotificationEngine::awaitTaskEnd(TaskHandle task)
{
    auto waiting = TaskEnd::wait(taskEnd(task));
    co_await waiting;
}

std::shared_ptr<ArrivalOperation> NotificationEngine::currentArrivalOperation() const
{
    return std::dynamic_pointer_cast<ArrivalOperation>(m_tasks.notificationOperation());
}

bool NotificationEngine::showFor(const std::shared_ptr<ArrivalOperation> &operation, const TaskHandle &task,
                                 const NotificationState &state)
{
    // False means nothing was shown. A flow whose operation was replaced is refused even if its
    // task was not cancelled.
    if (task.isCancelled() || m_tasks.notificationOperation() != operation || !m_flow)
        return false;
    m_flow->show(state);
    return true;
}

void NotificationEngine::applyProcessingStatus(const QString &status, const QString &tool, const QUuid &operationID)
{
    const auto current = currentArrivalOperation();
    if (!current || current->id() != operationID)
        return;
    if (m_tasks.interruptPending() || !m_banner.currentState())
        return;
    m_tasks.activity(tool);
    if (!m_flow)
        return;
    // The same kind of state is shown again with only the status replaced. Any other state is left
    // alone, so a late report cannot turn a finished banner back into a working one.
    if (const auto *s = std::get_if<BannerState::processing>(&*m_banner.currentState()))
        m_flow->show(BannerState::processing{s->filename, s->fileExtension, status});
    else if (const auto *s = std::get_if<BannerState::hotkeyProcessing>(&*m_banner.currentState()))
        m_flow->show(BannerState::hotkeyProcessing{s->query, status});
    else if (const auto *s = std::get_if<BannerState::batchProcessing>(&*m_banner.currentState()))
        m_flow->show(BannerState::batchProcessing{s->fileCount, status});
}

// ---- the banner's running work ----

void RunningTasks::run(std::optional<TaskHandle> task)
{
    m_process = std::move(task);
    announce();
}

void RunningTasks::cancel() const
{
    if (m_process)
        m_process->cancel();
}

void RunningTasks::bind(std::shared_ptr<NotificationOperation> operation)
{
    // Both flags belong to the operation before. A leftover pending interrupt would make
    // applyProcessingStatus drop the new operation's reports.
    m_operation = std::move(operation);
    m_interruptPending = false;
    m_hotkeyWait = false;
    announce();
}

void RunningTasks::activity(std::optional<QString> tool)
{
    m_activityTool = std::move(tool);
    announce();
}

void RunningTasks::skipArrival(bool active)
{
    m_skipArrival = active;
    announce();
}

void RunningTasks::waitForQuestion(bool waiting)
{
    m_hotkeyWait = waiting;
    announce();
}

void RunningTasks::stopping()
{
    // Holds back progress reports until stopped() or the next bind().
    m_interruptPending = true;
    m_skipArrival = false;
    m_activityTool.reset();
    announce();
}

void RunningTasks::stopped()
{
    m_interruptPending = false;
    announce();
}

} // namespace quimo
