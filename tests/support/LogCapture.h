#pragma once

#include <QStringList>

#include <mutex>

namespace quimo::test {

// Collects every log line written while it lives (from any thread).
class LogCapture
{
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    QStringList lines() const;
    bool contains(const QString &fragment) const;
    int count(const QString &fragment) const;
    void clear();

private:
    int m_sinkId = 0;
    mutable std::mutex m_mutex;
    QStringList m_lines;
};

} // namespace quimo::test
