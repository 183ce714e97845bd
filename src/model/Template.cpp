/*
 * Builds a folder template's record with its texts cut to length and links it to its project,
 * reading and writing that link through the base class's to-one calls.
 */
#include "Template.h"

#include "GraphemeText.h"
#include "Schemas.h"

namespace quimo {

// Listed in the order of the enumerators: perPlaceholder is 1, and so is the position of its text.
const QStringList &RawEnumTraits<TemplateKind>::rawValues()
{
    static const QStringList raws{QStringLiteral("static"), QStringLiteral("per_placeholder"), QStringLiteral("hybrid")};
    return raws;
}

} // namespace quimo

namespace quimo::SchemaV8 {

const std::vector<FieldSpec> &Template::schemaMetadata()
{
    return SchemaV8::schema()->entity(entityName())->fields;
}

Template::Template(const QUuid &id, const QString &name, const QString &instantiationSummary, TemplateKind templateKind,
                   const QString &structureJson, Instant createdAt, Instant updatedAt, const Project &project)
    : PersistentRecord(makeData(SchemaV8::schema(), entityName()))
{
    initField(kId, id);
    // Trimming comes first so that leading blanks do not use up the 60 characters. setName applies
    // neither step.
    initField(kName, GraphemeText::prefix(GraphemeText::trimmed(name), 60));
    initField(kInstantiationSummary, GraphemeText::prefix(instantiationSummary, 200));
    initField(kTemplateKindRaw, rawValue(templateKind));
    initField(kStructureJson, structureJson);
    initField(kCreatedAt, createdAt);
    initField(kUpdatedAt, updatedAt);
    writeToOne(kProject, project);
}

std::optional<Project> Template::project() const
{
    auto r = readToOne(kProject);
    // Wraps the linked record's data in a Project; no link gives nullopt.
    return r ? std::optional<Project>(Project(r->data())) : std::nullopt;
}

void Template::setProject(const std::optional<Project> &project)
{
    writeToOne(kProject, project ? std::optional<PersistentRecord>(*project) : std::nullopt);
}

} // namespace quimo::SchemaV8
