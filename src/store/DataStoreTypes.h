#pragma once

// Plain values that cross the data store's boundary as arguments and results.

#include "model/HistoryEnums.h"
#include "model/Instant.h"
#include "model/PersistentIdentifier.h"
#include "model/RuleType.h"

#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

namespace quimo {

// The optional criteria, naming and note fields of a new folder rule.
struct RuleFields {
    std::optional<QStringList> extensions;
    std::optional<QString> keyword;
    std::optional<QString> pattern;
    std::optional<QStringList> sourceDomains;
    std::optional<QStringList> namingExamples;
    std::optional<QString> namingDescription;
    std::optional<Instant> startDate;
    std::optional<Instant> endDate;
    std::optional<qint64> minSizeBytes;
    std::optional<qint64> maxSizeBytes;
    std::optional<QString> notes;
    bool operator==(const RuleFields &) const = default;
};

// A folder rule stored in the same save as a new project (the Project
// Builder's design): `targetFolder` relative to the project root.
struct NewProjectRule {
    RuleType type = RuleType::folderNote;
    QString targetFolder;
    RuleFields fields;
    bool operator==(const NewProjectRule &) const = default;
};

// One kind of a folder's rules as the rule form writes it. `fields` holds the
// kind's own fields and the rule's note; absent when that part of the form is
// empty, so the folder's first rule of the kind goes. Fields the kind does not
// use are left as they are on the kept rule.
struct FolderRuleWrite {
    RuleType type = RuleType::folderNote;
    std::optional<RuleFields> fields;
    bool operator==(const FolderRuleWrite &) const = default;
};

// The arguments of one recorded file operation (recordFileMove).
struct FileMoveRecord {
    QString filename;
    QString fileExtension;
    qint64 fileSize = 0;
    QString sourcePath;      // folder
    QString destinationPath; // folder
    ConfidenceLevel confidence = ConfidenceLevel::high;
    RoutingTrigger trigger = RoutingTrigger::llm;
    std::optional<QUuid> projectId;
    std::optional<QString> projectName;
    std::optional<QString> projectColor;
    std::optional<QString> ruleType;
    std::optional<QString> voiceQuote;
    HistoryAction action = HistoryAction::move;
    std::optional<QString> originalFilename;
    std::optional<PersistentIdentifier> vaultRecordId;
};

// A move recorded together with the vault copy taken before it: the copy's
// record is made with the move's row and linked to it (the move's own
// `vaultRecordId` is not read).
struct BackedUpFileMove {
    FileMoveRecord move;
    QString originalPath;
    QString vaultFilename;
    bool isLargeFile = false;
};

struct ProjectWithTemplateIds {
    PersistentIdentifier projectId;
    PersistentIdentifier templateId;
};

struct ProjectRootAndSchemeCount {
    QString rootPath; // as stored
    int schemesOnTarget = 0;
    bool operator==(const ProjectRootAndSchemeCount &) const = default;
};

// An expired vault record that has a file in the vault folder.
struct ExpiredVaultFile {
    QString filename; // vaultFilename
    PersistentIdentifier id;
};

} // namespace quimo
