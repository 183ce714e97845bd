#include "ScreenLog.h"

#include <utility>

#include "core/Log.h"

#include <QQuickWindow>

namespace quimo {

ScreenLog::ScreenLog(QQuickItem *parent) : QQuickItem(parent) {}

ScreenLog::~ScreenLog()
{
    // No frame of the window writes through this one from here on; one
    // being written is waited for.
    if (m_window)
        disconnect(m_window, nullptr, this, nullptr);
    std::lock_guard lock(m_mutex);
}

void ScreenLog::setComponent(const QString &component)
{
    if (component == m_component)
        return;
    m_component = component;
    emit componentChanged();
}

void ScreenLog::onNextFrame(const QString &what)
{
    {
        std::lock_guard lock(m_mutex);
        m_pending = what;
        m_pendingComponent = m_component;
        m_pendingAfter = m_synced.load();
    }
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
    // Both come on the thread that draws (this one where it draws itself):
    // the first while the scene is taken, the second once that frame is on
    // screen.
    connect(m_window, &QQuickWindow::afterSynchronizing, this, [this] { ++m_synced; }, Qt::DirectConnection);
    connect(m_window, &QQuickWindow::frameSwapped, this, &ScreenLog::frameSwapped, Qt::DirectConnection);
}

void ScreenLog::frameSwapped()
{
    QString shown;
    QString component;
    {
        std::lock_guard lock(m_mutex);
        if (m_pendingAfter < 0 || m_synced.load() <= m_pendingAfter)
            return;
        m_pendingAfter = -1;
        if (m_pending.isEmpty())
            return;
        shown = std::exchange(m_pending, QString());
        component = m_pendingComponent;
    }
    Log::info(component, QStringLiteral("on screen: ") + shown);
    // Told on the item's own thread: QML handlers of the signal run there.
    QMetaObject::invokeMethod(this, [this, shown] { emit onScreen(shown); }, Qt::QueuedConnection);
}

} // namespace quimo
