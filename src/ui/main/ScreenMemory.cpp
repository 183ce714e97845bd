#include "ScreenMemory.h"

#include <QThreadPool>

#include <malloc.h>

namespace quimo::mainui {

ScreenMemory::ScreenMemory(QObject *parent) : QObject(parent)
{
    m_quiet.setSingleShot(true);
    m_quiet.setInterval(kQuietMs);
    connect(&m_quiet, &QTimer::timeout, this, &ScreenMemory::release);
}

void ScreenMemory::screenLeft()
{
    m_quiet.start();
}

void ScreenMemory::release()
{
    // Trimming walks every heap, locking each in turn: on a worker, so that
    // the screen shown goes on answering meanwhile.
    QThreadPool::globalInstance()->start([] { ::malloc_trim(0); });
}

} // namespace quimo::mainui
