#pragma once

#include <QFile>
#include <QString>
#include <QStringList>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace quimo::test {

// A FIFO where a file is expected: a reader that opens it without
// O_NONBLOCK waits in open() for a writer that never comes.
inline bool makeFifo(const QString &path)
{
    return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
}

// Runs `work` on its own thread. True when it finished within `limit`;
// otherwise every FIFO among `fifos` is opened for writing and closed again
// until the work ends (a reader blocked in open() then reads an end of
// file), so the test can fail instead of hanging.
inline bool finishesWithoutBlocking(const std::function<void()> &work, const QStringList &fifos,
                                    std::chrono::milliseconds limit = std::chrono::milliseconds(5000))
{
    std::atomic<bool> done{false};
    std::thread worker([&] {
        work();
        done = true;
    });
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!done && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const bool inTime = done;
    while (!done) {
        for (const QString &fifo : fifos) {
            const int fd = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0)
                ::close(fd);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    worker.join();
    return inTime;
}

// Exchanges two names over and over (a file and a FIFO, a folder and a
// link) until it goes: whatever checks a path and then opens it sees one
// and then perhaps the other.
class NameSwapper
{
public:
    NameSwapper(const QString &a, const QString &b)
        : m_a(QFile::encodeName(a))
        , m_b(QFile::encodeName(b))
        , m_thread([this] {
            while (!m_stop)
                ::renameat2(AT_FDCWD, m_a.constData(), AT_FDCWD, m_b.constData(), RENAME_EXCHANGE);
        })
    {
    }
    ~NameSwapper()
    {
        m_stop = true;
        m_thread.join();
    }

private:
    QByteArray m_a;
    QByteArray m_b;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

} // namespace quimo::test
