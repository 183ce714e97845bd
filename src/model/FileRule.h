/*
 * Gives typed access to one stored rule. The class adds no data members: getters read a field of
 * the backing record by its FieldIndex and setters write to it through PersistentRecord. An object
 * either makes a new record from Init or wraps data that already exists. Enums travel as raw text
 * and optionals through optionalValue, so each getter has to use the read that matches its
 * setter's conversion.
 */
#pragma once

#include "Instant.h"
#include "PersistentRecord.h"
#include "Project.h"
#include "RuleType.h"

#include <QStringList>
#include <QUuid>

#include <optional>

namespace quimo::SchemaV8 {

// One rule about one folder of a project. `targetFolder` is relative to the
// project's root ("" is the root itself). `project` is the owning project
// (nullify; the pair is declared by Project.rules, cascade).
class FileRule : public PersistentRecord
{
public:
    // Numbers run from 0 (kId) to 14 (kProject) and are what each read and write passes to name
    // its field. Inserting or reordering an entry shifts the ones after it, so the order has to
    // stay in step with the entity's fields in the V8 schema.
    enum FieldIndex : int {
        kId, kType, kTargetFolder, kExtensions, kKeyword, kPattern, kSourceDomains, kNamingExamples,
        kNamingDescription, kStartDate, kEndDate, kMinSizeBytes, kMaxSizeBytes, kNotes, kProject
    };

    // The constructor's values, in field order; each is stored unchanged.
    struct Init {
        // Null unless the caller sets it; the constructor generates no id.
        QUuid id;
        RuleType type = RuleType::folderNote;
        QString targetFolder;
        std::optional<QStringList> extensions;
        std::optional<QString> keyword;
        std::optional<QString> pattern;
        std::optional<QStringList> sourceDomains;
        std::optional<QStringList> namingExamples;
        std::optional<QString> namingDescription;
        // Neither the constructor nor the setters compare this with endDate, so the order of the
        // two is up to the caller. The same holds for minSizeBytes and maxSizeBytes.
        std::optional<Instant> startDate;
        std::optional<Instant> endDate;
        std::optional<qint64> minSizeBytes;
        std::optional<qint64> maxSizeBytes;
        std::optional<QString> notes;
        // Left empty, the rule starts without a project and setProject can link it later.
        std::optional<Project> project;
    };

    // The key for both the schema lookup and makeData; it must equal the entity's name in the V8
    // schema.
    static QString entityName() { return QStringLiteral("FileRule"); }
    static const std::vector<FieldSpec> &schemaMetadata();

    explicit FileRule(const Init &values);
    // Wraps existing data and initialises no field, unlike the Init constructor, which makes a
    // fresh record.
    explicit FileRule(std::shared_ptr<RecordData> backingData) : PersistentRecord(std::move(backingData)) {}

    QUuid id() const { return readUuid(kId); }
    void setId(const QUuid &v) { write(kId, v); }
    RuleType type() const;
    // Written as the text from rawValue, which type() turns back into the enum.
    void setType(RuleType v) { write(kType, rawValue(v)); }
    QString targetFolder() const { return readText(kTargetFolder); }
    void setTargetFolder(const QString &v) { write(kTargetFolder, v); }
    std::optional<QStringList> extensions() const { return readOptionalTextList(kExtensions); }
    // Passing nullopt stores an absent value; the other optional fields follow the same pattern.
    void setExtensions(const std::optional<QStringList> &v) { write(kExtensions, optionalValue(v)); }
    std::optional<QString> keyword() const { return readOptionalText(kKeyword); }
    void setKeyword(const std::optional<QString> &v) { write(kKeyword, optionalValue(v)); }
    std::optional<QString> pattern() const { return readOptionalText(kPattern); }
    void setPattern(const std::optional<QString> &v) { write(kPattern, optionalValue(v)); }
    std::optional<QStringList> sourceDomains() const { return readOptionalTextList(kSourceDomains); }
    void setSourceDomains(const std::optional<QStringList> &v) { write(kSourceDomains, optionalValue(v)); }
    std::optional<QStringList> namingExamples() const { return readOptionalTextList(kNamingExamples); }
    void setNamingExamples(const std::optional<QStringList> &v) { write(kNamingExamples, optionalValue(v)); }
    std::optional<QString> namingDescription() const { return readOptionalText(kNamingDescription); }
    void setNamingDescription(const std::optional<QString> &v) { write(kNamingDescription, optionalValue(v)); }
    std::optional<Instant> startDate() const { return readOptionalDate(kStartDate); }
    void setStartDate(const std::optional<Instant> &v) { write(kStartDate, optionalValue(v)); }
    std::optional<Instant> endDate() const { return readOptionalDate(kEndDate); }
    void setEndDate(const std::optional<Instant> &v) { write(kEndDate, optionalValue(v)); }
    std::optional<qint64> minSizeBytes() const { return readOptionalInt(kMinSizeBytes); }
    void setMinSizeBytes(const std::optional<qint64> &v) { write(kMinSizeBytes, optionalValue(v)); }
    std::optional<qint64> maxSizeBytes() const { return readOptionalInt(kMaxSizeBytes); }
    void setMaxSizeBytes(const std::optional<qint64> &v) { write(kMaxSizeBytes, optionalValue(v)); }
    std::optional<QString> notes() const { return readOptionalText(kNotes); }
    void setNotes(const std::optional<QString> &v) { write(kNotes, optionalValue(v)); }

    std::optional<Project> project() const;
    // Also puts the rule into the project's `rules`.
    void setProject(const std::optional<Project> &project);
};

} // namespace quimo::SchemaV8

namespace quimo {
using FileRule = SchemaV8::FileRule;
}
