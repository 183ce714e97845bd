#pragma once

#include "Instant.h"
#include "PersistentRecord.h"
#include "Project.h"
#include "RawEnum.h"

#include <QUuid>

namespace quimo {

// The kind of a folder template. (`static` is a C++ keyword: the case is
// `static_`; its raw text is "static".)
enum class TemplateKind { static_, perPlaceholder, hybrid };

template <>
struct RawEnumTraits<TemplateKind> {
    static constexpr const char *typeName = "TemplateKind";
    static const QStringList &rawValues();
};

inline size_t qHash(TemplateKind v, size_t seed = 0) { return rawValueHash(v, seed); }

} // namespace quimo

namespace quimo::SchemaV8 {

// The saved design of a project's folder structure (version 7 only). Fields:
// id, name, instantiationSummary, templateKindRaw, structureJson, createdAt,
// updatedAt, project (nullify; the pair is declared by Project.templates).
class Template : public PersistentRecord
{
public:
    enum FieldIndex : int { kId, kName, kInstantiationSummary, kTemplateKindRaw, kStructureJson, kCreatedAt, kUpdatedAt, kProject };

    static QString entityName() { return QStringLiteral("Template"); }
    static const std::vector<FieldSpec> &schemaMetadata();

    // `name` trimmed of white space and line breaks, then cut to 60 characters;
    // `instantiationSummary` cut to 200 characters (not trimmed); the project's
    // `templates` then holds the template.
    Template(const QUuid &id, const QString &name, const QString &instantiationSummary, TemplateKind templateKind,
             const QString &structureJson, Instant createdAt, Instant updatedAt, const Project &project);
    explicit Template(std::shared_ptr<RecordData> backingData) : PersistentRecord(std::move(backingData)) {}

    QUuid id() const { return readUuid(kId); }
    void setId(const QUuid &v) { write(kId, v); }
    QString name() const { return readText(kName); }
    void setName(const QString &v) { write(kName, v); }
    QString instantiationSummary() const { return readText(kInstantiationSummary); }
    void setInstantiationSummary(const QString &v) { write(kInstantiationSummary, v); }
    QString templateKindRaw() const { return readText(kTemplateKindRaw); }
    void setTemplateKindRaw(const QString &v) { write(kTemplateKindRaw, v); }
    QString structureJson() const { return readText(kStructureJson); }
    void setStructureJson(const QString &v) { write(kStructureJson, v); }
    Instant createdAt() const { return readDate(kCreatedAt); }
    void setCreatedAt(Instant v) { write(kCreatedAt, v); }
    Instant updatedAt() const { return readDate(kUpdatedAt); }
    void setUpdatedAt(Instant v) { write(kUpdatedAt, v); }
    std::optional<Project> project() const;
    void setProject(const std::optional<Project> &project);
};

} // namespace quimo::SchemaV8

namespace quimo {
using Template = SchemaV8::Template;
}
