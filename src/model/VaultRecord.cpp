#include "VaultRecord.h"

#include "HistoryEntry.h"
#include "Schemas.h"

namespace quimo::SchemaV8 {

const std::vector<FieldSpec> &VaultRecord::schemaMetadata()
{
    return SchemaV8::schema()->entity(entityName())->fields;
}

VaultRecord::VaultRecord(const QUuid &id, const QString &originalPath, const QString &vaultFilename, qint64 fileSize, bool isLargeFile,
                         Instant createdAt, Instant expiresAt, const std::optional<HistoryEntry> &historyEntry)
    : PersistentRecord(makeData(SchemaV8::schema(), entityName()))
{
    initField(kId, id);
    initField(kOriginalPath, originalPath);
    initField(kVaultFilename, vaultFilename);
    initField(kFileSize, fileSize);
    initField(kIsLargeFile, isLargeFile);
    initField(kCreatedAt, createdAt);
    initField(kExpiresAt, expiresAt);
    if (historyEntry)
        setHistoryEntry(historyEntry);
}

std::optional<HistoryEntry> VaultRecord::historyEntry() const
{
    auto r = readToOne(kHistoryEntry);
    return r ? std::optional<HistoryEntry>(HistoryEntry(r->data())) : std::nullopt;
}

void VaultRecord::setHistoryEntry(const std::optional<HistoryEntry> &entry)
{
    writeToOne(kHistoryEntry, entry ? std::optional<PersistentRecord>(*entry) : std::nullopt);
}

} // namespace quimo::SchemaV8
