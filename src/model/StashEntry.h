#pragma once

#include "Instant.h"
#include "PersistentRecord.h"

#include <QUuid>

namespace quimo::SchemaV8 {

// One file parked in the Stash. Fields: id, filename, fileExtension,
// fileSize, originalPath, stashPath, stashedAt, expiresAt, sourceDomain
// (optional, from version 3), and from version 8 the file's identity when it
// was stashed: identityDeviceId (the file system's id, unsigned decimal),
// identityFileId (the inode, decimal) and identityCreatedAt (the birth time,
// absent where the file system keeps none). Records from before version 8
// carry no identity. No relationships.
class StashEntry : public PersistentRecord
{
public:
    enum FieldIndex : int { kId, kFilename, kFileExtension, kFileSize, kOriginalPath, kStashPath, kStashedAt, kExpiresAt, kSourceDomain,
                     kIdentityDeviceId, kIdentityFileId, kIdentityCreatedAt };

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
    // stashPath as the disk knows it: the one expansion of its "~".
    QString stashPathOnDisk() const;
    void setStashPath(const QString &v) { write(kStashPath, v); }
    Instant stashedAt() const { return readDate(kStashedAt); }
    void setStashedAt(Instant v) { write(kStashedAt, v); }
    Instant expiresAt() const { return readDate(kExpiresAt); }
    void setExpiresAt(Instant v) { write(kExpiresAt, v); }
    std::optional<QString> sourceDomain() const { return readOptionalText(kSourceDomain); }
    void setSourceDomain(const std::optional<QString> &v) { write(kSourceDomain, optionalValue(v)); }
    std::optional<QString> identityDeviceId() const { return readOptionalText(kIdentityDeviceId); }
    void setIdentityDeviceId(const std::optional<QString> &v) { write(kIdentityDeviceId, optionalValue(v)); }
    std::optional<QString> identityFileId() const { return readOptionalText(kIdentityFileId); }
    void setIdentityFileId(const std::optional<QString> &v) { write(kIdentityFileId, optionalValue(v)); }
    std::optional<Instant> identityCreatedAt() const { return readOptionalDate(kIdentityCreatedAt); }
    void setIdentityCreatedAt(const std::optional<Instant> &v) { write(kIdentityCreatedAt, optionalValue(v)); }
};

} // namespace quimo::SchemaV8

namespace quimo {
using StashEntry = SchemaV8::StashEntry;
}
