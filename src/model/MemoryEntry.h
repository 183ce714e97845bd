/*
 * Gives typed access to a memory record whose values live in shared backing data. Each getter and
 * setter passes a field index to the helpers of PersistentRecord, converting where the stored form
 * differs from the C++ type. Code outside the schema namespace uses the alias at the end, which
 * ties it to the V8 class.
 */
#pragma once

#include "Instant.h"
#include "PersistentRecord.h"
#include "RawEnum.h"

#include <QUuid>

namespace quimo {

// The kind of a remembered statement.
enum class MemoryCategory { rule, preference, identity };

template <>
struct RawEnumTraits<MemoryCategory> {
    static constexpr const char *typeName = "MemoryCategory";
    static const QStringList &rawValues();
};

inline size_t qHash(MemoryCategory v, size_t seed = 0) { return rawValueHash(v, seed); }

} // namespace quimo

namespace quimo::SchemaV8 {

// A remembered statement handed to the hosted service. Fields: id, category,
// content, source, confidence (32-bit float), createdAt, lastUsedAt, useCount.
class MemoryEntry : public PersistentRecord
{
public:
    // These numbers are what the accessors and the constructor pass as field positions. A new
    // entry after kContent would move kSource from 3 to 4 and shift all those behind it.
    enum FieldIndex : int { kId, kCategory, kContent, kSource, kConfidence, kCreatedAt, kLastUsedAt, kUseCount };

    static QString entityName() { return QStringLiteral("MemoryEntry"); }
    static const std::vector<FieldSpec> &schemaMetadata();

    MemoryEntry(const QUuid &id, MemoryCategory category, const QString &content, const QString &source, float confidence,
                Instant createdAt, Instant lastUsedAt, qint64 useCount);
    // Wraps data that already exists and sets no field, as LiveQuery::recordAt() needs to give a
    // fetched row its type.
    explicit MemoryEntry(std::shared_ptr<RecordData> backingData) : PersistentRecord(std::move(backingData)) {}

    QUuid id() const { return readUuid(kId); }
    void setId(const QUuid &v) { write(kId, v); }
    MemoryCategory category() const;
    void setCategory(MemoryCategory v) { write(kCategory, rawValue(v)); }
    QString content() const { return readText(kContent); }
    void setContent(const QString &v) { write(kContent, v); }
    QString source() const { return readText(kSource); }
    void setSource(const QString &v) { write(kSource, v); }
    float confidence() const { return readFloat(kConfidence); }
    // Widened to double as in the constructor, so both ways of setting the field hand over the
    // same type.
    void setConfidence(float v) { write(kConfidence, double(v)); }
    Instant createdAt() const { return readDate(kCreatedAt); }
    void setCreatedAt(Instant v) { write(kCreatedAt, v); }
    Instant lastUsedAt() const { return readDate(kLastUsedAt); }
    void setLastUsedAt(Instant v) { write(kLastUsedAt, v); }
    qint64 useCount() const { return readInt(kUseCount); }
    void setUseCount(qint64 v) { write(kUseCount, v); }
};

} // namespace quimo::SchemaV8

namespace quimo {
using MemoryEntry = SchemaV8::MemoryEntry;
}
