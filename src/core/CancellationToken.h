#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace quimo {

// A cancellation flag shared by copies, with callbacks. Cancelling is
// thread-safe and happens once; callbacks run on the cancelling thread, outside
// any lock. A callback added after cancellation runs at once.
class CancellationToken
{
public:
    using CallbackId = std::uint64_t;

    CancellationToken();

    void cancel() const;
    bool isCancelled() const;

    // Returns 0 when the token was already cancelled (the callback has run).
    CallbackId onCancel(std::function<void()> callback) const;
    void removeCallback(CallbackId id) const;

    // A token cancelled with this one, or on its own.
    CancellationToken child() const;

    bool operator==(const CancellationToken &other) const { return m_state == other.m_state; }

private:
    struct State;
    std::shared_ptr<State> m_state;
};

} // namespace quimo
