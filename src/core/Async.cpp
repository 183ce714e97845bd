/*
 * Implements the clocks' waits and the strand that runs jobs one at a time. Both sleep() methods
 * share a OneShot between a wake source and a cancellation callback, and whichever resumes it
 * first decides the result. BootClock is woken by a timerfd through the event loop, ManualClock by
 * advance(). SerialExecutor keeps its queue and two flags in shared state under one mutex; post()
 * hands the draining to the pool, postAndWait() may do it on the calling thread, and `running`
 * admits one drainer at a time.
 */
#include "Async.h"

#include <future>

#include <QCoreApplication>
#include <QSocketNotifier>

#include <ctime>
#include <sys/timerfd.h>
#include <unistd.h>

namespace quimo {

// Queued even when called on the context's own thread; if the context is destroyed first, the
// function never runs.
void detail::postTo(QObject *context, std::function<void()> function)
{
    QMetaObject::invokeMethod(context, std::move(function), Qt::QueuedConnection);
}

Clock &Clock::system()
{
    static BootClock clock;
    return clock;
}

Clock::Duration BootClock::now() const
{
    timespec ts {};
    ::clock_gettime(CLOCK_BOOTTIME, &ts);
    return std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec);
}

QCoro::Task<bool> BootClock::sleep(Duration duration, CancellationToken token)
{
    if (token.isCancelled())
        co_return false;
    // A timerfd set to zero is disarmed, not due at once, so this case must not reach it.
    if (duration <= Duration::zero())
        co_return true;

    const int fd = ::timerfd_create(CLOCK_BOOTTIME, TFD_NONBLOCK | TFD_CLOEXEC);
    if (fd < 0)
        co_return false;
    itimerspec spec {};
    // The cast truncates, leaving a remainder below one second as tv_nsec requires: 1.5 s becomes
    // 1 and 500000000.
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(duration);
    spec.it_value.tv_sec = seconds.count();
    spec.it_value.tv_nsec = (duration - seconds).count();
    ::timerfd_settime(fd, 0, &spec, nullptr);

    OneShot<bool> waiter;
    QSocketNotifier notifier(fd, QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, &notifier, [waiter, &notifier] {
        // The timer is never read, so the descriptor stays readable and would fire again.
        notifier.setEnabled(false);
        waiter.resume(true);
    });
    // If the token was cancelled since the first check, this runs at once and the await below does
    // not suspend.
    const auto callbackId = token.onCancel([waiter] { waiter.resume(false); });
    const bool elapsed = co_await waiter;
    token.removeCallback(callbackId);
    // Stops the watch before the descriptor number is closed and can be reused.
    notifier.setEnabled(false);
    ::close(fd);
    co_return elapsed;
}

Clock::Duration ManualClock::now() const
{
    std::lock_guard lock(m_mutex);
    return m_now;
}

QCoro::Task<bool> ManualClock::sleep(Duration duration, CancellationToken token)
{
    if (token.isCancelled())
        co_return false;
    if (duration <= Duration::zero())
        co_return true;
    OneShot<bool> waiter;
    {
        std::lock_guard lock(m_mutex);
        m_sleepers.push_back(Sleeper{m_now + duration, waiter});
    }
    const auto callbackId = token.onCancel([waiter] { waiter.resume(false); });
    const bool elapsed = co_await waiter;
    token.removeCallback(callbackId);
    co_return elapsed;
}

void ManualClock::advance(Duration by)
{
    std::deque<Sleeper> due;
    {
        std::lock_guard lock(m_mutex);
        m_now += by;
        for (auto it = m_sleepers.begin(); it != m_sleepers.end();) {
            // Sleepers already resumed by cancellation are swept out too; the resume(true) below
            // has no effect on them.
            if (it->deadline <= m_now || it->waiter.isResumed()) {
                due.push_back(std::move(*it));
                it = m_sleepers.erase(it);
            } else {
                ++it;
            }
        }
    }
    // Done outside the lock, in the order the sleeps began, not by deadline.
    for (Sleeper &sleeper : due)
        sleeper.waiter.resume(true);
}

int ManualClock::pendingSleepers() const
{
    std::lock_guard lock(m_mutex);
    int count = 0;
    for (const Sleeper &s : m_sleepers)
        count += s.waiter.isResumed() ? 0 : 1;
    return count;
}

SerialExecutor::SerialExecutor(QThreadPool *pool) : m_state(std::make_shared<State>())
{
    m_state->pool = pool;
}

void SerialExecutor::post(std::function<void()> job) const
{
    bool schedule = false;
    {
        std::lock_guard lock(m_state->mutex);
        m_state->jobs.push_back(std::move(job));
        // A thread already in the loop picks the job up before it leaves.
        schedule = !m_state->running && !std::exchange(m_state->scheduled, true);
    }
    if (schedule) {
        // The closure holds the state, not the executor, so posted jobs still run after the
        // executor is gone.
        auto state = m_state;
        state->pool->start([state] {
            {
                std::lock_guard lock(state->mutex);
                state->scheduled = false;
                // A caller of postAndWait drained the strand meanwhile, or is
                // draining it now: one thread at a time runs its jobs.
                if (std::exchange(state->running, true))
                    return;
            }
            drain(state);
        });
    }
}

void SerialExecutor::postAndWait(std::function<void()> job) const
{
    std::promise<void> ran;
    auto done = ran.get_future();
    bool drainHere = false;
    {
        std::lock_guard lock(m_state->mutex);
        // Capturing by reference works because this frame waits until the promise is set.
        m_state->jobs.push_back([&] {
            job();
            ran.set_value();
        });
        drainHere = !std::exchange(m_state->running, true);
    }
    // Even a drain already handed to the pool may wait there behind the
    // caller itself: an idle strand runs its jobs on this thread.
    if (drainHere)
        drain(m_state);
    done.wait();
}

// The caller must have set `running`. Jobs run unlocked, so they may post more.
void SerialExecutor::drain(const std::shared_ptr<State> &state)
{
    for (;;) {
        std::function<void()> job;
        {
            std::lock_guard lock(state->mutex);
            if (state->jobs.empty()) {
                // Cleared under the same lock as the empty check; otherwise a post() in between
                // would see a running drain and its job would be left behind.
                state->running = false;
                return;
            }
            job = std::move(state->jobs.front());
            state->jobs.pop_front();
        }
        job();
    }
}

} // namespace quimo
