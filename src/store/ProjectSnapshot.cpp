/*
 * Copies project records and their rules into plain values and filters those values by what the
 * access gate permits. The constructors read the records; after that a snapshot works from its own
 * fields alone. safeSnapshots drops unreadable records before it touches their rules, while
 * permittedForModel works on a finished snapshot and returns a reduced copy.
 */
#include "ProjectSnapshot.h"

#include "DataStoreFileServices.h"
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

ProjectSnapshot::ProjectSnapshot(const Project &project) : ProjectSnapshot(project, project.rules())
{
}

// rootFolder is computed from the member rootPath, so rootPath must stay declared before it in the
// struct: members are initialised in order of declaration.
ProjectSnapshot::ProjectSnapshot(const Project &project, const std::vector<FileRule> &rules)
    : id(project.id()),
      name(project.name()),
      color(project.color()),
      rootPath(project.rootPath()),
      rootFolder(Project::lastPathComponent(rootPath)),
      projectNotes(project.projectNotes())
{
    // The parameter hides the member of the same name, hence "this->" for the member.
    this->rules.reserve(rules.size());
    for (const FileRule &rule : rules)
        this->rules.emplace_back(rule);
}

QString ProjectSnapshot::rootOnDisk() const
{
    return Project::rootOnDisk(rootPath);
}

std::optional<ProjectSnapshot> ProjectSnapshot::permittedForModel() const
{
    // A refused root withholds the whole project, name and notes included, not only its rules.
    if (!DataStoreFileServices::permitsPath(rootPath))
        return std::nullopt;
    // Rule folders are relative to the root. With the root /a/Work, a folder "../Other" is tested
    // as /a/Other, and an empty folder stands for the root itself.
    const QString root = rootOnDisk();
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

bool ProjectSnapshot::isLive(const Project &project)
{
    // The null test comes first, so the other two calls are made only on a project that holds a
    // record.
    return !project.isNull() && !project.isDeleted() && project.modelContext();
}

std::vector<ProjectSnapshot> ProjectSnapshot::safeSnapshots(const std::vector<Project> &projects)
{
    std::vector<Project> live;
    live.reserve(projects.size());
    for (const Project &project : projects)
        if (isLive(project))
            live.push_back(project);
    // Rules are fetched in one call for the whole list. The result is matched by index, rules[i]
    // belonging to live[i], so the list must not be reordered or filtered between here and the
    // loop.
    const std::vector<std::vector<FileRule>> rules = Project::rulesOfEach(live);
    std::vector<ProjectSnapshot> out;
    out.reserve(live.size());
    for (size_t i = 0; i < live.size(); ++i)
        out.emplace_back(live[i], rules[i]);
    return out;
}

} // namespace quimo
