#pragma once

#include "Instant.h"
#include "PersistentRecord.h"

#include <QUuid>

namespace quimo::SchemaV7 {

// One file parked in the Stash. Fields: id, filename, fileExtension,
// fileSize, originalPath, stashPath, stashedAt, expiresAt, sourceDomain
// (optional, from version 3). No relationships.
class StashEntry : public PersistentRecord
{
public:
    enum FieldIndex : int { kId, kFilename, kFileExtension, kFileSize, kOriginalPath, kStashPath, kStashedAt, kExpiresAt, kSourceDomain };

    static QString entityName() { return QStringLiteral("StashEntry"); }
    static const std::vector<FieldSpec> &schemaMetadata();

    // Stores `fileExtension` in lower case and validates nothing; sourceDomain
    // is written last, through its observed setter.
    StashEntry(const QUuid &id, const QString &filename, const QString &fileExtension, qint64 fileSize, const QString &originalPath,
               const QString &stashPath, Instant stashedAt, Instant expiresAt, const std::optional<QString> &sourceDomain);
    explicit StashEntry(std::shared_ptr<RecordData> backingData) : PersistentRecord(std::move(backingData)) {}

    QUuid id() const { return readUuid(kId); }
    void setId(const QUuid &v) { write(kId, v); }
    QString filename() const { return readText(kFilename); }
    void setFilename(const QString &v) { write(kFilename, v); }
    QString fileExtension() const { return readText(kFileExtension); }
    void setFileExtension(const QString &v) { write(kFileExtension, v); }
    qint64 fileSize() const { return readInt(kFileSize); }
    void setFileSize(qint64 v) { write(kFileSize, v); }
    QString originalPath() const { return readText(kOriginalPath); }
    void setOriginalPath(const QString &v) { write(kOriginalPath, v); }
    QString stashPath() const { return readText(kStashPath); }
    void setStashPath(const QString &v) { write(kStashPath, v); }
    Instant stashedAt() const { return readDate(kStashedAt); }
    void setStashedAt(Instant v) { write(kStashedAt, v); }
    Instant expiresAt() const { return readDate(kExpiresAt); }
    void setExpiresAt(Instant v) { write(kExpiresAt, v); }
    std::optional<QString> sourceDomain() const { return readOptionalText(kSourceDomain); }
    void setSourceDomain(const std::optional<QString> &v) { write(kSourceDomain, optionalValue(v)); }
};

} // namespace quimo::SchemaV7

namespace quimo {
using StashEntry = SchemaV7::StashEntry;
}
