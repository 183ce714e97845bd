#pragma once

#include <QThreadPool>

#include <algorithm>

namespace quimo::test {

// A test that holds a pool worker on purpose still needs others to run the
// work it waits for, even where the machine gives the pool a single thread.
class EnoughPoolThreads
{
public:
    explicit EnoughPoolThreads(int atLeast = 4) : m_before(QThreadPool::globalInstance()->maxThreadCount())
    {
        QThreadPool::globalInstance()->setMaxThreadCount(std::max(m_before, atLeast));
    }
    ~EnoughPoolThreads() { QThreadPool::globalInstance()->setMaxThreadCount(m_before); }
    EnoughPoolThreads(const EnoughPoolThreads &) = delete;
    EnoughPoolThreads &operator=(const EnoughPoolThreads &) = delete;

private:
    int m_before;
};

} // namespace quimo::test
