// The arrival choice: one flow at a time waits for Speak, Type, Auto or
// Stash, and 45 s without a decision count as dismissed, never while the
// user is visibly busy with the banner.

#include "NotificationEngine.h"

namespace quimo {

namespace {

// The 45 s of an unanswered arrival. A developer run may shorten them through
// QUIMO_ARRIVAL_WAIT_SECONDS (the end-to-end tests wait a few seconds, not 45).
std::chrono::milliseconds waitTimeout()
{
    static const std::chrono::milliseconds timeout = [] {
        const int seconds = qEnvironmentVariableIntValue("QUIMO_ARRIVAL_WAIT_SECONDS");
        return seconds > 0 ? std::chrono::milliseconds(std::chrono::seconds(seconds))
                           : std::chrono::milliseconds(NotificationEngine::kWaitTimeout);
    }();
    return timeout;
}

} // namespace

QCoro::Task<NotificationEngine::ArrivalChoice> NotificationEngine::awaitArrivalChoice()
{
    OneShot<ArrivalChoice> waiter;
    if (m_arrivalChoiceContinuation)
        m_arrivalChoiceContinuation->resume(ArrivalChoice::dismissed);
    setArrivalChoiceContinuation(waiter);
    co_return co_await waiter;
}

void NotificationEngine::resolveArrivalChoice(ArrivalChoice choice)
{
    if (m_arrivalChoiceContinuation)
        m_arrivalChoiceContinuation->resume(choice);
    setArrivalChoiceContinuation(std::nullopt);
}

void NotificationEngine::cancelWaitTimeout()
{
    cancelTask(m_waitTimeoutTask);
}

void NotificationEngine::scheduleWaitTimeout()
{
    cancelTask(m_waitTimeoutTask);
    TaskHandle task;
    setWaitTimeoutTask(task);
    runWaitTimeout(QPointer<NotificationEngine>(this), task);
}

QCoro::Task<void> NotificationEngine::runWaitTimeout(QPointer<NotificationEngine> engine, TaskHandle task)
{
    Clock &clock = engine->clock();
    co_await clock.sleep(waitTimeout(), task);
    if (task.isCancelled() || !engine)
        co_return;
    if (engine->m_copyDragActive || engine->m_bannerHovered || engine->m_settingsPopoverOpen) {
        engine->scheduleWaitTimeout();
        co_return;
    }
    if (isState<BannerState::awaitingChoice>(engine->m_currentState)
        || isState<BannerState::groupAwaitingChoice>(engine->m_currentState)) {
        engine->resolveArrivalChoice(ArrivalChoice::dismissed);
    } else if (isState<BannerState::hotkeyListening>(engine->m_currentState) && engine->m_hotkeyWaitActive) {
        // A stopped hotkey request that waits for the user's next step ends
        // like an arrival nobody answered: the banner goes.
        engine->resolveArrivalChoice(ArrivalChoice::dismissed);
        if (engine->m_flow)
            engine->m_flow->dismiss();
    }
}

} // namespace quimo
