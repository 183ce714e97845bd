/*
 * Keeps SIGINT and SIGTERM blocked so they stay pending, then drains them from a signalfd whenever
 * the event loop finds it readable, emitting terminationRequested for each record read.
 */
#include "SignalHandler.h"

#include <QSocketNotifier>

#include <csignal>
#include <sys/signalfd.h>
#include <unistd.h>

namespace quimo {

namespace {

sigset_t terminationSignals()
{
    sigset_t mask;
    sigemptyset(&mask);
    sigaddset(&mask, SIGINT);
    sigaddset(&mask, SIGTERM);
    return mask;
}

} // namespace

void SignalHandler::blockTerminationSignals()
{
    const sigset_t mask = terminationSignals();
    pthread_sigmask(SIG_BLOCK, &mask, nullptr);
}

SignalHandler::SignalHandler(QObject *parent) : QObject(parent)
{
    // A signal left unblocked would take its default action and end the process instead of
    // reaching the descriptor.
    blockTerminationSignals();
    const sigset_t mask = terminationSignals();
    m_fd = ::signalfd(-1, &mask, SFD_NONBLOCK | SFD_CLOEXEC);
    if (m_fd < 0)
        return;
    auto *notifier = new QSocketNotifier(m_fd, QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, [this] {
        signalfd_siginfo info {};
        // The descriptor is non-blocking, so read fails once nothing is pending and the loop ends.
        while (::read(m_fd, &info, sizeof info) == sizeof info)
            emit terminationRequested(int(info.ssi_signo));
    });
}

SignalHandler::~SignalHandler()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

} // namespace quimo
