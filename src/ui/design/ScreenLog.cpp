#include "ScreenLog.h"

#include <utility>

#include "core/Log.h"

#include <QQuickWindow>

namespace quimo {

ScreenLog::ScreenLog(QQuickItem *parent) : QQuickItem(parent) {}

void ScreenLog::setComponent(const QString &component)
{
    if (component == m_component)
        return;
    m_component = component;
    emit componentChanged();
}

void ScreenLog::onNextFrame(const QString &what)
{
    m_pending = what;
    m_pendingAfter = m_synced.load();
    if (m_window)
        m_window->update();
}

void ScreenLog::itemChange(ItemChange change, const ItemChangeData &data)
{
    QQuickItem::itemChange(change, data);
    if (change != ItemSceneChange)
        return;
    if (m_window)
        disconnect(m_window, nullptr, this, nullptr);
    m_window = data.window;
    if (!m_window)
        return;
    // Both come on the render thread: the first while this thread waits for
    // the scene to be taken, the second once that frame is on screen.
    connect(m_window, &QQuickWindow::afterSynchronizing, this, [this] { ++m_synced; }, Qt::DirectConnection);
    connect(m_window, &QQuickWindow::frameSwapped, this, [this] {
        const qint64 after = m_pendingAfter.load();
        if (after < 0 || m_synced.load() <= after)
            return;
        m_pendingAfter = -1;
        QMetaObject::invokeMethod(this, &ScreenLog::frameSwapped, Qt::QueuedConnection);
    }, Qt::DirectConnection);
}

void ScreenLog::frameSwapped()
{
    if (m_pending.isEmpty())
        return;
    Log::info(m_component, QStringLiteral("on screen: ") + m_pending);
    const QString shown = std::exchange(m_pending, QString());
    emit onScreen(shown);
}

} // namespace quimo
