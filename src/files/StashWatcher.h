#pragma once

#include <QObject>
#include <QThread>

#include <atomic>
#include <chrono>

namespace quimo {

class Clock;

// Tells the application, on the main thread, that the entries of the stash
// folder changed (an item put in, taken out, renamed or deleted), through
// NotificationCenter's "app.quimo.stashDirectoryChanged". The folder is
// watched with inotify on a thread of its own ("app.quimo.stash-watcher");
// a burst of changes gives one notification 0.3 s after its last change,
// timed by a single wait per watcher whatever the size of the burst.
// Changes inside a file, and changes of attributes only, are not watched.
//
// Created with the long-lived services, started once after the folder was
// ensured. When the folder cannot be watched at start, that is logged once
// and nothing is watched for the rest of the process; a folder renamed or
// deleted later is not followed.
class StashWatcher : public QObject
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kDebounce{300};

    // `clock` times the debounce (null: the system clock); it must outlive
    // the watcher.
    explicit StashWatcher(Clock *clock = nullptr, QObject *parent = nullptr);
    ~StashWatcher() override;

    // Starts watching on the watcher's thread and returns at once. A second
    // call changes nothing.
    void start();

    // Whether the folder is being watched, and the events read from it so
    // far (for tests).
    bool isWatching() const { return m_watching.load(); }
    int changesSeen() const { return m_changesSeen.load(); }

private:
    class Monitor;
    QThread m_thread;
    Monitor *m_monitor = nullptr;
    std::atomic<bool> m_watching{false};
    std::atomic<int> m_changesSeen{0};
};

} // namespace quimo
