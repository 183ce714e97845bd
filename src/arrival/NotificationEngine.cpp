/*
 * Ties up the engine's lifetime: construction turns each concern's change into one signal,
 * destruction stops the watchers before cancelling pending work, and hotkey calls pass to the
 * installed link.
 */
#include "NotificationEngine.h"

#include "InboxWatcher.h"

#include "store/DataStore.h"
#include "model/ModelContainer.h"

namespace quimo {

NotificationEngine::NotificationEngine(Clock *clock, QObject *parent)
    : QObject(parent), m_clock(clock ? clock : &Clock::system())
{
// Expands once per entry of the concern list, so a concern added there is announced without an
// edit here.
#define QUIMO_CONCERN_OBSERVE(name, type) m_##name.observe([this] { emit changed(Concern::name); });
    QUIMO_ENGINE_CONCERNS(QUIMO_CONCERN_OBSERVE)
#undef QUIMO_CONCERN_OBSERVE
}

NotificationEngine::~NotificationEngine()
{
    // Watchers end their threads before the engine goes; late events of
    // theirs are addressed to the engine and dropped with it.
    for (const auto &watcher : std::as_const(m_services.watchers()))
        watcher->stop();
    // Cancelled in the destructor's body, while the state members still exist.
    cancelWaitTimeout();
    m_tasks.cancel();
    m_handoff.cancelDrain();
}

QDateTime NotificationEngine::distantPast()
{
    // A valid date, unlike a default-constructed QDateTime, so it compares as earlier than later
    // times.
    return QDateTime(QDate(1, 1, 1), QTime(0, 0), Qt::UTC);
}

void NotificationEngine::resumeStabilityWaiter()
{
    // Taken before resuming, so the waiter is resumed only once.
    if (const auto waiter = m_arrival.takeStabilityWaiter())
        waiter->resume({});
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
