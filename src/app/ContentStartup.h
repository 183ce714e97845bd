#pragma once

#include "StartupLinks.h"

namespace quimo {

class ContentIndexer;
class ContentPreparationMonitor;

// Content preparation as the start-up work sees it: the monitor following
// the indexer, the access-change handler (which re-indexes with the new
// scope), and the index refresh once file access is known.
class ContentStartup final : public ContentLink
{
public:
    ContentStartup(ContentPreparationMonitor &monitor, ContentIndexer &indexer) : m_monitor(monitor), m_indexer(indexer) {}

    void startMonitor() override;
    std::function<void()> installAccessObservers(SettingsManager &settings) override;
    void refreshIndexIfNeeded() override;

private:
    ContentPreparationMonitor &m_monitor;
    ContentIndexer &m_indexer;
};

} // namespace quimo
