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
    return m_undoState.isUndoInFlight() || m_banner.held();
}

void NotificationEngine::scheduleAutoDismiss(double seconds)
{
    scheduleAutoDismissRaw(seconds * dismissMultiplier());
}

void NotificationEngine::scheduleAutoDismissRaw(double seconds)
{
    // Closing the settings popover starts this length again in full.
    m_banner.scheduleLength(seconds);
    startCountdown(seconds);
}

void NotificationEngine::startCountdown(double seconds)
{
    m_banner.stopCountdown();
    m_banner.armCountdown(seconds);
    if (countdownBlocked())
        return; // armed: the end of the blocker starts it
    TaskHandle task;
    m_banner.runCountdown(task, m_clock->now());
    countdown(QPointer<NotificationEngine>(this), task, seconds);
}

void NotificationEngine::pauseAutoDismiss()
{
    if (!m_banner.dismissStartTime())
        return;
    m_banner.pauseCountdown(m_clock->now());
}

void NotificationEngine::resumeAutoDismiss()
{
    if (!countdownBlocked() && m_banner.remainingDismissTime() > 0)
        startCountdown(m_banner.remainingDismissTime());
}

void NotificationEngine::copyDragChanged(bool active)
{
    m_banner.setCopyDrag(active);
    if (active) {
        pauseAutoDismiss();
        cancelWaitTimeout();
        return;
    }
    const bool waiting = isState<BannerState::awaitingChoice>(m_banner.currentState())
        || isState<BannerState::groupAwaitingChoice>(m_banner.currentState())
        || (isState<BannerState::hotkeyListening>(m_banner.currentState()) && m_tasks.hotkeyWaitActive());
    if (waiting)
        scheduleWaitTimeout();
    if (m_banner.dismissAfterCopyDrag()) {
        m_banner.setDismissAfterCopyDrag(false);
        startCountdown(std::max(m_banner.remainingDismissTime(), kMinimumDismissAfterDrag));
    } else {
        resumeAutoDismiss();
    }
}

void NotificationEngine::suspendAutoDismissForSettings()
{
    m_banner.setSettingsOpen(true);
    m_banner.stopCountdown();
    cancelWaitTimeout();
}

void NotificationEngine::restartAutoDismissAfterSettings()
{
    m_banner.setSettingsOpen(false);
    const bool waiting = isState<BannerState::awaitingChoice>(m_banner.currentState())
        || isState<BannerState::groupAwaitingChoice>(m_banner.currentState())
        || (isState<BannerState::hotkeyListening>(m_banner.currentState()) && m_tasks.hotkeyWaitActive());
    if (waiting)
        scheduleWaitTimeout();
    if (m_banner.lastScheduledDuration() > 0)
        startCountdown(m_banner.lastScheduledDuration());
}

void NotificationEngine::dismiss()
{
    m_tasks.bind(nullptr);

    // The work the banner stood for ends now, also during a copy drag: only
    // the banner itself stays until the drag is over.
    cancelWaitTimeout();
    if (m_choice.waiting())
        resolveArrivalChoice(ArrivalChoice::dismissed);
    m_tasks.cancel();
    cancelTypedTextSubmission();
    resumeStabilityWaiter();
    if (m_speech)
        m_speech->stopListening();

    if (m_banner.copyDragActive()) {
        m_banner.setDismissAfterCopyDrag(true);
        return;
    }

    m_banner.advance();
    // The drag-a-copy items go with the banner.
    if (m_dragCopy)
        m_dragCopy->reset();
    if (isState<BannerState::groupAwaitingChoice>(m_banner.currentState()) || isState<BannerState::batchPrompt>(m_banner.currentState())
        || isState<BannerState::batchListening>(m_banner.currentState()) || isState<BannerState::batchProcessing>(m_banner.currentState())
        || isState<BannerState::batchDone>(m_banner.currentState()))
        m_result.forgetBatch();
    // The files the banner stood for: once it has gone, their pre-flight
    // copies go too, unless a move kept one as its backup.
    QStringList ended;
    for (const DetectedFile &member : std::as_const(m_group.members()))
        ended << member.path();
    if (m_arrival.lastDetectedFile())
        ended << m_arrival.lastDetectedFile()->path();
    m_group.clear();
    m_banner.stopCountdown();
    if (m_banner.currentState())
        Log::info(QStringLiteral("Banner"), QStringLiteral("dismissed"));
    m_banner.gone();
    m_arrival.end();
    m_hotkeyThread.end();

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

// ---- the countdown and what holds it ----

void BannerShowing::stopCountdown()
{
    if (m_dismissTask)
        m_dismissTask->cancel();
    m_dismissTask.reset();
    m_startedAt.reset();
    announce();
}

void BannerShowing::armCountdown(double remaining)
{
    m_remaining = remaining;
    announce();
}

void BannerShowing::runCountdown(TaskHandle task, Clock::Duration start)
{
    m_dismissTask = std::move(task);
    m_startedAt = start;
    announce();
}

void BannerShowing::pauseCountdown(Clock::Duration now)
{
    if (!m_startedAt)
        return;
    const double elapsed = std::chrono::duration<double>(now - *m_startedAt).count();
    m_remaining = std::max(0.0, m_remaining - elapsed);
    stopCountdown();
}

void BannerShowing::scheduleLength(double seconds)
{
    m_scheduled = seconds;
    announce();
}

void BannerShowing::setHovered(bool hovered)
{
    m_hovered = hovered;
    announce();
}

void BannerShowing::setCopyDrag(bool active)
{
    m_copyDrag = active;
    announce();
}

void BannerShowing::setDismissAfterCopyDrag(bool waiting)
{
    m_dismissAfterCopyDrag = waiting;
    announce();
}

void BannerShowing::setSettingsOpen(bool open)
{
    m_settingsOpen = open;
    announce();
}


} // namespace quimo
