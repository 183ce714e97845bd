#pragma once

#include "StartupLinks.h"

#include <memory>

namespace quimo {

class StashWatcher;

// The stash folder, its watcher and the purge of expired items, as the
// start-up work uses them.
class StashStartup final : public StashLink
{
public:
    StashStartup();
    ~StashStartup() override;

    bool ensureStashDirectory() override;
    void startWatcher() override;
    QCoro::Task<void> purgeExpired(std::shared_ptr<ModelContainer> container) override;

private:
    std::unique_ptr<StashWatcher> m_watcher;
};

} // namespace quimo
