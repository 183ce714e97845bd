#pragma once

#include "ObjectStoreError.h"
#include "PersistentIdentifier.h"
#include "Schema.h"
#include "Value.h"

#include <expected>
#include <memory>
#include <optional>
#include <vector>

namespace quimo {

struct RecordData;
class ModelContext;

// A reference to one record object: a thin handle over its stored data (the
// object keeps no field values of its own; every read goes to the stored data).
// Copies of a handle denote the same object. Record classes (Project,
// HistoryEntry, ...) derive from it and add typed accessors; the generic
// key-path accessors below serve predicates, migrations and list models.
//
// Reads register with the record's observation registrar (see Observation);
// writes notify the field's observers before and after, even when the new
// value equals the old. A record object is used on its context's thread only.
class PersistentRecord
{
public:
    PersistentRecord() = default;
    explicit PersistentRecord(std::shared_ptr<RecordData> data);

    // A new record of any type of any schema version, every field absent but
    // declared defaults; set its fields through setValue. Serves migrations and
    // code that works on older versions, which have no record classes.
    static PersistentRecord create(const SchemaPtr &schema, const QString &entityName);

    bool isNull() const { return !m_data; }
    const EntitySpec &entity() const;
    QString entityName() const;

    // The store's identity; invalid until the record has been saved.
    PersistentIdentifier persistentModelID() const;
    ModelContext *modelContext() const;
    bool isDeleted() const;
    bool hasChanges() const;

    // Key-path access. A key path is a field name, or a chain through to-one
    // relationships ("project.id"). Reading a to-one yields an ObjectLink.
    std::expected<Value, ObjectStoreError> value(const QString &keyPath) const;
    std::expected<void, ObjectStoreError> setValue(const QString &keyPath, const Value &value);

    // Relationship access by field name.
    std::optional<PersistentRecord> relatedRecord(const QString &field) const;
    std::vector<PersistentRecord> relatedRecords(const QString &field) const;
    std::expected<void, ObjectStoreError> setRelatedRecord(const QString &field, const std::optional<PersistentRecord> &target);
    // Adds `member` to a to-many side: sets the member's to-one to this record.
    std::expected<void, ObjectStoreError> addRelatedRecord(const QString &field, const PersistentRecord &member);

    const std::shared_ptr<RecordData> &data() const { return m_data; }

    // Equality and hashing by record identity: the same record object. Within
    // one context a stored record is one object, so two fetches of it compare
    // equal; no field value takes part.
    friend bool operator==(const PersistentRecord &a, const PersistentRecord &b) { return a.m_data == b.m_data; }
    friend size_t qHash(const PersistentRecord &r, size_t seed = 0) { return ::qHash(quintptr(r.m_data.get()), seed); }

protected:
    // Fresh stored data for a new record of `entity` in `schema`: every field
    // absent except declared defaults (to-many sides empty).
    static std::shared_ptr<RecordData> makeData(const SchemaPtr &schema, QStringView entityName);
    // Constructor writes: set directly, without notification.
    void initField(int field, Value value);

    Value read(int field) const;             // observed read of an attribute
    void write(int field, Value value);      // observed write of an attribute
    std::optional<PersistentRecord> readToOne(int field) const;
    // Whether a to-one whose link this record's row holds names a record,
    // read from the row alone: unlike readToOne it stays true of a record
    // whose context is gone, which can no longer fetch the other side.
    bool holdsLink(int field) const;
    std::vector<PersistentRecord> readToMany(int field) const;
    // readToMany of each record, in one read where they share a context.
    static std::vector<std::vector<PersistentRecord>> readToManyOfEach(const std::vector<PersistentRecord> &records, int field);
    // How many readToMany would give each record, without reading them.
    static std::vector<qint64> countToManyOfEach(const std::vector<PersistentRecord> &records, int field);
    void writeToOne(int field, const std::optional<PersistentRecord> &target);

    QString readText(int field) const;
    std::optional<QString> readOptionalText(int field) const;
    qint64 readInt(int field) const;
    std::optional<qint64> readOptionalInt(int field) const;
    bool readBool(int field) const;
    float readFloat(int field) const;
    QUuid readUuid(int field) const;
    std::optional<QUuid> readOptionalUuid(int field) const;
    Instant readDate(int field) const;
    std::optional<Instant> readOptionalDate(int field) const;
    std::optional<QByteArray> readOptionalBlob(int field) const;
    std::optional<QStringList> readOptionalTextList(int field) const;

    template <typename T>
    static Value optionalValue(const std::optional<T> &v) { return v ? Value(*v) : Value(); }

private:
    static std::pair<ModelContext *, std::vector<std::shared_ptr<RecordData>>> ownersInOneContext(const std::vector<PersistentRecord> &records,
                                                                                                 int field);

    std::shared_ptr<RecordData> m_data;
};

} // namespace quimo
