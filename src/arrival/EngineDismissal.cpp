// The countdown that closes a result banner and the one way a banner leaves
// the screen. The countdown runs on the engine's continuous clock, so a
// suspended machine does not stretch it and tests drive it by hand.

#include "NotificationEngine.h"

#include "core/Log.h"
#include "core/UserDefaults.h"

#include <algorithm>

namespace quimo {

namespace {
QCoro::Task<void> countdown(QPointer<NotificationEngine> engine, TaskHandle task, double seconds)
{
    Clock &clock = engine->clock();
    const auto duration = std::chrono::duration_cast<Clock::Duration>(std::chrono::duration<double>(seconds));
    auto sleeping = clock.sleep(duration, task);
    const bool elapsed = co_await sleeping;
    // Cancellation is the only guard: every pause, schedule, show and
    // dismissal cancels the task before it changes anything.
    if (!elapsed || task.isCancelled() || !engine)
        co_return;
    engine->dismiss();
}
} // namespace

double NotificationEngine::dismissMultiplier()
{
    const QString speed = UserDefaults::standard().value(QStringLiteral("quimo.banner.dismissDuration")).toString();
    if (speed == QLatin1String("quick"))
        return 0.5;
    if (speed == QLatin1String("long"))
        return 2.0;
    return 1.0;
}

bool NotificationEngine::countdownBlocked() const
{
    return m_isUndoInFlight || m_copyDragActive || m_bannerHovered || m_settingsPopoverOpen;
}

void NotificationEngine::scheduleAutoDismiss(double seconds)
{
    scheduleAutoDismissRaw(seconds * dismissMultiplier());
}

void NotificationEngine::scheduleAutoDismissRaw(double seconds)
{
    // Closing the settings popover starts this length again in full.
    setLastScheduledDuration(seconds);
    startCountdown(seconds);
}

void NotificationEngine::startCountdown(double seconds)
{
    cancelTask(m_dismissTask);
    setDismissTask(std::nullopt);
    setRemainingDismissTime(seconds);
    setDismissStartTime(std::nullopt);
    if (countdownBlocked())
        return; // armed: the end of the blocker starts it
    setDismissStartTime(m_clock->now());
    TaskHandle task;
    setDismissTask(task);
    countdown(QPointer<NotificationEngine>(this), task, seconds);
}

void NotificationEngine::pauseAutoDismiss()
{
    if (!m_dismissStartTime)
        return;
    const double elapsed = std::chrono::duration<double>(m_clock->now() - *m_dismissStartTime).count();
    setRemainingDismissTime(std::max(0.0, m_remainingDismissTime - elapsed));
    cancelTask(m_dismissTask);
    setDismissStartTime(std::nullopt);
    setDismissTask(std::nullopt);
}

void NotificationEngine::resumeAutoDismiss()
{
    if (!countdownBlocked() && m_remainingDismissTime > 0)
        startCountdown(m_remainingDismissTime);
}

void NotificationEngine::copyDragChanged(bool active)
{
    setCopyDragActive(active);
    if (active) {
        pauseAutoDismiss();
        cancelWaitTimeout();
        return;
    }
    const bool waiting = isState<BannerState::awaitingChoice>(m_currentState)
        || isState<BannerState::groupAwaitingChoice>(m_currentState)
        || (isState<BannerState::hotkeyListening>(m_currentState) && m_hotkeyWaitActive);
    if (waiting)
        scheduleWaitTimeout();
    if (m_dismissAfterCopyDrag) {
        setDismissAfterCopyDrag(false);
        startCountdown(std::max(m_remainingDismissTime, kMinimumDismissAfterDrag));
    } else {
        resumeAutoDismiss();
    }
}

void NotificationEngine::suspendAutoDismissForSettings()
{
    setSettingsPopoverOpen(true);
    cancelTask(m_dismissTask);
    setDismissTask(std::nullopt);
    cancelWaitTimeout();
}

void NotificationEngine::restartAutoDismissAfterSettings()
{
    setSettingsPopoverOpen(false);
    const bool waiting = isState<BannerState::awaitingChoice>(m_currentState)
        || isState<BannerState::groupAwaitingChoice>(m_currentState)
        || (isState<BannerState::hotkeyListening>(m_currentState) && m_hotkeyWaitActive);
    if (waiting)
        scheduleWaitTimeout();
    if (m_lastScheduledDuration > 0)
        startCountdown(m_lastScheduledDuration);
}

void NotificationEngine::dismiss()
{
    setNotificationOperation(nullptr);
    setInterruptPending(false);
    setHotkeyWaitActive(false);

    // The work the banner stood for ends now, also during a copy drag: only
    // the banner itself stays until the drag is over.
    cancelWaitTimeout();
    if (m_arrivalChoiceContinuation)
        resolveArrivalChoice(ArrivalChoice::dismissed);
    cancelTask(m_processTask);
    cancelTypedTextSubmission();
    resumeStabilityWaiter();
    if (m_speech)
        m_speech->stopListening();

    if (m_copyDragActive) {
        setDismissAfterCopyDrag(true);
        return;
    }

    setBannerGeneration(m_bannerGeneration + 1);
    // The drag-a-copy items go with the banner.
    if (m_dragCopy)
        m_dragCopy->reset();
    setBannerHovered(false);
    if (isState<BannerState::groupAwaitingChoice>(m_currentState) || isState<BannerState::batchPrompt>(m_currentState)
        || isState<BannerState::batchListening>(m_currentState) || isState<BannerState::batchProcessing>(m_currentState)
        || isState<BannerState::batchDone>(m_currentState))
        setLastBatchResult(nullptr);
    // The files the banner stood for: once it has gone, their pre-flight
    // copies go too, unless a move kept one as its backup.
    QStringList ended;
    for (const DetectedFile &member : std::as_const(m_activeGroup))
        ended << member.path();
    if (m_lastDetectedFile)
        ended << m_lastDetectedFile->path();
    setActiveGroup({});
    setActiveGroupStablePaths({});
    setGroupSortDispatched(false);
    cancelTask(m_dismissTask);
    setDismissTask(std::nullopt);
    if (m_currentState)
        Log::info(QStringLiteral("Banner"), QStringLiteral("dismissed"));
    setIsVisible(false);
    setCurrentState(std::nullopt);
    setLastDetectedFile(std::nullopt);
    setLastVoiceTranscript(std::nullopt);
    setLiveHotkeyThread({});
    setVisibleContinueContext(std::nullopt);

    const QPointer<NotificationEngine> self(this);
    auto advance = [self, ended] {
        if (!self)
            return;
        self->releasePreFlightCopies(ended);
        self->advanceQueueIfIdle();
    };
    if (m_window)
        m_window->dismiss(advance);
    else
        advance();
}

} // namespace quimo
