#pragma once

#include <QSet>
#include <QUuid>

#include <mutex>

namespace quimo {

// The journal rows this process began and has not settled: a start's
// recovery of rows an earlier run left open leaves these to the operations
// that may be running right now. Known by the process, not by a wall-clock
// time, which can go back between two runs. Thread-safe.
class OwnJournalRows
{
public:
    void note(const QUuid &id);
    void forget(const QUuid &id);
    // False for every row while own rows are recovered for testing.
    bool isOwn(const QUuid &id) const;
    // Lets recovery settle rows this process began too, as the next start
    // would: how a test stands for a crash and a restart.
    void setRecoversOwnForTesting(bool recovers);

    // The rows of chat moves and of files put into the Stash.
    static OwnJournalRows &chatMoves();
    static OwnJournalRows &stashings();

private:
    mutable std::mutex m_lock;
    QSet<QUuid> m_rows;
    bool m_recoversOwn = false;
};

} // namespace quimo
