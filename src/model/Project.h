#pragma once

#include "Instant.h"
#include "PersistentRecord.h"

#include <QUuid>

#include <vector>

namespace quimo::SchemaV8 {

class FileRule;
class Template;

// A project: a root folder with a display name, a colour, notes, its folder
// rules and its folder templates. Field order (schema metadata order): id,
// name, color, rootPath, projectNotes, isActive, isTemplate, createdAt,
// updatedAt, rules (cascade, inverse FileRule.project), templates (cascade,
// inverse Template.project).
class Project : public PersistentRecord
{
public:
    enum FieldIndex : int { kId, kName, kColor, kRootPath, kProjectNotes, kIsActive, kIsTemplate, kCreatedAt, kUpdatedAt, kRules, kTemplates };

    static QString entityName() { return QStringLiteral("Project"); }
    // A project's name holds at most this many characters (as the user sees them).
    static constexpr int kNameLimit = 25;
    static const std::vector<FieldSpec> &schemaMetadata();

    // The record initialiser: `name` is trimmed of white space and line breaks
    // and cut to its first 25 characters, `projectNotes` cut to its first 100
    // (characters as the user sees them); rules and templates start empty.
    Project(const QUuid &id, const QString &name, const QString &color, const QString &rootPath, const QString &projectNotes,
            bool isActive, bool isTemplate, Instant createdAt, Instant updatedAt);
    // A stored record brought into a context (init(backingData:)).
    explicit Project(std::shared_ptr<RecordData> backingData) : PersistentRecord(std::move(backingData)) {}

    QUuid id() const { return readUuid(kId); }
    void setId(const QUuid &v) { write(kId, v); }
    QString name() const { return readText(kName); }
    void setName(const QString &v) { write(kName, v); }
    QString color() const { return readText(kColor); }
    void setColor(const QString &v) { write(kColor, v); }
    QString rootPath() const { return readText(kRootPath); }
    void setRootPath(const QString &v) { write(kRootPath, v); }
    // A project root as the disk knows it: the stored text keeps the user's
    // "~/..." spelling for showing; whatever compares, joins or opens a root
    // takes it through here, the one place a root's "~" is expanded.
    static QString rootOnDisk(const QString &rootPath);
    QString rootOnDisk() const { return rootOnDisk(rootPath()); }
    QString projectNotes() const { return readText(kProjectNotes); }
    void setProjectNotes(const QString &v) { write(kProjectNotes, v); }
    bool isActive() const { return readBool(kIsActive); }
    void setIsActive(bool v) { write(kIsActive, v); }
    bool isTemplate() const { return readBool(kIsTemplate); }
    void setIsTemplate(bool v) { write(kIsTemplate, v); }
    Instant createdAt() const { return readDate(kCreatedAt); }
    void setCreatedAt(Instant v) { write(kCreatedAt, v); }
    Instant updatedAt() const { return readDate(kUpdatedAt); }
    void setUpdatedAt(Instant v) { write(kUpdatedAt, v); }

    std::vector<FileRule> rules() const;
    // The rules of each project, read at once: many projects cost one query.
    static std::vector<std::vector<FileRule>> rulesOfEach(const std::vector<Project> &projects);
    // How many rules each project has, counted without reading them.
    static std::vector<qint64> ruleCountsOfEach(const std::vector<Project> &projects);
    void addToRules(const FileRule &rule);
    std::vector<Template> templates() const;
    void addToTemplates(const Template &templ);

    // The last component of rootPath (a trailing "/" ignored; "/" gives "/").
    // Reading it is an observed read of rootPath.
    QString rootFolder() const;
    static QString lastPathComponent(const QString &path);
};

} // namespace quimo::SchemaV8

namespace quimo {
using Project = SchemaV8::Project;
}
