#include "ScreenMemory.h"

#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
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
    if (QQmlEngine *engine = qmlEngine(this))
        engine->collectGarbage();
    if (auto *item = qobject_cast<QQuickItem *>(parent()); item && item->window())
        item->window()->releaseResources();
    // Trimming walks every heap, locking each in turn: not on the thread
    // that draws the screens' input.
    QThreadPool::globalInstance()->start([] { ::malloc_trim(0); });
}

} // namespace quimo::mainui
