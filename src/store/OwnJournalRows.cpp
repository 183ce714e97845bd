/*
 * Keeps a mutex-guarded set of row ids, with one process-wide instance for each of two kinds of
 * operation.
 */
#include "OwnJournalRows.h"

namespace quimo {

void OwnJournalRows::note(const QUuid &id)
{
    const std::scoped_lock held(m_lock);
    m_rows.insert(id);
}

void OwnJournalRows::forget(const QUuid &id)
{
    const std::scoped_lock held(m_lock);
    m_rows.remove(id);
}

bool OwnJournalRows::isOwn(const QUuid &id) const
{
    const std::scoped_lock held(m_lock);
    // The flag only masks the set, so clearing it makes the noted rows own again.
    return !m_recoversOwn && m_rows.contains(id);
}

void OwnJournalRows::setRecoversOwnForTesting(bool recovers)
{
    const std::scoped_lock held(m_lock);
    m_recoversOwn = recovers;
}

OwnJournalRows &OwnJournalRows::chatMoves()
{
    static OwnJournalRows rows;
    return rows;
}

OwnJournalRows &OwnJournalRows::stashings()
{
    static OwnJournalRows rows;
    return rows;
}

} // namespace quimo
