/*
 * Builds history rows from Init, converts stored text back to enums and paths, and turns a
 * FileIdentity into the values of the identity fields. Reads go to the backing record each time,
 * so nothing is cached here. The enum accessors tolerate unknown text, and the path accessors
 * share onDisk for expansion.
 */
#include "HistoryEntry.h"

#include "Schemas.h"
#include "core/AppPaths.h"
#include "core/FileOps.h"

namespace quimo::SchemaV8 {

const std::vector<FieldSpec> &HistoryEntry::schemaMetadata()
{
    return SchemaV8::schema()->entity(entityName())->fields;
}

HistoryEntry::HistoryEntry(const Init &v) : PersistentRecord(makeData(SchemaV8::schema(), entityName()))
{
    initField(kId, v.id);
    initField(kFilename, v.filename);
    // Only construction lower-cases ("PDF" becomes "pdf"); setFileExtension writes its argument as
    // given.
    initField(kFileExtension, v.fileExtension.toLower());
    initField(kFileSize, v.fileSize);
    initField(kSourcePath, v.sourcePath);
    initField(kDestinationPath, v.destinationPath);
    initField(kConfidence, rawValue(v.confidence));
    initField(kTrigger, rawValue(v.trigger));
    initField(kProjectId, optionalValue(v.projectId));
    initField(kProjectName, optionalValue(v.projectName));
    initField(kProjectColor, optionalValue(v.projectColor));
    initField(kRuleType, optionalValue(v.ruleType));
    initField(kTimestamp, v.timestamp);
    initField(kIsUndone, v.isUndone);
    initField(kUndoneAt, optionalValue(v.undoneAt));
    initField(kHasOriginalPending, v.hasOriginalPending);
    initField(kVoiceQuote, optionalValue(v.voiceQuote));
    initField(kIsPending, v.isPending);
    // An absent action is stored as an empty Value, which action() reads back as nullopt.
    initField(kAction, v.action ? Value(rawValue(*v.action)) : Value());
    initField(kOriginalFilename, optionalValue(v.originalFilename));
    initField(kCurrentFilePath, optionalValue(v.currentFilePath));
    initField(kIdentityBookmarkData, optionalValue(v.identityBookmarkData));
    initField(kIdentityDeviceId, optionalValue(v.identityDeviceId));
    initField(kIdentityFileId, optionalValue(v.identityFileId));
    initField(kIdentityFileSize, optionalValue(v.identityFileSize));
    initField(kIdentityCreatedAt, optionalValue(v.identityCreatedAt));
    initField(kIdentityModifiedAt, optionalValue(v.identityModifiedAt));
    initField(kIdentitySourceDomain, optionalValue(v.identitySourceDomain));
    initField(kIdentityStatusRaw, optionalValue(v.identityStatusRaw));
    initField(kIdentityLastResolvedAt, optionalValue(v.identityLastResolvedAt));
    // The link is written last, and only when a record was given.
    if (v.vaultRecord)
        writeToOne(kVaultRecord, *v.vaultRecord);
}

ConfidenceLevel HistoryEntry::confidence() const
{
    // Unknown stored text reads as high, the same default that Init uses.
    return fromRawValue<ConfidenceLevel>(readText(kConfidence)).value_or(ConfidenceLevel::high);
}

RoutingTrigger HistoryEntry::trigger() const
{
    // Unknown text falls back to llm, again matching Init.
    return fromRawValue<RoutingTrigger>(readText(kTrigger)).value_or(RoutingTrigger::llm);
}

QString HistoryEntry::onDisk(const QString &stored)
{
    return AppPaths::expandTilde(stored);
}

std::optional<QString> HistoryEntry::currentFileOnDisk() const
{
    const auto stored = currentFilePath();
    // No stored path stays nullopt and is not passed on for expansion.
    return stored ? std::optional(onDisk(*stored)) : std::nullopt;
}

std::optional<HistoryAction> HistoryEntry::action() const
{
    const auto raw = readOptionalText(kAction);
    // nullopt has two causes here: no action was stored, or its text matches no HistoryAction.
    // Unlike confidence and trigger, there is no default.
    return raw ? fromRawValue<HistoryAction>(*raw) : std::nullopt;
}

std::optional<VaultRecord> HistoryEntry::vaultRecord() const
{
    auto r = readToOne(kVaultRecord);
    return r ? std::optional<VaultRecord>(VaultRecord(r->data())) : std::nullopt;
}

void HistoryEntry::setVaultRecord(const std::optional<VaultRecord> &record)
{
    // Passing nullopt unlinks the record, after which vaultExpired depends on isUndone alone.
    writeToOne(kVaultRecord, record ? std::optional<PersistentRecord>(*record) : std::nullopt);
}

bool HistoryEntry::vaultExpired() const
{
    // A link settles the answer even for an undone row. Without one, a row that is not undone
    // gives true and an undone row gives false.
    if (holdsLink(kVaultRecord))
        return false;
    return !isUndone();
}

} // namespace quimo::SchemaV8

namespace quimo::HistoryIdentityText {

QString deviceId(const FileIdentity &identity)
{
    // Kept as text, so 42 becomes "42" and comparisons with the stored field are comparisons of
    // strings.
    return QString::number(identity.filesystemId);
}

QString fileId(const FileIdentity &identity)
{
    return QString::number(identity.inode);
}

std::optional<Instant> createdAt(const FileIdentity &identity)
{
    // A missing birth time stays absent and is not turned into time zero.
    if (!identity.birthTimeNs)
        return std::nullopt;
    return Instant{*identity.birthTimeNs};
}

std::optional<Instant> modifiedAt(const FileIdentity &identity)
{
    // Always holds a value; the optional matches the type that the identity field's setter takes.
    return Instant{identity.modificationTimeNs};
}

} // namespace quimo::HistoryIdentityText
