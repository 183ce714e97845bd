/*
 * Keeps the first damage reported and lets threads wait for the file check to end, with one mutex
 * guarding both the text and the checking flag.
 */
#include "StoreHealth.h"

#include "core/Log.h"

#include <QDeadlineTimer>

namespace quimo {

void StoreHealth::report(const QString &what)
{
    {
        // The lock ends before the log and the signal, because a slot called directly may ask for
        // firstDamage, which takes this mutex too.
        QMutexLocker lock(&m_mutex);
        if (m_damaged.load(std::memory_order_relaxed))
            return;
        m_first = what;
        m_damaged.store(true, std::memory_order_release);
    }
    Log::error(QStringLiteral("ObjectStore"), QStringLiteral("the store file is damaged (%1); nothing more is written to it").arg(what));
    emit damaged(what);
}

QString StoreHealth::firstDamage() const
{
    QMutexLocker lock(&m_mutex);
    return m_first;
}

void StoreHealth::beginCheck()
{
    QMutexLocker lock(&m_mutex);
    m_checking = true;
}

void StoreHealth::endCheck(const std::optional<QString> &damage)
{
    // The damage is known before anyone waiting hears that the check ended.
    if (damage)
        report(*damage);
    // Taken only after report, which locks this mutex itself.
    QMutexLocker lock(&m_mutex);
    m_checking = false;
    m_checked.wakeAll();
}

bool StoreHealth::waitForCheck(int ms) const
{
    QMutexLocker lock(&m_mutex);
    const QDeadlineTimer deadline = ms < 0 ? QDeadlineTimer(QDeadlineTimer::Forever) : QDeadlineTimer(ms);
    // Loops because a wait can wake without cause.
    while (m_checking)
        if (!m_checked.wait(&m_mutex, deadline))
            return !m_checking;
    return true;
}

} // namespace quimo
