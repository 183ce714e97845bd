#pragma once

#include <QMutex>
#include <QObject>
#include <QString>

#include <atomic>

namespace quimo {

// Whether the store file of one container has shown itself damaged: SQLite
// answered SQLITE_CORRUPT or SQLITE_NOTADB on any of its connections. From
// that moment the container writes nothing more (every save is refused), so
// nothing can be moved on the strength of a record that may not read back,
// and `damaged` tells the application once, queued to the receiver's thread.
// Thread-safe: connections report from whichever thread met the damage.
class StoreHealth : public QObject
{
    Q_OBJECT
public:
    void report(const QString &what);
    bool isDamaged() const { return m_damaged.load(std::memory_order_acquire); }
    // What was met first, for the log.
    QString firstDamage() const;

signals:
    void damaged(const QString &what);

private:
    std::atomic<bool> m_damaged{false};
    mutable QMutex m_mutex;
    QString m_first;
};

} // namespace quimo
