/*
 * Builds a memory record on the V8 schema and maps its category to and from text. A new record
 * first gets its backing data from the schema, then a value for each of its eight fields.
 */
#include "MemoryEntry.h"

#include "Schemas.h"

namespace quimo {

const QStringList &RawEnumTraits<MemoryCategory>::rawValues()
{
    static const QStringList raws{QStringLiteral("rule"), QStringLiteral("preference"), QStringLiteral("identity")};
    return raws;
}

} // namespace quimo

namespace quimo::SchemaV8 {

const std::vector<FieldSpec> &MemoryEntry::schemaMetadata()
{
    return SchemaV8::schema()->entity(entityName())->fields;
}

MemoryEntry::MemoryEntry(const QUuid &id, MemoryCategory category, const QString &content, const QString &source, float confidence,
                         Instant createdAt, Instant lastUsedAt, qint64 useCount)
    : PersistentRecord(makeData(SchemaV8::schema(), entityName()))
{
    initField(kId, id);
    // Stored as text, which category() turns back into the enum.
    initField(kCategory, rawValue(category));
    initField(kContent, content);
    initField(kSource, source);
    initField(kConfidence, double(confidence));
    initField(kCreatedAt, createdAt);
    initField(kLastUsedAt, lastUsedAt);
    initField(kUseCount, useCount);
}

MemoryCategory MemoryEntry::category() const
{
    // A stored text that matches no category reads as rule instead of failing.
    return fromRawValue<MemoryCategory>(readText(kCategory)).value_or(MemoryCategory::rule);
}

} // namespace quimo::SchemaV8
