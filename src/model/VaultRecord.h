#pragma once

#include "Instant.h"
#include "PersistentRecord.h"

#include <QUuid>

namespace quimo::SchemaV8 {

class HistoryEntry;

// The record of one backup in the Vault. Fields: id, originalPath,
// vaultFilename, fileSize, isLargeFile, createdAt, expiresAt, historyEntry
// (optional; nullify; the pair is declared by HistoryEntry.vaultRecord, whose
// row holds the link).
class VaultRecord : public PersistentRecord
{
public:
    enum FieldIndex : int { kId, kOriginalPath, kVaultFilename, kFileSize, kIsLargeFile, kCreatedAt, kExpiresAt, kHistoryEntry };

    static QString entityName() { return QStringLiteral("VaultRecord"); }
    static const std::vector<FieldSpec> &schemaMetadata();

    // Validates nothing; historyEntry is written last, through its setter.
    VaultRecord(const QUuid &id, const QString &originalPath, const QString &vaultFilename, qint64 fileSize, bool isLargeFile,
                Instant createdAt, Instant expiresAt, const std::optional<HistoryEntry> &historyEntry);
    explicit VaultRecord(std::shared_ptr<RecordData> backingData) : PersistentRecord(std::move(backingData)) {}

    QUuid id() const { return readUuid(kId); }
    void setId(const QUuid &v) { write(kId, v); }
    QString originalPath() const { return readText(kOriginalPath); }
    void setOriginalPath(const QString &v) { write(kOriginalPath, v); }
    QString vaultFilename() const { return readText(kVaultFilename); }
    void setVaultFilename(const QString &v) { write(kVaultFilename, v); }
    qint64 fileSize() const { return readInt(kFileSize); }
    void setFileSize(qint64 v) { write(kFileSize, v); }
    bool isLargeFile() const { return readBool(kIsLargeFile); }
    void setIsLargeFile(bool v) { write(kIsLargeFile, v); }
    Instant createdAt() const { return readDate(kCreatedAt); }
    void setCreatedAt(Instant v) { write(kCreatedAt, v); }
    Instant expiresAt() const { return readDate(kExpiresAt); }
    void setExpiresAt(Instant v) { write(kExpiresAt, v); }
    std::optional<HistoryEntry> historyEntry() const;
    void setHistoryEntry(const std::optional<HistoryEntry> &entry);
};

} // namespace quimo::SchemaV8

namespace quimo {
using VaultRecord = SchemaV8::VaultRecord;
}
