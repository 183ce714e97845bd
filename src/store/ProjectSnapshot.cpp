#include "ProjectSnapshot.h"

#include "DataStoreFileServices.h"
#include "core/AppPaths.h"
#include "model/FileRule.h"

#include <QDir>

namespace quimo {

RuleSnapshot::RuleSnapshot(const FileRule &rule)
    : RuleFields{rule.extensions(),        rule.keyword(),   rule.pattern(),      rule.sourceDomains(),
                 rule.namingExamples(),    rule.namingDescription(), rule.startDate(), rule.endDate(),
                 rule.minSizeBytes(),      rule.maxSizeBytes(),      rule.notes()},
      type(rule.type()),
      targetFolder(rule.targetFolder())
{
}

ProjectSnapshot::ProjectSnapshot(const Project &project)
    : id(project.id()),
      name(project.name()),
      color(project.color()),
      rootPath(project.rootPath()),
      rootFolder(Project::lastPathComponent(rootPath)),
      projectNotes(project.projectNotes())
{
    for (const FileRule &rule : project.rules())
        rules.emplace_back(rule);
}

std::optional<ProjectSnapshot> ProjectSnapshot::permittedForModel() const
{
    if (!DataStoreFileServices::permitsPath(rootPath))
        return std::nullopt;
    const QString root = AppPaths::expandTilde(rootPath);
    ProjectSnapshot filtered = *this;
    filtered.rules.clear();
    for (const RuleSnapshot &rule : rules) {
        // Lexically resolved, so a folder written with ".." is tested where it
        // really points, never at a name under the root.
        const QString folder = rule.targetFolder.isEmpty() ? QDir::cleanPath(root)
                                                           : QDir::cleanPath(root + QLatin1Char('/') + rule.targetFolder);
        if (DataStoreFileServices::permitsPath(folder))
            filtered.rules.push_back(rule);
    }
    return filtered;
}

std::vector<ProjectSnapshot> ProjectSnapshot::safeSnapshots(const std::vector<Project> &projects)
{
    std::vector<ProjectSnapshot> out;
    out.reserve(projects.size());
    for (const Project &project : projects) {
        if (project.isNull() || project.isDeleted() || !project.modelContext())
            continue;
        out.emplace_back(project);
    }
    return out;
}

} // namespace quimo
