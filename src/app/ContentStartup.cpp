/*
 * Passes content calls on to the monitor and the indexer, both held by reference, so both must
 * outlive this object.
 */
#include "ContentStartup.h"

#include "content/ContentIndexer.h"
#include "content/ContentPreparationMonitor.h"

namespace quimo {

void ContentStartup::startMonitor()
{
    m_monitor.start();
}

std::function<void()> ContentStartup::installAccessObservers(SettingsManager &settings)
{
    return m_monitor.installAccessObservers(settings);
}

void ContentStartup::refreshIndexIfNeeded()
{
    m_indexer.refreshIfNeeded();
}

} // namespace quimo
