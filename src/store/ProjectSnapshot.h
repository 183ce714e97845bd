#pragma once

#include "DataStoreTypes.h"

#include "model/FileRule.h"
#include "model/Instant.h"
#include "model/Project.h"
#include "model/RuleType.h"

#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>
#include <vector>

namespace quimo {

// One folder rule as a plain value, copied field by field from a FileRule:
// its kind and folder, and the optional criteria, naming and note fields.
struct RuleSnapshot : RuleFields {
    RuleType type = RuleType::folderNote;
    QString targetFolder;

    explicit RuleSnapshot(const FileRule &rule);
    RuleSnapshot() = default;
    bool operator==(const RuleSnapshot &) const = default;
};

// One project with its rules as a plain value: safe to send between threads
// and into requests; it never changes with the records and is never written
// back.
struct ProjectSnapshot {
    QUuid id;
    QString name;
    QString color;
    QString rootPath;   // as stored (may begin with "~")
    QString rootFolder; // last path component of rootPath
    QString projectNotes;
    std::vector<RuleSnapshot> rules; // in the order the relationship yields them

    // Reads the record on the thread of its context.
    explicit ProjectSnapshot(const Project &project);
    // The same, with its rules read already.
    ProjectSnapshot(const Project &project, const std::vector<FileRule> &rules);
    ProjectSnapshot() = default;
    bool operator==(const ProjectSnapshot &) const = default;

    // The root on disk: rootPath with its "~" expanded. The stored text keeps
    // the user's spelling for showing; everything that compares, joins or
    // asks the disk takes this form, so nobody expands a root again.
    QString rootOnDisk() const;

    // What may be shown to the hosted service: none when the access gate
    // refuses the root; otherwise a copy without the rules whose folders it
    // refuses (each tested at the tilde-expanded root joined with its folder).
    std::optional<ProjectSnapshot> permittedForModel() const;

    // Snapshots of live records (the screens' queries), in order, skipping
    // records that were deleted or no longer belong to a context. No access
    // filtering.
    static std::vector<ProjectSnapshot> safeSnapshots(const std::vector<Project> &projects);
    // Whether a live record can be read: not deleted and still in a context.
    static bool isLive(const Project &project);
};

} // namespace quimo
