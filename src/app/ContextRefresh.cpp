/*
 * Gathers the estimator's inputs afresh for each run, from the settings and a live query of the
 * projects, and hands them over in one call. The settings' signals and the query's count lead to
 * the same recalculate(). The estimator and the settings are held by reference and must outlive
 * this object.
 */
#include "ContextRefresh.h"

#include "model/LiveQuery.h"
#include "model/ModelContainer.h"
#include "model/Project.h"
#include "service/ContextEstimator.h"
#include "store/ProjectSnapshot.h"
#include "store/SettingsManager.h"
#include "tools/FolderTreeScanner.h"

namespace quimo {

ContextRefresh::ContextRefresh(ContextEstimator &estimator, SettingsManager &settings,
                               std::shared_ptr<ModelContainer> container, QObject *parent)
    : QObject(parent), m_estimator(estimator), m_settings(settings), m_container(std::move(container))
{
    // The same folder lines the chat's context sends, home written as "~".
    m_estimator.setFolderScan([] { return FolderTreeScanner::scan(false); });
}

// Defined here, where LiveQuery is a complete type: the header only declares it, and the
// unique_ptr needs the whole type to delete it.
ContextRefresh::~ContextRefresh() = default;

void ContextRefresh::contentShown()
{
    // Following comes first because it makes the query that the first run reads its projects from.
    follow();
    recalculate();
}

void ContextRefresh::follow()
{
    // The content can be shown more than once. Without this check a second showing would connect
    // every signal again, and one changed name would start two runs.
    if (m_following)
        return;
    m_following = true;
    const auto run = [this] { recalculate(); };
    connect(&m_settings, &SettingsManager::approvedFoldersChanged, this, run);
    connect(&m_settings, &SettingsManager::inboxPathsChanged, this, run);
    connect(&m_settings, &SettingsManager::userNameChanged, this, run);
    connect(&m_settings, &SettingsManager::aboutTextChanged, this, run);
    // Without a container no query is made, and each run counts zero projects.
    if (m_container) {
        FetchDescriptor all;
        all.entityName = Project::entityName();
        m_projects = std::make_unique<LiveQuery>(m_container->mainContext(), all);
        // Only the number matters: a rename or a rule edit leaves it alone.
        connect(m_projects.get(), &LiveQuery::countChanged, this, run);
    }
}

void ContextRefresh::recalculate()
{
    std::vector<Project> records;
    if (m_projects) {
        records.reserve(size_t(m_projects->count()));
        // Records are read at the time of the run, so a rename, which starts no run itself, is
        // picked up by the next one.
        for (int i = 0; i < m_projects->count(); ++i)
            records.push_back(m_projects->recordAt<Project>(i));
    }
    const std::vector<ProjectSnapshot> snapshots = ProjectSnapshot::safeSnapshots(records);
    // Each run goes on by itself; the estimator keeps the newest one's figures.
    m_estimator.recalculate(m_settings.approvedFolders(), m_settings.inboxPaths(), m_settings.userName(),
                            m_settings.aboutText(), ContextEstimator::Project::fromAll(snapshots), 0);
}

} // namespace quimo
