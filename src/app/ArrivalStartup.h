#pragma once

#include "StartupLinks.h"

#include "files/FileManagerServiceHandler.h"

namespace quimo {

class NotificationEngine;

// The arrival engine as the start-up work sees it: configuring it with the
// store, starting and stopping the inbox watchers (with the file-manager
// hand-off listener), the hotkey questions and the desktop's "ask" entry.
class ArrivalStartup final : public ArrivalEngineLink, public ServicesRequestHandler
{
public:
    explicit ArrivalStartup(NotificationEngine &engine) : m_engine(engine) {}

    void configure(std::shared_ptr<ModelContainer> container) override;
    void startWatching() override;
    void stopWatching() override;
    void startHotkeyFromVisibleAnswer() override;
    void startHotkey() override;
    ServicesRequestHandler *servicesRequestHandler() override { return this; }

    void handleServicesRequest(const ServicesRequest &request) override;
    void handleRefusedServicesRequest(const ServicesRefusal &refusal) override;

private:
    NotificationEngine &m_engine;
};

} // namespace quimo
