#include "StashStartup.h"

#include "files/StashLifecycle.h"
#include "files/StashManager.h"
#include "files/StashWatcher.h"

namespace quimo {

// The watcher exists with the other long-lived services but watches nothing
// until the start-up work starts it.
StashStartup::StashStartup() : m_watcher(std::make_unique<StashWatcher>()) {}

StashStartup::~StashStartup() = default;

bool StashStartup::ensureStashDirectory()
{
    // A failure is not logged here: the watcher reports the folder it cannot open.
    return StashManager::ensureStashDirectory().has_value();
}

void StashStartup::startWatcher()
{
    m_watcher->start();
}

QCoro::Task<void> StashStartup::purgeExpired(std::shared_ptr<ModelContainer> container)
{
    // Records whose file was sorted away or put back go first, so the purge
    // finds no item missing.
    auto settling = StashLifecycle::shared().settleInterrupted(container);
    co_await settling;
    auto cleaning = StashLifecycle::shared().cleanUp(container);
    co_await cleaning;
    auto purge = StashLifecycle::shared().purge(std::move(container));
    co_await purge;
}

} // namespace quimo
