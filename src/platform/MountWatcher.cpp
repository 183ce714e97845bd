/*
 * Keeps the kernel's mount table open for the watcher's whole life and turns each exceptional
 * condition on it into one mountsChanged(), once the table has been read through to lower that
 * condition.
 */
#include "MountWatcher.h"

#include "Volumes.h"

#include <QFile>
#include <QSocketNotifier>

#include <fcntl.h>
#include <unistd.h>

namespace quimo {

MountWatcher::MountWatcher(QObject *parent)
    : QObject(parent)
{
    m_fd = ::open(QFile::encodeName(Volumes::mountInfoPath()).constData(), O_RDONLY | O_CLOEXEC);
    if (m_fd < 0)
        return;
    m_notifier = new QSocketNotifier(m_fd, QSocketNotifier::Exception, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &MountWatcher::onActivated);
}

MountWatcher::~MountWatcher()
{
    // The notifier goes first, so it never watches a descriptor that is already closed.
    delete m_notifier;
    if (m_fd >= 0)
        ::close(m_fd);
}

void MountWatcher::onActivated()
{
    // The condition stays raised until the file is read again from the start.
    char buffer[4096];
    ::lseek(m_fd, 0, SEEK_SET);
    while (::read(m_fd, buffer, sizeof buffer) > 0) {
    }
    emit mountsChanged();
}

} // namespace quimo
