#pragma once

#include "ObjectStoreError.h"
#include "SqliteConnection.h"

#include <QString>

#include <chrono>
#include <condition_variable>
#include <expected>
#include <memory>
#include <mutex>
#include <thread>

namespace quimo {

class StoreHealth;

// Carries the records that must outlive the loss of the store's log (a
// backup, or a hand, that keeps the store file alone after a crash) from the
// log into the store file itself, off the path of the writes that make them.
//
// Such a record is committed and synced in the log before its save returns,
// so a crash alone never loses it; only the log thrown away as well can.
// Folding the log within each such save would sync the store file too on the
// path of every file's move, about doubling its cost. The fold waits instead
// until no such record has come for kQuiet, and then runs once for the whole
// burst (or once every kLongestOwed of a burst that does not pause), on a
// thread and a connection of its own, beside the writers (it holds none
// back). A fold that fails (a reader still on an older state of the store, a
// full disk) is logged and tried again at the next quiet moment; nothing
// else changes.
//
// The trade-off: a crash, and then the loss of the log, within kQuiet (and the
// fold's own few milliseconds) of the newest such record loses the records
// made since the last fold, at most kLongestOwed of them. That window is what
// the fold costs, paid once per burst rather than once per record.
//
// Thread-safe.
class LogFold
{
public:
    // Between two records of one batch of moves lies one move's own work (its
    // backup copy, the rename, two syncs): a few milliseconds, some tens on a
    // disk that other work shares. 200 ms without a record is several times
    // that, so a batch costs one fold rather than one per stall in it; and it
    // is short beside anything that loses the log after a crash (a backup
    // that runs, a hand that deletes it), so what such a loss can take is the
    // last fifth of a second of records.
    static constexpr std::chrono::milliseconds kQuiet{200};
    // A burst that does not pause (a thousand files moved back to back) is
    // folded this often all the same: a fold a second beside some hundred
    // moves costs them little, and bounds what a lost log can take.
    static constexpr std::chrono::milliseconds kLongestOwed{1000};
    // Failed folds are tried again at most this far apart.
    static constexpr std::chrono::milliseconds kLongestRetry{60000};

    LogFold(QString path, std::shared_ptr<StoreHealth> health);
    // Folds what is still owed (unless the file is damaged) and ends the thread.
    ~LogFold();
    LogFold(const LogFold &) = delete;
    LogFold &operator=(const LogFold &) = delete;

    // A record that must reach the store file was committed: it is folded
    // once kQuiet has passed with no other, or kLongestOwed after the oldest
    // one not folded yet.
    void owe();
    // Whether every record owed so far is in the store file itself.
    bool holdsEverything() const;
    // Folds now, on the caller's thread (`truncate` at a clean quit), and
    // counts what was owed before it began as folded; a fold of the thread's
    // waits for it, as it waits for the thread's.
    std::expected<void, ObjectStoreError> fold(SqliteConnection::FoldMode mode);

private:
    using Clock = std::chrono::steady_clock;

    void run();
    // When the thread folds next, while something is owed.
    Clock::time_point due() const;

    const QString m_path;
    const std::shared_ptr<StoreHealth> m_health;

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    quint64 m_owed = 0;   // records owed, counted from the start
    quint64 m_folded = 0; // of those, how many are in the store file
    Clock::time_point m_newestOwed;
    Clock::time_point m_oldestOwed; // of those not folded yet
    Clock::time_point m_retryAt;    // after a failed fold, not before
    std::chrono::milliseconds m_retry = kQuiet;
    bool m_stopping = false;
    std::thread m_thread; // started with the first record owed

    std::mutex m_foldMutex; // one fold at a time, on the connection below
    std::shared_ptr<SqliteConnection> m_connection;
};

} // namespace quimo
