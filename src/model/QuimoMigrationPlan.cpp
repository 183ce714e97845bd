/*
 * Describes how a store moves from schema V1 to V8, one version per stage. Only the first stage
 * runs code of its own: its hooks log the start, then give history entries without a quote one
 * derived from their id. The schema, stage, plan and quote lists are function-local statics, built
 * on first call, so plan() can rely on the other lists whatever the order of static
 * initialisation.
 */
#include "QuimoMigrationPlan.h"

#include "ModelContext.h"
#include "Schemas.h"
#include "core/Log.h"

namespace quimo::QuimoMigrationPlan {

namespace {

const QString kMigrationComponent = QStringLiteral("Migration V1→V2");

std::expected<void, ObjectStoreError> v1ToV2Before(ModelContext &)
{
    Log::info(kMigrationComponent, QStringLiteral("starting"));
    return {};
}

// Works by field name through the generic accessors, as older schema versions have no record
// classes. The first error ends the pass and is returned before save() is reached.
std::expected<void, ObjectStoreError> v1ToV2After(ModelContext &context)
{
    FetchDescriptor all;
    all.entityName = QStringLiteral("HistoryEntry");
    auto entries = context.fetch(all);
    if (!entries)
        return std::unexpected(entries.error());
    int backfilled = 0;
    for (auto &entry : *entries) {
        auto quote = entry.value(QStringLiteral("voiceQuote"));
        if (!quote)
            return std::unexpected(quote.error());
        // Anything but a text counts as no quote. Entries filled earlier are skipped here, so a
        // repeated pass leaves them unchanged.
        if (std::holds_alternative<QString>(*quote))
            continue; // a quote already there, the empty text included, stays
        auto id = entry.value(QStringLiteral("id"));
        if (!id)
            return std::unexpected(id.error());
        // An id that holds no UUID falls back to the null one, whose first byte is 0, and so gets
        // the first quote.
        const QUuid *uuid = std::get_if<QUuid>(&*id);
        if (auto r = entry.setValue(QStringLiteral("voiceQuote"), quoteFor(uuid ? *uuid : QUuid())); !r)
            return r;
        ++backfilled;
    }
    // One save covers the whole loop, and the count is logged only once it has succeeded.
    if (auto r = context.save(); !r)
        return r;
    Log::info(kMigrationComponent, QStringLiteral("backfilled voiceQuote on %1 historical entries").arg(backfilled));
    return {};
}

// A stage without hooks between neighbouring versions: from = 2 goes from version 2 to 3.
MigrationStage lightweight(const QString &name, int from)
{
    return MigrationStage{name, MigrationStage::Kind::lightweight, schemaVersion(from), schemaVersion(from + 1), {}, {}};
}

} // namespace

const std::vector<SchemaPtr> &schemas()
{
    static const std::vector<SchemaPtr> all{SchemaV1::schema(), SchemaV2::schema(), SchemaV3::schema(), SchemaV4::schema(),
                                            SchemaV5::schema(), SchemaV6::schema(), SchemaV7::schema(), SchemaV8::schema()};
    return all;
}

const std::vector<MigrationStage> &stages()
{
    static const std::vector<MigrationStage> all{
        MigrationStage{QStringLiteral("v1ToV2"), MigrationStage::Kind::custom, SchemaV1::schema(), SchemaV2::schema(), v1ToV2Before, v1ToV2After},
        lightweight(QStringLiteral("v2ToV3"), 2),
        lightweight(QStringLiteral("v3ToV4"), 3),
        lightweight(QStringLiteral("v4ToV5"), 4),
        lightweight(QStringLiteral("v5ToV6"), 5),
        lightweight(QStringLiteral("v6ToV7"), 6),
        lightweight(QStringLiteral("v7ToV8"), 7),
    };
    return all;
}

const MigrationPlan &plan()
{
    static const MigrationPlan p{schemas(), stages()};
    return p;
}

const QStringList &quoteTable()
{
    // Position matters: reordering or inserting entries changes the quote an id maps to.
    static const QStringList quotes{
        QStringLiteral("Filed. Another artifact in your ever-growing archive."),
        QStringLiteral("Moved. Past-you just saved future-you ten minutes."),
        QStringLiteral("Routed. Odds you open this again: low."),
        QStringLiteral("Sorted. The digital hoard expands without limit."),
        QStringLiteral("Done. Your graveyard of files grows."),
        QStringLiteral("Filed. Organized chaos, slightly less chaotic."),
        QStringLiteral("Moved. You'll forget this existed by Tuesday."),
        QStringLiteral("Sorted. The pile becomes slightly more dignified."),
        QStringLiteral("Routed. Another mystery file assigned a home."),
        QStringLiteral("Done. Quiet triumph in small categorization."),
        QStringLiteral("Filed. Your folders have opinions about you."),
        QStringLiteral("Moved. It mattered once. That counts for something."),
        QStringLiteral("Sorted. The shelf grows heavier by the week."),
        QStringLiteral("Done. This one found closure."),
        QStringLiteral("Filed. You won't need it. You'll keep it."),
    };
    return quotes;
}

QString quoteFor(const QUuid &id)
{
    // The cast keeps bytes from 0x80 up positive; where char is signed, they would give a negative
    // index. A first byte of 0x1F is 31, and 31 % 15 picks index 1. The divisor must not exceed
    // the table's length.
    const unsigned char first = static_cast<unsigned char>(id.toRfc4122().at(0));
    return quoteTable().at(first % 15);
}

} // namespace quimo::QuimoMigrationPlan
