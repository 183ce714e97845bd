#include "LogFold.h"

#include "StoreHealth.h"
#include "core/Log.h"

#include <algorithm>

#include <pthread.h>

namespace quimo {

namespace {
const QString kComponent = QStringLiteral("ModelContainer");
}

LogFold::LogFold(QString path, std::shared_ptr<StoreHealth> health) : m_path(std::move(path)), m_health(std::move(health)) {}

LogFold::~LogFold()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

void LogFold::owe()
{
    {
        std::lock_guard lock(m_mutex);
        const auto now = Clock::now();
        if (m_folded >= m_owed)
            m_oldestOwed = now;
        ++m_owed;
        m_newestOwed = now;
        if (!m_thread.joinable()) {
            m_thread = std::thread([this] { run(); });
            pthread_setname_np(m_thread.native_handle(), "quimo-logfold");
        }
    }
    m_wake.notify_all();
}

LogFold::Clock::time_point LogFold::due() const
{
    return std::max(m_retryAt, std::min(m_newestOwed + kQuiet, m_oldestOwed + kLongestOwed));
}

bool LogFold::holdsEverything() const
{
    std::lock_guard lock(m_mutex);
    return m_folded >= m_owed;
}

std::expected<void, ObjectStoreError> LogFold::fold(SqliteConnection::FoldMode mode)
{
    std::lock_guard folding(m_foldMutex);
    // Counted before the fold begins: every record owed by then is committed,
    // so a fold that takes the whole log takes it.
    quint64 owed = 0;
    {
        std::lock_guard lock(m_mutex);
        owed = m_owed;
    }
    if (!m_connection) {
        auto opened = SqliteConnection::open(m_path, SqliteConnection::Mode::readWrite);
        if (!opened)
            return std::unexpected(opened.error());
        (*opened)->watchHealth(m_health);
        if (auto r = (*opened)->configure(); !r)
            return r;
        m_connection = std::move(*opened);
    }
    auto folded = m_connection->foldLog(mode);
    if (folded) {
        std::lock_guard lock(m_mutex);
        m_folded = std::max(m_folded, owed);
        m_retry = kQuiet;
        m_retryAt = {};
    }
    return folded;
}

void LogFold::run()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        // A damaged file is left exactly as it is; it takes no more records.
        const bool owing = m_folded < m_owed && !m_health->isDamaged();
        if (!m_stopping && !owing) {
            m_wake.wait(lock);
            continue;
        }
        if (!m_stopping && Clock::now() < due()) {
            m_wake.wait_until(lock, due());
            continue;
        }
        if (!owing)
            return;
        const bool last = m_stopping;
        const quint64 before = m_owed;
        const quint64 since = m_owed - m_folded;
        const auto began = Clock::now();
        lock.unlock();
        // PASSIVE never holds a writer back: a move that begins meanwhile
        // goes ahead. The last fold, once the store's users are done, waits
        // for a reader still on an older state rather than leave it owed.
        const auto folded = fold(last ? SqliteConnection::FoldMode::full : SqliteConnection::FoldMode::passive);
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - began).count();
        lock.lock();
        QString line;
        if (folded) {
            if (m_owed > before)
                m_oldestOwed = began; // the records that came meanwhile
            line = QStringLiteral("the log is folded into the store file (%1 ms; saves owed it: %2)").arg(ms, 0, 'f', 1).arg(since);
        } else {
            m_retryAt = Clock::now() + m_retry;
            line = QStringLiteral("the log was not folded into the store file%1: %2")
                       .arg(last ? QString() : QStringLiteral(" (tried again in %1 ms)").arg(m_retry.count()), folded.error().description());
            m_retry = std::min(m_retry * 2, kLongestRetry);
        }
        lock.unlock();
        (folded ? Log::info : Log::warning)(kComponent, line);
        if (last)
            return;
        lock.lock();
    }
}

} // namespace quimo
