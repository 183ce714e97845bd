#pragma once

#include <QMutex>
#include <QObject>
#include <QString>
#include <QWaitCondition>

#include <atomic>
#include <optional>

namespace quimo {

// Whether the store file of one container is whole. Damage shows in two ways:
// the check of every page that runs beside the opening (it may finish after
// the container is handed out), or SQLite answering SQLITE_CORRUPT or
// SQLITE_NOTADB on any of the container's connections. From the moment damage
// shows the container writes nothing more (every save is refused), so nothing
// can be moved on the strength of a record that may not read back, and
// `damaged` tells the application once, queued to the receiver's thread. A
// save waits for the check's verdict before it writes.
// Thread-safe: connections report from whichever thread met the damage.
class StoreHealth : public QObject
{
    Q_OBJECT
public:
    void report(const QString &what);
    bool isDamaged() const { return m_damaged.load(std::memory_order_acquire); }
    // What was met first, for the log.
    QString firstDamage() const;

    // The check of the file: begun before the opening reads the file; ended
    // with what it found wrong, or nothing.
    void beginCheck();
    void endCheck(const std::optional<QString> &damage);
    // Waits until the check has ended (or none runs), at most `ms`
    // milliseconds, -1 for as long as it takes; whether it has ended.
    bool waitForCheck(int ms) const;

signals:
    void damaged(const QString &what);

private:
    std::atomic<bool> m_damaged{false};
    mutable QMutex m_mutex;
    mutable QWaitCondition m_checked;
    bool m_checking = false;
    QString m_first;
};

} // namespace quimo
