/*
 * Registers a log sink that appends under a mutex, which the readers take too, and removes it on
 * destruction.
 */
#include "LogCapture.h"

#include "core/Log.h"

namespace quimo::test {

LogCapture::LogCapture()
{
    m_sinkId = Log::addSink([this](const QString &line) {
        std::lock_guard lock(m_mutex);
        m_lines.append(line);
    });
}

LogCapture::~LogCapture()
{
    Log::removeSink(m_sinkId);
}

QStringList LogCapture::lines() const
{
    std::lock_guard lock(m_mutex);
    return m_lines;
}

bool LogCapture::contains(const QString &fragment) const
{
    // Takes no lock here: count() locks the mutex, which is not recursive.
    return count(fragment) > 0;
}

int LogCapture::count(const QString &fragment) const
{
    std::lock_guard lock(m_mutex);
    int n = 0;
    // A line holding the fragment twice counts once.
    for (const QString &line : m_lines)
        n += line.contains(fragment) ? 1 : 0;
    return n;
}

void LogCapture::clear()
{
    std::lock_guard lock(m_mutex);
    m_lines.clear();
}

} // namespace quimo::test
