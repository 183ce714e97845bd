// Operation tasks: every banner flow runs in one task under an operation of
// its own, and only the engine's current operation may report on the banner.

#include "NotificationEngine.h"

#include "ArrivalOperation.h"

namespace quimo {

std::shared_ptr<ArrivalOperation> NotificationEngine::makeOperation(const QList<QUrl> &urls, const QSet<QString> &stablePaths)
{
    (void)urls;
    (void)stablePaths;
    return makeBannerOperation(false);
}

std::shared_ptr<ArrivalOperation> NotificationEngine::makeBannerOperation(bool hotkey)
{
    const QPointer<NotificationEngine> self(this);
    auto operation = std::make_shared<ArrivalOperation>(hotkey, [self](const QUuid &id, const QString &status, const QString &tool) {
        // Reports may come from any thread; the banner is changed on the main one.
        if (!self)
            return;
        QMetaObject::invokeMethod(
            self.data(),
            [self, id, status, tool] {
                if (self)
                    self->applyProcessingStatus(status, tool, id);
            },
            Qt::AutoConnection);
    });
    setNotificationOperation(operation);
    setInterruptPending(false);
    setHotkeyWaitActive(false);
    return operation;
}

TaskHandle NotificationEngine::makeOperationTask(const QList<QUrl> &urls, const QSet<QString> &stablePaths, OperationAction action)
{
    const auto operation = makeOperation(urls, stablePaths);
    QStringList paths;
    for (const QUrl &url : urls)
        paths << url.toLocalFile();
    TaskHandle task;
    operationTaskBody(QPointer<NotificationEngine>(this), task, operation, paths, stablePaths, std::move(action));
    return task;
}

QCoro::Task<void> NotificationEngine::operationTaskBody(QPointer<NotificationEngine> self, TaskHandle task,
                                                        std::shared_ptr<ArrivalOperation> operation, QStringList paths,
                                                        QSet<QString> stablePaths, OperationAction action)
{
    // Identities are read off the main thread; the action starts after.
    auto capture = runOnWorker([operation, paths, stablePaths] { operation->capture(paths, stablePaths); });
    co_await capture;
    if (!self)
        co_return;
    auto body = action(task, operation);
    co_await body;
}

std::shared_ptr<ArrivalOperation> NotificationEngine::currentArrivalOperation() const
{
    return std::dynamic_pointer_cast<ArrivalOperation>(m_notificationOperation);
}

bool NotificationEngine::showFor(const std::shared_ptr<ArrivalOperation> &operation, const TaskHandle &task,
                                 const NotificationState &state)
{
    if (task.isCancelled() || m_notificationOperation != operation || !m_flow)
        return false;
    m_flow->show(state);
    return true;
}

void NotificationEngine::applyProcessingStatus(const QString &status, const QString &tool, const QUuid &operationID)
{
    const auto current = currentArrivalOperation();
    if (!current || current->id() != operationID)
        return;
    if (m_interruptPending || !m_currentState)
        return;
    setActivityTool(tool);
    if (!m_flow)
        return;
    if (const auto *s = std::get_if<BannerState::processing>(&*m_currentState))
        m_flow->show(BannerState::processing{s->filename, s->fileExtension, status});
    else if (const auto *s = std::get_if<BannerState::hotkeyProcessing>(&*m_currentState))
        m_flow->show(BannerState::hotkeyProcessing{s->query, status});
    else if (const auto *s = std::get_if<BannerState::batchProcessing>(&*m_currentState))
        m_flow->show(BannerState::batchProcessing{s->fileCount, status});
}

} // namespace quimo
