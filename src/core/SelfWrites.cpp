/*
 * Keeps a table from path key to registration time under one lock: expect adds an entry, forget
 * removes it, and consume uses it up, so a second consume of the same path returns false unless
 * expect ran again.
 */
#include "SelfWrites.h"

#include "Async.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>

#include <atomic>
#include <mutex>

namespace quimo::SelfWrites {

namespace {

std::atomic<Clock *> g_testClock{nullptr};

Clock &clock()
{
    Clock *test = g_testClock.load();
    return test ? *test : Clock::system();
}

struct Table {
    std::mutex lock;
    QHash<QString, Clock::Duration> registered;
};

Table &table()
{
    static Table instance;
    return instance;
}

} // namespace

QString key(const QString &path)
{
    if (path.isEmpty())
        return {};
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

void expect(const QString &path)
{
    const QString k = key(path);
    Table &t = table();
    std::lock_guard guard(t.lock);
    // A repeated expect replaces the earlier time, so two calls still hide one appearance.
    t.registered.insert(k, clock().now());
}

void forget(const QString &path)
{
    const QString k = key(path);
    Table &t = table();
    std::lock_guard guard(t.lock);
    t.registered.remove(k);
}

bool consume(const QString &path)
{
    const QString k = key(path);
    Table &t = table();
    std::lock_guard guard(t.lock);
    const Clock::Duration now = clock().now();
    const Clock::Duration lifetime = std::chrono::seconds(kLifetimeSeconds);
    // Sweeping first makes age count: at 119 s the entry is found, at 120 s it is gone.
    t.registered.removeIf([&](const auto &entry) { return now - entry.value() >= lifetime; });
    return t.registered.remove(k) > 0;
}

void setClockForTesting(Clock *clock)
{
    g_testClock.store(clock);
}

} // namespace quimo::SelfWrites
