#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <functional>

namespace quimo::test {

// Turns the event loop in the finest steps until `done` holds (at most 30 s):
// a benchmark's span ends at the event, not at the next coarse poll.
inline void spinUntil(const std::function<bool()> &done)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < 30000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        QThread::usleep(50);
    }
}

} // namespace quimo::test
