/*
 * Builds the eight schema versions of the store from one set of record type functions. Functions
 * whose type changed take the version number and append fields at thresholds, so a version is the
 * first one plus each step up to it. build() gathers the types into a VersionedSchema, whose
 * constructor links the relationships, and schemaVersion() keeps all eight for the life of the
 * process. An edit to a shared field list changes each version that contains it, so a new field
 * belongs behind a new threshold.
 */
#include "Schemas.h"

#include "HistoryEnums.h"
#include "MemoryEntry.h"
#include "RuleType.h"

#include <array>

namespace quimo {

namespace {

// Owns its rules, and from version 7 its templates, through cascading to-many fields. These add no
// column to the Project table; the rows are found through the "project" key on the other side.
EntitySpec project(int v)
{
    EntitySpec e{QStringLiteral("Project"), {}};
    e.fields = {
        Field::id(),
        Field::text(QStringLiteral("name")),
        Field::text(QStringLiteral("color")),
        Field::text(QStringLiteral("rootPath")),
        Field::text(QStringLiteral("projectNotes")),
        Field::boolean(QStringLiteral("isActive")),
        Field::boolean(QStringLiteral("isTemplate")),
        Field::date(QStringLiteral("createdAt")),
        Field::date(QStringLiteral("updatedAt")),
        Field::toMany(QStringLiteral("rules"), QStringLiteral("FileRule"), DeleteRule::cascade, QStringLiteral("project")),
    };
    // The threshold must match the one in build(): before version 7 there is no Template type, and
    // this field would point to an unknown record type.
    if (v >= 7)
        e.fields.push_back(Field::toMany(QStringLiteral("templates"), QStringLiteral("Template"), DeleteRule::cascade, QStringLiteral("project")));
    return e;
}

// The same in each version. Its "project" names no inverse because Project.rules declares the
// pair; the key column is here, and deleting a project deletes its rules. The enum texts come from
// the current RuleType list, so a kind added there shows up in the older versions too.
EntitySpec fileRule()
{
    return EntitySpec{QStringLiteral("FileRule"),
                      {
                          Field::id(),
                          Field::enumeration(QStringLiteral("type"), RawEnumTraits<RuleType>::rawValues()),
                          Field::text(QStringLiteral("targetFolder")),
                          Field::textList(QStringLiteral("extensions"), true),
                          Field::text(QStringLiteral("keyword"), true),
                          Field::text(QStringLiteral("pattern"), true),
                          Field::textList(QStringLiteral("sourceDomains"), true),
                          Field::textList(QStringLiteral("namingExamples"), true),
                          Field::text(QStringLiteral("namingDescription"), true),
                          Field::date(QStringLiteral("startDate"), true),
                          Field::date(QStringLiteral("endDate"), true),
                          Field::int64(QStringLiteral("minSizeBytes"), true),
                          Field::int64(QStringLiteral("maxSizeBytes"), true),
                          Field::text(QStringLiteral("notes"), true),
                          Field::toOne(QStringLiteral("project"), QStringLiteral("Project"), false, DeleteRule::nullify),
                      }};
}

// Grows from 17 fields in version 1 to 31 in version 8. The project is kept as plain id, name and
// color values instead of a relationship, so deleting a project neither removes nor alters its
// history rows.
EntitySpec historyEntry(int v)
{
    EntitySpec e{QStringLiteral("HistoryEntry"), {}};
    e.fields = {
        Field::id(),
        Field::text(QStringLiteral("filename")),
        Field::text(QStringLiteral("fileExtension")),
        Field::int64(QStringLiteral("fileSize")),
        Field::text(QStringLiteral("sourcePath")),
        Field::text(QStringLiteral("destinationPath")),
        Field::enumeration(QStringLiteral("confidence"), RawEnumTraits<ConfidenceLevel>::rawValues()),
        Field::enumeration(QStringLiteral("trigger"), RawEnumTraits<RoutingTrigger>::rawValues()),
        Field::uuid(QStringLiteral("projectId"), true),
        Field::text(QStringLiteral("projectName"), true),
        Field::text(QStringLiteral("projectColor"), true),
        Field::text(QStringLiteral("ruleType"), true),
        Field::date(QStringLiteral("timestamp")),
        Field::boolean(QStringLiteral("isUndone")),
        Field::date(QStringLiteral("undoneAt"), true),
        Field::boolean(QStringLiteral("hasOriginalPending")),
    };
    if (v >= 2)
        e.fields.push_back(Field::text(QStringLiteral("voiceQuote"), true));
    // The only later field here that is required. Its default of false becomes DEFAULT 0, which
    // lets SQLite add the NOT NULL column to a table with rows and gives those rows a value.
    if (v >= 4)
        e.fields.push_back(Field::boolean(QStringLiteral("isPending"), false));
    // Both fields are optional, so rows written before version 5 can hold NULL in them.
    if (v >= 5) {
        e.fields.push_back(Field::enumeration(QStringLiteral("action"), RawEnumTraits<HistoryAction>::rawValues(), true));
        e.fields.push_back(Field::text(QStringLiteral("originalFilename"), true));
    }
    // All ten fields are optional, so a row from an older version needs no file identity to stay
    // valid.
    if (v >= 6) {
        e.fields.push_back(Field::text(QStringLiteral("currentFilePath"), true));
        e.fields.push_back(Field::blob(QStringLiteral("identityBookmarkData"), true));
        e.fields.push_back(Field::text(QStringLiteral("identityDeviceId"), true));
        e.fields.push_back(Field::text(QStringLiteral("identityFileId"), true));
        e.fields.push_back(Field::int64(QStringLiteral("identityFileSize"), true));
        e.fields.push_back(Field::date(QStringLiteral("identityCreatedAt"), true));
        e.fields.push_back(Field::date(QStringLiteral("identityModifiedAt"), true));
        e.fields.push_back(Field::text(QStringLiteral("identitySourceDomain"), true));
        e.fields.push_back(Field::text(QStringLiteral("identityStatusRaw"), true));
        e.fields.push_back(Field::date(QStringLiteral("identityLastResolvedAt"), true));
    }
    // Pushed after the version steps so that it closes the list in each version. In a table
    // extended by ALTER TABLE the added columns come after it instead, so the list order and the
    // table order can differ. Naming the inverse makes this side the owner of the one-to-one pair:
    // the key column is in HistoryEntry, and it becomes NULL when the vault record is deleted.
    e.fields.push_back(Field::toOne(QStringLiteral("vaultRecord"), QStringLiteral("VaultRecord"), true, DeleteRule::nullify, QStringLiteral("historyEntry")));
    return e;
}

// The same in each version. Its "historyEntry" names no inverse, so it gets no column; the link is
// read from HistoryEntry.vaultRecord. Adding an inverse here would give the pair two key columns
// that could disagree.
EntitySpec vaultRecord()
{
    return EntitySpec{QStringLiteral("VaultRecord"),
                      {
                          Field::id(),
                          Field::text(QStringLiteral("originalPath")),
                          Field::text(QStringLiteral("vaultFilename")),
                          Field::int64(QStringLiteral("fileSize")),
                          Field::boolean(QStringLiteral("isLargeFile")),
                          Field::date(QStringLiteral("createdAt")),
                          Field::date(QStringLiteral("expiresAt")),
                          Field::toOne(QStringLiteral("historyEntry"), QStringLiteral("HistoryEntry"), true, DeleteRule::nullify),
                      }};
}

// Has no relationships, so it yields one table and no extra index. The confidence here is a REAL
// number, unlike HistoryEntry.confidence, which is stored as one of a set of texts.
EntitySpec memoryEntry()
{
    return EntitySpec{QStringLiteral("MemoryEntry"),
                      {
                          Field::id(),
                          Field::enumeration(QStringLiteral("category"), RawEnumTraits<MemoryCategory>::rawValues()),
                          Field::text(QStringLiteral("content")),
                          Field::text(QStringLiteral("source")),
                          Field::float32(QStringLiteral("confidence")),
                          Field::date(QStringLiteral("createdAt")),
                          Field::date(QStringLiteral("lastUsedAt")),
                          Field::int64(QStringLiteral("useCount")),
                      }};
}

// Has 8 fields at first, 9 from version 3 and 12 from version 8. Additions go at the end, where
// ALTER TABLE puts them too, so list order and table order agree when the steps run in order.
EntitySpec stashEntry(int v)
{
    EntitySpec e{QStringLiteral("StashEntry"),
                 {
                     Field::id(),
                     Field::text(QStringLiteral("filename")),
                     Field::text(QStringLiteral("fileExtension")),
                     Field::int64(QStringLiteral("fileSize")),
                     Field::text(QStringLiteral("originalPath")),
                     Field::text(QStringLiteral("stashPath")),
                     Field::date(QStringLiteral("stashedAt")),
                     Field::date(QStringLiteral("expiresAt")),
                 }};
    if (v >= 3)
        e.fields.push_back(Field::text(QStringLiteral("sourceDomain"), true));
    // Optional because entries stashed before version 8 have no recorded identity; their columns
    // read NULL.
    if (v >= 8) {
        // Who the stashed file was when it arrived, so that expiry never acts
        // on another file later put under the same name.
        e.fields.push_back(Field::text(QStringLiteral("identityDeviceId"), true));
        e.fields.push_back(Field::text(QStringLiteral("identityFileId"), true));
        e.fields.push_back(Field::date(QStringLiteral("identityCreatedAt"), true));
    }
    return e;
}

// Used only from version 7. Its "project" column pairs with Project.templates, whose cascade rule
// removes the templates together with their project.
EntitySpec templateRecord()
{
    return EntitySpec{QStringLiteral("Template"),
                      {
                          Field::id(),
                          Field::text(QStringLiteral("name")),
                          Field::text(QStringLiteral("instantiationSummary")),
                          Field::text(QStringLiteral("templateKindRaw")),
                          Field::text(QStringLiteral("structureJson")),
                          Field::date(QStringLiteral("createdAt")),
                          Field::date(QStringLiteral("updatedAt")),
                          Field::toOne(QStringLiteral("project"), QStringLiteral("Project"), false, DeleteRule::nullify),
                      }};
}

// Expects v from 1 to 8 and does not check it. Relationships are resolved by name once the list is
// complete, so a type may point to one placed after it, as HistoryEntry does to VaultRecord.
SchemaPtr build(int v)
{
    std::vector<EntitySpec> models{project(v), fileRule(), historyEntry(v), vaultRecord(), memoryEntry(), stashEntry(v)};
    // Appended last, so the positions of the first six types are the same in all versions.
    if (v >= 7)
        models.push_back(templateRecord());
    // The version number becomes the major part: 4 gives 4.0.0. The schema is shared as const, so
    // holders of the pointer cannot change it.
    return std::make_shared<const VersionedSchema>(SchemaVersion{v, 0, 0}, std::move(models));
}

} // namespace

// The first call builds all eight versions, whichever is asked for, and C++ makes that
// initialization thread-safe. Later calls return the same objects, so two requests for one version
// give equal pointers.
SchemaPtr schemaVersion(int n)
{
    static const std::array<SchemaPtr, 8> all{build(1), build(2), build(3), build(4), build(5), build(6), build(7), build(8)};
    // Checked before the subtraction below: 8 maps to index 7, while 0 would wrap to a huge index.
    // Callers must handle the null result.
    if (n < 1 || n > 8)
        return nullptr;
    return all[size_t(n - 1)];
}

namespace SchemaV1 { SchemaPtr schema() { return schemaVersion(1); } }
namespace SchemaV2 { SchemaPtr schema() { return schemaVersion(2); } }
namespace SchemaV3 { SchemaPtr schema() { return schemaVersion(3); } }
namespace SchemaV4 { SchemaPtr schema() { return schemaVersion(4); } }
namespace SchemaV5 { SchemaPtr schema() { return schemaVersion(5); } }
namespace SchemaV6 { SchemaPtr schema() { return schemaVersion(6); } }
namespace SchemaV7 { SchemaPtr schema() { return schemaVersion(7); } }
namespace SchemaV8 { SchemaPtr schema() { return schemaVersion(8); } }

} // namespace quimo
