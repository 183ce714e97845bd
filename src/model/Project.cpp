/*
 * Builds project records and turns the base class's generic to-many reads into typed rules and
 * templates. The constructor makes fresh data for the V8 entity and fills its attribute slots; the
 * readers select a relationship by FieldIndex and wrap each result's shared data, so a returned
 * handle denotes the same record object. The path helper works on text alone.
 */
#include "Project.h"

#include "FileRule.h"
#include "GraphemeText.h"
#include "RecordData.h"
#include "Schemas.h"
#include "Template.h"

#include "core/AppPaths.h"

namespace quimo::SchemaV8 {

QString Project::rootOnDisk(const QString &rootPath)
{
    return AppPaths::expandTilde(rootPath);
}

const std::vector<FieldSpec> &Project::schemaMetadata()
{
    return SchemaV8::schema()->entity(entityName())->fields;
}

Project::Project(const QUuid &id, const QString &name, const QString &color, const QString &rootPath, const QString &projectNotes,
                 bool isActive, bool isTemplate, Instant createdAt, Instant updatedAt)
    : PersistentRecord(makeData(SchemaV8::schema(), entityName()))
{
    initField(kId, id);
    // Trimming comes before the cut so that outer spaces don't use up the limit: three spaces
    // ahead of a 25-character name still leave all 25 characters.
    initField(kName, GraphemeText::prefix(GraphemeText::trimmed(name), kNameLimit));
    initField(kColor, color);
    initField(kRootPath, rootPath);
    initField(kProjectNotes, GraphemeText::prefix(projectNotes, 100));
    initField(kIsActive, isActive);
    initField(kIsTemplate, isTemplate);
    initField(kCreatedAt, createdAt);
    initField(kUpdatedAt, updatedAt);
}

std::vector<FileRule> Project::rules() const
{
    std::vector<FileRule> out;
    for (auto &r : readToMany(kRules))
        out.emplace_back(r.data());
    return out;
}

std::vector<std::vector<FileRule>> Project::rulesOfEach(const std::vector<Project> &projects)
{
    // Converting to the base type keeps the shared data pointer, so the batch read works on the
    // same record objects.
    const std::vector<PersistentRecord> records(projects.begin(), projects.end());
    std::vector<std::vector<FileRule>> out;
    out.reserve(projects.size());
    for (const auto &members : readToManyOfEach(records, kRules)) {
        std::vector<FileRule> &rules = out.emplace_back();
        rules.reserve(members.size());
        for (const PersistentRecord &r : members)
            rules.emplace_back(r.data());
    }
    return out;
}

std::vector<qint64> Project::ruleCountsOfEach(const std::vector<Project> &projects)
{
    return countToManyOfEach(std::vector<PersistentRecord>(projects.begin(), projects.end()), kRules);
}

void Project::addToRules(const FileRule &rule)
{
    (void)addRelatedRecord(QStringLiteral("rules"), rule);
}

std::vector<Template> Project::templates() const
{
    std::vector<Template> out;
    for (auto &r : readToMany(kTemplates))
        out.emplace_back(r.data());
    return out;
}

void Project::addToTemplates(const Template &templ)
{
    (void)addRelatedRecord(QStringLiteral("templates"), templ);
}

QString Project::rootFolder() const
{
    return lastPathComponent(rootPath());
}

QString Project::lastPathComponent(const QString &path)
{
    // end stops one past the last character that is not a trailing slash. For "/a/b//" it goes
    // from 6 to 4, the slash before it is at 2, and mid(3, 1) gives "b".
    qsizetype end = path.size();
    while (end > 0 && path[end - 1] == QLatin1Char('/'))
        --end;
    // Nothing left means the text was empty or all slashes; "///" gives "/".
    if (end == 0)
        return path.isEmpty() ? QString() : QStringLiteral("/");
    // Without a slash this is -1, so the component starts at 0.
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'), end - 1);
    return path.mid(slash + 1, end - slash - 1);
}

} // namespace quimo::SchemaV8
