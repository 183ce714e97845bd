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
    m_choice.await(waiter);
    co_return co_await waiter;
}

void NotificationEngine::resolveArrivalChoice(ArrivalChoice choice)
{
    if (const auto waiter = m_choice.take())
        waiter->resume(choice);
}

void NotificationEngine::cancelWaitTimeout()
{
    cancelTask(m_choice.waitTimeoutTask());
}

void NotificationEngine::scheduleWaitTimeout()
{
    cancelTask(m_choice.waitTimeoutTask());
    TaskHandle task;
    m_choice.timeout(task);
    runWaitTimeout(QPointer<NotificationEngine>(this), task);
}

QCoro::Task<void> NotificationEngine::runWaitTimeout(QPointer<NotificationEngine> engine, TaskHandle task)
{
    Clock &clock = engine->clock();
    co_await clock.sleep(waitTimeout(), task);
    if (task.isCancelled() || !engine)
        co_return;
    if (engine->m_banner.held()) {
        engine->scheduleWaitTimeout();
        co_return;
    }
    if (isState<BannerState::awaitingChoice>(engine->m_banner.currentState())
        || isState<BannerState::groupAwaitingChoice>(engine->m_banner.currentState())) {
        engine->resolveArrivalChoice(ArrivalChoice::dismissed);
    } else if (isState<BannerState::hotkeyListening>(engine->m_banner.currentState()) && engine->m_tasks.hotkeyWaitActive()) {
        // A stopped hotkey request that waits for the user's next step ends
        // like an arrival nobody answered: the banner goes.
        engine->resolveArrivalChoice(ArrivalChoice::dismissed);
        if (engine->m_flow)
            engine->m_flow->dismiss();
    }
}

// ---- the waiting choice ----

void ChoiceWait::await(OneShot<ArrivalChoice> waiter)
{
    if (m_continuation)
        m_continuation->resume(ArrivalChoice::dismissed);
    m_continuation = std::move(waiter);
    announce();
}

std::optional<OneShot<ArrivalChoice>> ChoiceWait::take()
{
    auto waiter = std::exchange(m_continuation, std::nullopt);
    announce();
    return waiter;
}

void ChoiceWait::timeout(std::optional<TaskHandle> task)
{
    m_timeout = std::move(task);
    announce();
}

} // namespace quimo
