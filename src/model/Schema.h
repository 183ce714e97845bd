#pragma once

#include "Value.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

namespace quimo {

// What a field holds. Attributes map to one column each; a to-one relationship
// maps to a foreign-key column on the side that owns the pair; a to-many side
// and the non-owning side of a one-to-one pair have no column and are answered
// by a query over the owning side.
enum class FieldKind { Uuid, Text, Int64, Float, Bool, Date, Blob, TextList, Enum, ToOne, ToMany };

enum class DeleteRule { nullify, cascade };

// One entry of a record type's schema metadata, in declaration order.
struct FieldSpec {
    QString name;
    FieldKind kind = FieldKind::Text;
    bool optional = false;
    bool unique = false;
    std::optional<Value> defaultValue; // declared default (only HistoryEntry.isPending)
    QStringList enumRawValues;         // Enum: the only texts that decode

    // Relationships.
    QString target;                    // entity name of the other side
    DeleteRule deleteRule = DeleteRule::nullify;
    QString inverse;                   // inverse field name, on the side that declares the pair

    // Filled by VersionedSchema::finalize().
    int partnerField = -1;             // index of the other side's field in the target entity, or -1
    bool hasColumn = false;            // stored as a column of this entity's table
    bool isRelationship() const { return kind == FieldKind::ToOne || kind == FieldKind::ToMany; }
    QString sqlType() const;
};

struct EntitySpec {
    QString name;
    std::vector<FieldSpec> fields;

    int fieldIndex(QStringView name) const; // -1 when absent
    const FieldSpec &field(int index) const { return fields[size_t(index)]; }
    QStringList columnNames() const;        // "pk" first, then every column field
};

struct SchemaVersion {
    int major = 0, minor = 0, patch = 0;
    QString text() const { return QStringLiteral("%1.%2.%3").arg(major).arg(minor).arg(patch); }
    friend auto operator<=>(const SchemaVersion &, const SchemaVersion &) = default;
    friend bool operator==(const SchemaVersion &, const SchemaVersion &) = default;
};

// A versioned schema: a version identifier and its record types, as data.
class VersionedSchema
{
public:
    VersionedSchema(SchemaVersion version, std::vector<EntitySpec> models);

    const SchemaVersion &versionIdentifier() const { return m_version; }
    const std::vector<EntitySpec> &models() const { return m_models; }
    const EntitySpec *entity(QStringView name) const;
    int entityIndex(QStringView name) const;

    // CREATE TABLE statements for every record type, in model order.
    QStringList createStatements() const;
    QStringList createStatements(const EntitySpec &entity) const; // table and its indexes
    // `tableName` names the table when it is not the record type's own (a
    // rebuild makes the new table beside the old one).
    QString createStatement(const EntitySpec &entity, const QString &tableName = {}) const;
    QStringList indexStatements(const EntitySpec &entity) const;
    // The statements that add one field's column (and its index) to an existing table.
    QStringList addFieldStatements(const EntitySpec &entity, const FieldSpec &field) const;

private:
    void finalize();
    QString columnDefinition(const FieldSpec &field) const;
    SchemaVersion m_version;
    std::vector<EntitySpec> m_models;
};

using SchemaPtr = std::shared_ptr<const VersionedSchema>;

// Builders for field lists.
namespace Field {
FieldSpec uuid(const QString &name, bool optional = false);
FieldSpec id(); // the unique `id`
FieldSpec text(const QString &name, bool optional = false);
FieldSpec int64(const QString &name, bool optional = false);
FieldSpec float32(const QString &name);
FieldSpec boolean(const QString &name, std::optional<bool> defaultValue = std::nullopt);
FieldSpec date(const QString &name, bool optional = false);
FieldSpec blob(const QString &name, bool optional = false);
FieldSpec textList(const QString &name, bool optional = false);
FieldSpec enumeration(const QString &name, QStringList rawValues, bool optional = false);
FieldSpec toOne(const QString &name, const QString &target, bool optional, DeleteRule rule, const QString &inverse = {});
FieldSpec toMany(const QString &name, const QString &target, DeleteRule rule, const QString &inverse);
} // namespace Field

// The definition of every table's key column.
inline constexpr char kKeyColumnDefinition[] = "\"pk\" INTEGER PRIMARY KEY AUTOINCREMENT";

// SQL identifier quoting ("name").
QString quoteIdentifier(const QString &name);

} // namespace quimo
