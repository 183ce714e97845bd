/*
 * Fills a new rule's backing record from Init and holds the accessors that convert an enum or a
 * relationship. Plain fields go in through initField, the project through writeToOne.
 */
#include "FileRule.h"

#include "Project.h"
#include "Schemas.h"

namespace quimo::SchemaV8 {

const std::vector<FieldSpec> &FileRule::schemaMetadata()
{
    // The entity is used without a check, so the V8 schema must contain one under entityName().
    return SchemaV8::schema()->entity(entityName())->fields;
}

FileRule::FileRule(const Init &v) : PersistentRecord(makeData(SchemaV8::schema(), entityName()))
{
    initField(kId, v.id);
    initField(kType, rawValue(v.type));
    initField(kTargetFolder, v.targetFolder);
    initField(kExtensions, optionalValue(v.extensions));
    initField(kKeyword, optionalValue(v.keyword));
    initField(kPattern, optionalValue(v.pattern));
    initField(kSourceDomains, optionalValue(v.sourceDomains));
    initField(kNamingExamples, optionalValue(v.namingExamples));
    initField(kNamingDescription, optionalValue(v.namingDescription));
    initField(kStartDate, optionalValue(v.startDate));
    initField(kEndDate, optionalValue(v.endDate));
    initField(kMinSizeBytes, optionalValue(v.minSizeBytes));
    initField(kMaxSizeBytes, optionalValue(v.maxSizeBytes));
    initField(kNotes, optionalValue(v.notes));
    // The relationship goes through the store's bookkeeping so that the
    // project's list holds the rule.
    if (v.project)
        writeToOne(kProject, *v.project);
}

RuleType FileRule::type() const
{
    // Stored text that matches no RuleType reads as folderNote; the row itself is left as it is.
    return fromRawValue<RuleType>(readText(kType)).value_or(RuleType::folderNote);
}

std::optional<Project> FileRule::project() const
{
    auto r = readToOne(kProject);
    // Wraps the linked record's data in a typed Project; no link gives nullopt.
    return r ? std::optional<Project>(Project(r->data())) : std::nullopt;
}

void FileRule::setProject(const std::optional<Project> &project)
{
    // Passing nullopt removes the link.
    writeToOne(kProject, project ? std::optional<PersistentRecord>(*project) : std::nullopt);
}

} // namespace quimo::SchemaV8
