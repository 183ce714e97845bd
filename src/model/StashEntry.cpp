/*
 * Builds the record of one stashed file from given values, with its field layout looked up by
 * entity name in the version 8 schema.
 */
#include "StashEntry.h"

#include "Schemas.h"
#include "core/AppPaths.h"

namespace quimo::SchemaV8 {

const std::vector<FieldSpec> &StashEntry::schemaMetadata()
{
    return SchemaV8::schema()->entity(entityName())->fields;
}

StashEntry::StashEntry(const QUuid &id, const QString &filename, const QString &fileExtension, qint64 fileSize,
                       const QString &originalPath, const QString &stashPath, Instant stashedAt, Instant expiresAt,
                       const std::optional<QString> &sourceDomain)
    : PersistentRecord(makeData(SchemaV8::schema(), entityName()))
{
    initField(kId, id);
    initField(kFilename, filename);
    // Case is folded only here: "PDF" is stored as "pdf", while setFileExtension keeps its text as
    // given.
    initField(kFileExtension, fileExtension.toLower());
    initField(kFileSize, fileSize);
    initField(kOriginalPath, originalPath);
    initField(kStashPath, stashPath);
    initField(kStashedAt, stashedAt);
    initField(kExpiresAt, expiresAt);
    // The three identity fields are not written here.
    setSourceDomain(sourceDomain);
}

QString StashEntry::stashPathOnDisk() const
{
    return AppPaths::expandTilde(stashPath());
}

} // namespace quimo::SchemaV8
