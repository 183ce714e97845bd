#include "StoreHealth.h"

#include "core/Log.h"

namespace quimo {

void StoreHealth::report(const QString &what)
{
    {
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

} // namespace quimo
