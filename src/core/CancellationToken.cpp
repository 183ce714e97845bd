/*
 * Keeps the cancelled flag and the callbacks in one state shared by all copies of a token.
 * cancel() takes the callbacks out under the lock and runs them after releasing it, so a callback
 * may use the same token.
 */
#include "CancellationToken.h"

#include <map>
#include <mutex>
#include <vector>

namespace quimo {

struct CancellationToken::State {
    std::mutex mutex;
    bool cancelled = false;
    // Starts at 1, so 0 never names a stored callback and removing it does nothing.
    CallbackId nextId = 1;
    std::map<CallbackId, std::function<void()>> callbacks;
};

CancellationToken::CancellationToken() : m_state(std::make_shared<State>()) {}

void CancellationToken::cancel() const
{
    std::map<CallbackId, std::function<void()>> toRun;
    {
        std::lock_guard lock(m_state->mutex);
        if (m_state->cancelled)
            return;
        m_state->cancelled = true;
        toRun.swap(m_state->callbacks);
    }
    // The map runs them in the order they were added.
    for (auto &[id, callback] : toRun)
        callback();
}

bool CancellationToken::isCancelled() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->cancelled;
}

CancellationToken::CallbackId CancellationToken::onCancel(std::function<void()> callback) const
{
    {
        std::lock_guard lock(m_state->mutex);
        if (!m_state->cancelled) {
            const CallbackId id = m_state->nextId++;
            m_state->callbacks.emplace(id, std::move(callback));
            return id;
        }
    }
    callback();
    return 0;
}

// Does not wait: a callback that cancel() has already taken out still runs.
void CancellationToken::removeCallback(CallbackId id) const
{
    std::lock_guard lock(m_state->mutex);
    m_state->callbacks.erase(id);
}

CancellationToken CancellationToken::child() const
{
    CancellationToken child;
    // The child holds no reference back to the parent, and the parent's
    // callback holds the child's state weakly, so neither keeps the other alive.
    std::weak_ptr<State> weakChild = child.m_state;
    // If this token is already cancelled, the callback runs here and the child is returned
    // cancelled.
    onCancel([weakChild] {
        if (auto state = weakChild.lock()) {
            CancellationToken c;
            c.m_state = state;
            c.cancel();
        }
    });
    return child;
}

} // namespace quimo
