#pragma once

#include "HistoryEnums.h"
#include "Instant.h"
#include "PersistentRecord.h"
#include "VaultRecord.h"

#include <QUuid>

#include <optional>

namespace quimo {
struct FileIdentity;
}

namespace quimo::SchemaV8 {

// The record of one operation on the user's files (move, rename, created
// folder, trash), and while `isPending` is true the journal entry of a
// multi-step operation (marker in `ruleType`, see JournalMarker).
//
// File identity fields: what is kept is the persistent identity of a file on
// Linux, never the per-boot st_dev:
//   identityDeviceId   the file system's id (statfs f_fsid) as unsigned decimal
//   identityFileId     the inode number as unsigned decimal
//   identityCreatedAt  the birth time (statx), absent where the file system keeps none
// Use HistoryIdentityText to write them from a core FileIdentity.
class HistoryEntry : public PersistentRecord
{
public:
    enum FieldIndex : int {
        kId, kFilename, kFileExtension, kFileSize, kSourcePath, kDestinationPath, kConfidence, kTrigger, kProjectId,
        kProjectName, kProjectColor, kRuleType, kTimestamp, kIsUndone, kUndoneAt, kHasOriginalPending, kVoiceQuote,
        kIsPending, kAction, kOriginalFilename, kCurrentFilePath, kIdentityBookmarkData, kIdentityDeviceId,
        kIdentityFileId, kIdentityFileSize, kIdentityCreatedAt, kIdentityModifiedAt, kIdentitySourceDomain,
        kIdentityStatusRaw, kIdentityLastResolvedAt, kVaultRecord
    };

    // The initialiser's values, one per stored property in declaration order.
    // Every value is stored unchanged except fileExtension (lower-cased).
    struct Init {
        QUuid id;
        QString filename;
        QString fileExtension;
        qint64 fileSize = 0;
        QString sourcePath;
        QString destinationPath;
        ConfidenceLevel confidence = ConfidenceLevel::high;
        RoutingTrigger trigger = RoutingTrigger::llm;
        std::optional<QUuid> projectId;
        std::optional<QString> projectName;
        std::optional<QString> projectColor;
        std::optional<QString> ruleType;
        Instant timestamp;
        bool isUndone = false;
        std::optional<Instant> undoneAt;
        bool hasOriginalPending = false;
        std::optional<QString> voiceQuote;
        bool isPending = false;
        std::optional<HistoryAction> action;
        std::optional<QString> originalFilename;
        std::optional<QString> currentFilePath;
        std::optional<QByteArray> identityBookmarkData;
        std::optional<QString> identityDeviceId;
        std::optional<QString> identityFileId;
        std::optional<qint64> identityFileSize;
        std::optional<Instant> identityCreatedAt;
        std::optional<Instant> identityModifiedAt;
        std::optional<QString> identitySourceDomain;
        std::optional<QString> identityStatusRaw;
        std::optional<Instant> identityLastResolvedAt;
        std::optional<VaultRecord> vaultRecord;
    };

    static QString entityName() { return QStringLiteral("HistoryEntry"); }
    static const std::vector<FieldSpec> &schemaMetadata();

    explicit HistoryEntry(const Init &values);
    explicit HistoryEntry(std::shared_ptr<RecordData> backingData) : PersistentRecord(std::move(backingData)) {}

    QUuid id() const { return readUuid(kId); }
    void setId(const QUuid &v) { write(kId, v); }
    QString filename() const { return readText(kFilename); }
    void setFilename(const QString &v) { write(kFilename, v); }
    QString fileExtension() const { return readText(kFileExtension); }
    void setFileExtension(const QString &v) { write(kFileExtension, v); }
    qint64 fileSize() const { return readInt(kFileSize); }
    void setFileSize(qint64 v) { write(kFileSize, v); }
    QString sourcePath() const { return readText(kSourcePath); }
    void setSourcePath(const QString &v) { write(kSourcePath, v); }
    QString destinationPath() const { return readText(kDestinationPath); }
    void setDestinationPath(const QString &v) { write(kDestinationPath, v); }
    // The two folders as the disk knows them (see currentFileOnDisk).
    QString sourceFolderOnDisk() const { return onDisk(sourcePath()); }
    QString destinationFolderOnDisk() const { return onDisk(destinationPath()); }
    ConfidenceLevel confidence() const;
    void setConfidence(ConfidenceLevel v) { write(kConfidence, rawValue(v)); }
    RoutingTrigger trigger() const;
    void setTrigger(RoutingTrigger v) { write(kTrigger, rawValue(v)); }
    std::optional<QUuid> projectId() const { return readOptionalUuid(kProjectId); }
    void setProjectId(const std::optional<QUuid> &v) { write(kProjectId, optionalValue(v)); }
    std::optional<QString> projectName() const { return readOptionalText(kProjectName); }
    void setProjectName(const std::optional<QString> &v) { write(kProjectName, optionalValue(v)); }
    std::optional<QString> projectColor() const { return readOptionalText(kProjectColor); }
    void setProjectColor(const std::optional<QString> &v) { write(kProjectColor, optionalValue(v)); }
    std::optional<QString> ruleType() const { return readOptionalText(kRuleType); }
    void setRuleType(const std::optional<QString> &v) { write(kRuleType, optionalValue(v)); }
    Instant timestamp() const { return readDate(kTimestamp); }
    void setTimestamp(Instant v) { write(kTimestamp, v); }
    bool isUndone() const { return readBool(kIsUndone); }
    void setIsUndone(bool v) { write(kIsUndone, v); }
    std::optional<Instant> undoneAt() const { return readOptionalDate(kUndoneAt); }
    void setUndoneAt(const std::optional<Instant> &v) { write(kUndoneAt, optionalValue(v)); }
    bool hasOriginalPending() const { return readBool(kHasOriginalPending); }
    void setHasOriginalPending(bool v) { write(kHasOriginalPending, v); }
    std::optional<QString> voiceQuote() const { return readOptionalText(kVoiceQuote); }
    void setVoiceQuote(const std::optional<QString> &v) { write(kVoiceQuote, optionalValue(v)); }
    bool isPending() const { return readBool(kIsPending); }
    void setIsPending(bool v) { write(kIsPending, v); }
    std::optional<HistoryAction> action() const;
    void setAction(const std::optional<HistoryAction> &v) { write(kAction, v ? Value(rawValue(*v)) : Value()); }
    std::optional<QString> originalFilename() const { return readOptionalText(kOriginalFilename); }
    void setOriginalFilename(const std::optional<QString> &v) { write(kOriginalFilename, optionalValue(v)); }
    std::optional<QString> currentFilePath() const { return readOptionalText(kCurrentFilePath); }
    void setCurrentFilePath(const std::optional<QString> &v) { write(kCurrentFilePath, optionalValue(v)); }
    // currentFilePath as the disk knows it: written abbreviated ("~/..."),
    // it is expanded here, once, for whatever opens or compares it.
    std::optional<QString> currentFileOnDisk() const;
    // A stored path of a row with its "~" expanded: the one place a row's
    // paths become the ones on disk.
    static QString onDisk(const QString &stored);
    std::optional<QByteArray> identityBookmarkData() const { return readOptionalBlob(kIdentityBookmarkData); }
    void setIdentityBookmarkData(const std::optional<QByteArray> &v) { write(kIdentityBookmarkData, optionalValue(v)); }
    std::optional<QString> identityDeviceId() const { return readOptionalText(kIdentityDeviceId); }
    void setIdentityDeviceId(const std::optional<QString> &v) { write(kIdentityDeviceId, optionalValue(v)); }
    std::optional<QString> identityFileId() const { return readOptionalText(kIdentityFileId); }
    void setIdentityFileId(const std::optional<QString> &v) { write(kIdentityFileId, optionalValue(v)); }
    std::optional<qint64> identityFileSize() const { return readOptionalInt(kIdentityFileSize); }
    void setIdentityFileSize(const std::optional<qint64> &v) { write(kIdentityFileSize, optionalValue(v)); }
    std::optional<Instant> identityCreatedAt() const { return readOptionalDate(kIdentityCreatedAt); }
    void setIdentityCreatedAt(const std::optional<Instant> &v) { write(kIdentityCreatedAt, optionalValue(v)); }
    std::optional<Instant> identityModifiedAt() const { return readOptionalDate(kIdentityModifiedAt); }
    void setIdentityModifiedAt(const std::optional<Instant> &v) { write(kIdentityModifiedAt, optionalValue(v)); }
    std::optional<QString> identitySourceDomain() const { return readOptionalText(kIdentitySourceDomain); }
    void setIdentitySourceDomain(const std::optional<QString> &v) { write(kIdentitySourceDomain, optionalValue(v)); }
    std::optional<QString> identityStatusRaw() const { return readOptionalText(kIdentityStatusRaw); }
    void setIdentityStatusRaw(const std::optional<QString> &v) { write(kIdentityStatusRaw, optionalValue(v)); }
    std::optional<Instant> identityLastResolvedAt() const { return readOptionalDate(kIdentityLastResolvedAt); }
    void setIdentityLastResolvedAt(const std::optional<Instant> &v) { write(kIdentityLastResolvedAt, optionalValue(v)); }
    std::optional<VaultRecord> vaultRecord() const;
    void setVaultRecord(const std::optional<VaultRecord> &record);

    // True when no vault record is linked and the row is not undone. Reads
    // the vaultRecord link from the row (so a row read by a context that is
    // gone still knows its backup), and isUndone only when none is linked.
    bool vaultExpired() const;
};

} // namespace quimo::SchemaV8

namespace quimo {
using HistoryEntry = SchemaV8::HistoryEntry;

// The texts that the identity fields of a history row hold for a file.
namespace HistoryIdentityText {
QString deviceId(const FileIdentity &identity); // file system id, unsigned decimal
QString fileId(const FileIdentity &identity);   // inode, unsigned decimal
std::optional<Instant> createdAt(const FileIdentity &identity);
std::optional<Instant> modifiedAt(const FileIdentity &identity);
} // namespace HistoryIdentityText
} // namespace quimo
