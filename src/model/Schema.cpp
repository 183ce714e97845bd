/*
 * Turns record types described as data into the SQL that creates and extends their SQLite tables.
 * The Field builders produce the field descriptions, and the VersionedSchema constructor links the
 * two sides of each relationship and decides which side stores a column. The statement builders
 * and columnNames() rely on that result, so an EntitySpec that has not passed through a
 * VersionedSchema yields no usable column list. After construction the schema is only read.
 */
#include "Schema.h"

namespace quimo {

// Doubling an inner quote keeps it part of the name: a"b becomes "a""b".
QString quoteIdentifier(const QString &name)
{
    QString q = name;
    q.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
}

// A to-one is INTEGER because it holds the target row's "pk". A to-many gives an empty text, since
// it has no column to type.
QString FieldSpec::sqlType() const
{
    switch (kind) {
    case FieldKind::Uuid:
    case FieldKind::Blob:
        return QStringLiteral("BLOB");
    case FieldKind::Text:
    case FieldKind::TextList:
    case FieldKind::Enum:
        return QStringLiteral("TEXT");
    case FieldKind::Int64:
    case FieldKind::Bool:
    case FieldKind::Date:
    case FieldKind::ToOne:
        return QStringLiteral("INTEGER");
    case FieldKind::Float:
        return QStringLiteral("REAL");
    case FieldKind::ToMany:
        break;
    }
    return {};
}

int EntitySpec::fieldIndex(QStringView fieldName) const
{
    for (size_t i = 0; i < fields.size(); ++i)
        if (fields[i].name == fieldName)
            return int(i);
    return -1;
}

// Reads hasColumn, which finalize() sets. The order is that of createStatement(), but a table
// grown by ALTER TABLE can hold its columns in another order, so match columns by name, not by
// position.
QStringList EntitySpec::columnNames() const
{
    QStringList names{QStringLiteral("pk")};
    for (const auto &f : fields)
        if (f.hasColumn)
            names << f.name;
    return names;
}

VersionedSchema::VersionedSchema(SchemaVersion version, std::vector<EntitySpec> models)
    : m_version(version), m_models(std::move(models))
{
    finalize();
}

// The pointer leads into m_models and is valid only as long as this schema lives.
const EntitySpec *VersionedSchema::entity(QStringView name) const
{
    const int i = entityIndex(name);
    return i < 0 ? nullptr : &m_models[size_t(i)];
}

int VersionedSchema::entityIndex(QStringView name) const
{
    for (size_t i = 0; i < m_models.size(); ++i)
        if (m_models[i].name == name)
            return int(i);
    return -1;
}

// Decides partnerField and hasColumn for each field. It reads only names, kinds and inverses of
// the other side, never its computed values, so the order of models and fields does not affect the
// result.
void VersionedSchema::finalize()
{
    for (auto &entity : m_models) {
        for (auto &field : entity.fields) {
            if (!field.isRelationship()) {
                field.hasColumn = true;
                continue;
            }
            EntitySpec *target = nullptr;
            for (auto &e : m_models)
                if (e.name == field.target)
                    target = &e;
            Q_ASSERT_X(target, "VersionedSchema", "relationship to an unknown record type");
            // Without assertions, a relationship to an unknown type is skipped here and keeps
            // partnerField -1 and no column.
            if (!target)
                continue;
            bool declaresPair = !field.inverse.isEmpty();
            if (declaresPair) {
                field.partnerField = target->fieldIndex(field.inverse);
            } else {
                // This side names no inverse, so the target is searched for a field that points
                // back. FileRule.project names none, but Project.rules targets FileRule with
                // inverse "project" and becomes its partner.
                for (size_t i = 0; i < target->fields.size(); ++i) {
                    const auto &other = target->fields[i];
                    if (other.target == entity.name && other.inverse == field.name)
                        field.partnerField = int(i);
                }
            }
            if (field.kind == FieldKind::ToMany) {
                field.hasColumn = false;
            } else if (field.partnerField < 0) {
                // A to-one without a partner is the only place the link can be stored, so it gets
                // the column.
                field.hasColumn = true;
            } else {
                const auto &partner = target->fields[size_t(field.partnerField)];
                // A to-one facing a to-many owns the column; of a one-to-one pair
                // the side that declares the inverse owns it.
                field.hasColumn = partner.kind == FieldKind::ToMany || declaresPair;
            }
        }
    }
}

// Builds one column's SQL, shared by new tables and added columns. A required boolean with default
// false named isPending gives "isPending" INTEGER NOT NULL DEFAULT 0.
QString VersionedSchema::columnDefinition(const FieldSpec &field) const
{
    QString def = quoteIdentifier(field.name) + QLatin1Char(' ') + field.sqlType();
    if (field.kind == FieldKind::ToOne) {
        // What happens to this row when the target row goes is the target
        // side's delete rule.
        QString action = QStringLiteral("SET NULL");
        // The rule is read from the partner, not from this field: Project.rules is cascade, so the
        // FileRule.project column gets ON DELETE CASCADE. Without a partner the action stays SET
        // NULL.
        if (const EntitySpec *target = this->entity(field.target); target && field.partnerField >= 0
            && target->field(field.partnerField).deleteRule == DeleteRule::cascade)
            action = QStringLiteral("CASCADE");
        // A to-one returns here, so its optional flag never becomes NOT NULL in the table.
        return def + QStringLiteral(" REFERENCES %1(\"pk\") ON DELETE %2").arg(quoteIdentifier(field.target), action);
    }
    if (!field.optional)
        def += QStringLiteral(" NOT NULL");
    if (field.unique)
        def += QStringLiteral(" UNIQUE");
    // Only boolean and integer defaults are written; a default of another type would add no
    // DEFAULT clause.
    if (field.defaultValue) {
        if (const bool *b = std::get_if<bool>(&*field.defaultValue))
            def += *b ? QStringLiteral(" DEFAULT 1") : QStringLiteral(" DEFAULT 0");
        else if (const qint64 *i = std::get_if<qint64>(&*field.defaultValue))
            def += QStringLiteral(" DEFAULT %1").arg(*i);
    }
    return def;
}

QString VersionedSchema::createStatement(const EntitySpec &entity, const QString &tableName) const
{
    // AUTOINCREMENT: a key is never given out twice, so a persistent
    // identifier held anywhere never comes to name a newer record.
    QStringList columns{QString::fromLatin1(kKeyColumnDefinition)};
    for (const auto &field : entity.fields)
        if (field.hasColumn)
            columns << columnDefinition(field);
    // Both placeholders are filled in one call, so a percent sequence inside a name is not taken
    // for a placeholder. Only the table's own name changes with tableName; the REFERENCES clauses
    // stay the same.
    return QStringLiteral("CREATE TABLE %1 (%2)").arg(quoteIdentifier(tableName.isEmpty() ? entity.name : tableName), columns.join(QStringLiteral(", ")));
}

// SQLite index names share one namespace per database, so the entity name is put in front:
// FileRule_project and Template_project do not collide.
static QString indexStatement(const EntitySpec &entity, const FieldSpec &field)
{
    return QStringLiteral("CREATE INDEX %1 ON %2(%3)")
        .arg(quoteIdentifier(entity.name + QLatin1Char('_') + field.name), quoteIdentifier(entity.name),
             quoteIdentifier(field.name));
}

// SQLite does not index foreign-key columns by itself, and without these indexes deleting a target
// row would scan the whole referring table.
QStringList VersionedSchema::indexStatements(const EntitySpec &entity) const
{
    QStringList out;
    for (const auto &field : entity.fields)
        if (field.kind == FieldKind::ToOne && field.hasColumn)
            out << indexStatement(entity, field);
    return out;
}

QStringList VersionedSchema::createStatements(const EntitySpec &entity) const
{
    return QStringList{createStatement(entity)} + indexStatements(entity);
}

// A table may reference one that is created later in the list, because SQLite does not look for
// the referenced table at CREATE TABLE.
QStringList VersionedSchema::createStatements() const
{
    QStringList out;
    for (const auto &entity : m_models)
        out << createStatements(entity);
    return out;
}

// Expects a field with hasColumn set and does not check it. SQLite refuses to add a UNIQUE column,
// or a NOT NULL one without a non-null default, so a required field added later needs a declared
// default.
QStringList VersionedSchema::addFieldStatements(const EntitySpec &entity, const FieldSpec &field) const
{
    QStringList out{QStringLiteral("ALTER TABLE %1 ADD COLUMN %2").arg(quoteIdentifier(entity.name), columnDefinition(field))};
    if (field.kind == FieldKind::ToOne)
        out << indexStatement(entity, field);
    return out;
}

namespace Field {

static FieldSpec make(const QString &name, FieldKind kind, bool optional)
{
    FieldSpec f;
    f.name = name;
    f.kind = kind;
    f.optional = optional;
    return f;
}

FieldSpec uuid(const QString &name, bool optional) { return make(name, FieldKind::Uuid, optional); }
FieldSpec id()
{
    FieldSpec f = make(QStringLiteral("id"), FieldKind::Uuid, false);
    f.unique = true;
    return f;
}
FieldSpec text(const QString &name, bool optional) { return make(name, FieldKind::Text, optional); }
FieldSpec int64(const QString &name, bool optional) { return make(name, FieldKind::Int64, optional); }
FieldSpec float32(const QString &name) { return make(name, FieldKind::Float, false); }
// An absent default and a default of false differ: the first writes no DEFAULT clause, the second
// writes DEFAULT 0.
FieldSpec boolean(const QString &name, std::optional<bool> defaultValue)
{
    FieldSpec f = make(name, FieldKind::Bool, false);
    if (defaultValue)
        f.defaultValue = Value(*defaultValue);
    return f;
}
FieldSpec date(const QString &name, bool optional) { return make(name, FieldKind::Date, optional); }
FieldSpec blob(const QString &name, bool optional) { return make(name, FieldKind::Blob, optional); }
FieldSpec textList(const QString &name, bool optional) { return make(name, FieldKind::TextList, optional); }
// The raw values live only in the metadata; the column is plain TEXT without a CHECK constraint.
FieldSpec enumeration(const QString &name, QStringList rawValues, bool optional)
{
    FieldSpec f = make(name, FieldKind::Enum, optional);
    f.enumRawValues = std::move(rawValues);
    return f;
}
// The rule given here governs the partner's column, not this one. In a one-to-one pair only one
// side may pass an inverse, or both would get a column.
FieldSpec toOne(const QString &name, const QString &target, bool optional, DeleteRule rule, const QString &inverse)
{
    FieldSpec f = make(name, FieldKind::ToOne, optional);
    f.target = target;
    f.deleteRule = rule;
    f.inverse = inverse;
    return f;
}
// The inverse must name the to-one field on the target that holds the key, as this side stores
// nothing.
FieldSpec toMany(const QString &name, const QString &target, DeleteRule rule, const QString &inverse)
{
    FieldSpec f = make(name, FieldKind::ToMany, false);
    f.target = target;
    f.deleteRule = rule;
    f.inverse = inverse;
    return f;
}

} // namespace Field
} // namespace quimo
