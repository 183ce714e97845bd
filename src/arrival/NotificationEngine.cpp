#include "NotificationEngine.h"

#include "InboxWatcher.h"

#include "store/DataStore.h"
#include "model/ModelContainer.h"

namespace quimo {

NotificationEngine::NotificationEngine(Clock *clock, QObject *parent)
    : QObject(parent), m_clock(clock ? clock : &Clock::system())
{
}

NotificationEngine::~NotificationEngine()
{
    // Watchers end their threads before the engine goes; late events of
    // theirs are addressed to the engine and dropped with it.
    for (const auto &watcher : std::as_const(m_watchers))
        watcher->stop();
    cancelTask(m_waitTimeoutTask);
    cancelTask(m_processTask);
    cancelTask(m_finderDrainTask);
}

QDateTime NotificationEngine::distantPast()
{
    return QDateTime(QDate(1, 1, 1), QTime(0, 0), Qt::UTC);
}

void NotificationEngine::resumeStabilityWaiter()
{
    if (!m_stabilityWaiter)
        return;
    const OneShotSignal waiter = *m_stabilityWaiter;
    setStabilityWaiter(std::nullopt);
    waiter.resume({});
}

void NotificationEngine::startHotkey()
{
    if (m_hotkey)
        m_hotkey->startHotkey();
}

void NotificationEngine::startHotkeyFromVisibleAnswer()
{
    if (m_hotkey)
        m_hotkey->startHotkeyFromVisibleAnswer();
}

void NotificationEngine::startHotkeyWithInput(const QString &inputMode)
{
    if (m_hotkey)
        m_hotkey->startHotkeyWithInput(inputMode);
}

} // namespace quimo
