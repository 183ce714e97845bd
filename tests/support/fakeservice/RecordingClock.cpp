/*
 * Simulates time for sleeping coroutines: a sleep either advances the stored time at once or parks
 * a one-shot waiter that cancellation or release resumes. One mutex guards all the state.
 */
#include "RecordingClock.h"

namespace quimo::test {

Clock::Duration RecordingClock::now() const
{
    std::lock_guard lock(m_mutex);
    return m_now;
}

QCoro::Task<bool> RecordingClock::sleep(Duration duration, CancellationToken token)
{
    OneShot<bool> waiter;
    {
        std::lock_guard lock(m_mutex);
        // Recorded before anything else, so cancelled sleeps are listed too.
        m_waits.append(std::chrono::duration<double>(duration).count());
        if (!m_holding) {
            m_now += duration;
            co_return !token.isCancelled();
        }
        m_held.push_back(waiter);
    }
    const auto id = token.onCancel([waiter] { waiter.resume(false); });
    const bool elapsed = co_await waiter;
    token.removeCallback(id);
    co_return elapsed;
}

QList<double> RecordingClock::waits() const
{
    std::lock_guard lock(m_mutex);
    return m_waits;
}

void RecordingClock::clear()
{
    std::lock_guard lock(m_mutex);
    m_waits.clear();
}

void RecordingClock::setHolding(bool holding)
{
    std::lock_guard lock(m_mutex);
    m_holding = holding;
}

int RecordingClock::holdingSleepers() const
{
    std::lock_guard lock(m_mutex);
    int count = 0;
    // Cancelled waiters stay in the list until the next release, so resumed ones are skipped here.
    for (const auto &waiter : m_held)
        count += waiter.isResumed() ? 0 : 1;
    return count;
}

void RecordingClock::release()
{
    // Resuming happens outside the lock, because a woken sleeper may call back into this clock and
    // the mutex isn't recursive.
    std::vector<OneShot<bool>> held;
    {
        std::lock_guard lock(m_mutex);
        held.swap(m_held);
    }
    for (auto &waiter : held)
        waiter.resume(true);
}

} // namespace quimo::test
