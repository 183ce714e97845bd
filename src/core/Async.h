#pragma once

// The asynchronous runtime: QCoro tasks plus what QCoro lacks. Everything here
// resumes a coroutine on the thread (and event loop) that awaited, never on the
// thread that completed the work.

#include "CancellationToken.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QThreadPool>

#include <chrono>
#include <coroutine>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <variant>

namespace quimo {

namespace detail {
// Queues `function` on the event loop of the thread that owns `context`.
void postTo(QObject *context, std::function<void()> function);
} // namespace detail

// A waiter that is resumed exactly once. Any thread may call resume(); the
// first value wins and later calls are ignored (they return false). A single
// coroutine awaits it; if the value arrived first, the await does not suspend.
template <typename T>
class OneShot
{
    struct State {
        std::mutex mutex;
        std::optional<T> value;
        std::coroutine_handle<> waiting;
        QPointer<QObject> context;
    };

public:
    OneShot() : m_state(std::make_shared<State>()) {}

    bool resume(T value) const
    {
        std::coroutine_handle<> handle;
        QPointer<QObject> context;
        {
            std::lock_guard lock(m_state->mutex);
            if (m_state->value)
                return false;
            m_state->value.emplace(std::move(value));
            handle = std::exchange(m_state->waiting, {});
            context = m_state->context;
        }
        if (handle && context) {
            QObject *ctx = context;
            detail::postTo(ctx, [handle, ctx] {
                ctx->deleteLater();
                handle.resume();
            });
        }
        return true;
    }

    bool isResumed() const
    {
        std::lock_guard lock(m_state->mutex);
        return m_state->value.has_value();
    }

    struct Awaiter {
        std::shared_ptr<State> state;
        bool await_ready() const
        {
            std::lock_guard lock(state->mutex);
            return state->value.has_value();
        }
        bool await_suspend(std::coroutine_handle<> handle)
        {
            std::lock_guard lock(state->mutex);
            if (state->value)
                return false; // arrived between ready and suspend
            state->waiting = handle;
            state->context = new QObject; // lives on the awaiting thread
            return true;
        }
        T await_resume()
        {
            std::lock_guard lock(state->mutex);
            return std::move(*state->value);
        }
    };
    Awaiter operator co_await() const { return Awaiter{m_state}; }

private:
    std::shared_ptr<State> m_state;
};

using OneShotSignal = OneShot<std::monostate>;

// Monotonic time that keeps counting while the machine sleeps, and sleeps on it.
// Injectable so that retry and timeout logic can be tested without real waits.
class Clock
{
public:
    using Duration = std::chrono::nanoseconds;
    virtual ~Clock() = default;

    virtual Duration now() const = 0;

    // True once `duration` has passed; false at once when `token` is (or
    // becomes) cancelled. Resumes on the awaiting thread's event loop.
    virtual QCoro::Task<bool> sleep(Duration duration, CancellationToken token = {}) = 0;

    // The real clock (CLOCK_BOOTTIME, waits through timerfd).
    static Clock &system();
};

class BootClock final : public Clock
{
public:
    Duration now() const override;
    QCoro::Task<bool> sleep(Duration duration, CancellationToken token = {}) override;
};

// A clock that moves only when told to. Thread-safe.
class ManualClock final : public Clock
{
public:
    Duration now() const override;
    QCoro::Task<bool> sleep(Duration duration, CancellationToken token = {}) override;

    // Moves time forward and wakes every sleeper whose time has come.
    void advance(Duration by);
    // Sleepers not yet woken.
    int pendingSleepers() const;

private:
    struct Sleeper {
        Duration deadline;
        OneShot<bool> waiter;
    };
    mutable std::mutex m_mutex;
    Duration m_now{0};
    std::deque<Sleeper> m_sleepers;
};

// Runs blocking work on the global thread pool and resumes the awaiting
// coroutine with its result on the awaiting thread.
//
// GCC 12 can destroy a capturing lambda twice when it is passed as a temporary
// straight into `co_await runOnWorker(...)`: keep the task in a named variable
// first (`auto task = runOnWorker(...); co_await task;`).
template <typename F>
auto runOnWorker(F function) -> QCoro::Task<std::invoke_result_t<F>>
{
    using R = std::invoke_result_t<F>;
    if constexpr (std::is_void_v<R>) {
        OneShotSignal done;
        QThreadPool::globalInstance()->start([done, function = std::move(function)]() mutable {
            function();
            done.resume({});
        });
        co_await done;
    } else {
        OneShot<R> done;
        QThreadPool::globalInstance()->start([done, function = std::move(function)]() mutable {
            done.resume(function());
        });
        co_return co_await done;
    }
}

// A strand over a thread pool: jobs run one at a time in the order posted,
// on whichever pool thread is free. The private executor of actor-like objects.
class SerialExecutor
{
public:
    explicit SerialExecutor(QThreadPool *pool = QThreadPool::globalInstance());

    void post(std::function<void()> job) const;

    // Runs `job` after what is already posted and returns once it ran. An idle
    // strand drains on the calling thread instead of asking the pool for one:
    // the caller may itself be the pool's last free thread (a strand's job
    // dropping the last hold on another strand's owner), and waiting for a
    // thread that never comes free hangs both. Never call it from the
    // strand's own job.
    void postAndWait(std::function<void()> job) const;

    // Posts the job and resumes the awaiting coroutine with its result.
    template <typename F>
    auto run(F function) const -> QCoro::Task<std::invoke_result_t<F>>
    {
        using R = std::invoke_result_t<F>;
        if constexpr (std::is_void_v<R>) {
            OneShotSignal done;
            post([done, function = std::move(function)]() mutable {
                function();
                done.resume({});
            });
            co_await done;
        } else {
            OneShot<R> done;
            post([done, function = std::move(function)]() mutable { done.resume(function()); });
            co_return co_await done;
        }
    }

private:
    struct State {
        std::mutex mutex;
        std::deque<std::function<void()>> jobs;
        bool scheduled = false; // a drain is handed to the pool and has not begun
        bool running = false;   // a thread is running the strand's jobs
        QThreadPool *pool = nullptr;
    };
    static void drain(const std::shared_ptr<State> &state);
    std::shared_ptr<State> m_state;
};

} // namespace quimo
