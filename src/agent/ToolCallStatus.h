#pragma once

#include <QString>
#include <QUuid>

#include <functional>
#include <map>
#include <mutex>

namespace quimo::agent {

// The live status of a running turn's tool calls ("QuimoToolCallStatus"):
// one line and the tool's name, tagged with the turn that made the call, so
// that a listener shows only the turn it is waiting for. Posted from any
// thread; listeners are called on the posting thread and move the line to
// their own thread themselves.
struct ToolCallStatus {
    QUuid turnId;
    QString status;
    QString tool;
};

class ToolCallStatusBoard
{
public:
    using Listener = std::function<void(const ToolCallStatus &)>;

    static int listen(Listener listener)
    {
        auto &s = state();
        std::lock_guard lock(s.mutex);
        const int id = ++s.next;
        s.listeners.emplace(id, std::move(listener));
        return id;
    }
    static void stopListening(int id)
    {
        auto &s = state();
        std::lock_guard lock(s.mutex);
        s.listeners.erase(id);
    }
    static void post(const ToolCallStatus &status)
    {
        std::map<int, Listener> listeners;
        {
            auto &s = state();
            std::lock_guard lock(s.mutex);
            listeners = s.listeners;
        }
        for (const auto &[id, listener] : listeners)
            listener(status);
    }

private:
    struct State {
        std::mutex mutex;
        std::map<int, Listener> listeners;
        int next = 0;
    };
    static State &state()
    {
        static State s;
        return s;
    }
};

} // namespace quimo::agent
