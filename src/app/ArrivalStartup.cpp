/*
 * Forwards each start-up call and each desktop request straight to the arrival engine and keeps no
 * state of its own. The engine is held by reference and must outlive this object; the order of
 * calls, such as configure() before startWatching(), is the caller's to keep.
 */
#include "ArrivalStartup.h"

#include "arrival/NotificationEngine.h"

namespace quimo {

void ArrivalStartup::configure(std::shared_ptr<ModelContainer> container)
{
    m_engine.configure(std::move(container));
}

void ArrivalStartup::startWatching()
{
    m_engine.startWatching();
}

void ArrivalStartup::stopWatching()
{
    m_engine.stopWatching();
}

void ArrivalStartup::startHotkeyFromVisibleAnswer()
{
    m_engine.startHotkeyFromVisibleAnswer();
}

void ArrivalStartup::startHotkey()
{
    m_engine.startHotkey();
}

void ArrivalStartup::handleServicesRequest(const ServicesRequest &request)
{
    m_engine.handleServicesRequest(request);
}

void ArrivalStartup::handleRefusedServicesRequest(const ServicesRefusal &refusal)
{
    m_engine.handleRefusedServicesRequest(refusal);
}

} // namespace quimo
