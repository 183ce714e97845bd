#pragma once

#include "MigrationPlan.h"

#include <QStringList>
#include <QUuid>

namespace quimo::QuimoMigrationPlan {

// SchemaV1 ... SchemaV8, in order.
const std::vector<SchemaPtr> &schemas();

// The seven stages, built once on first use and shared: v1ToV2 (custom: logs
// before the change; after it fills voiceQuote of every history entry that has
// none from the quote table by the first byte of its id), then v2ToV3, v3ToV4,
// v4ToV5, v5ToV6, v6ToV7, v7ToV8 (lightweight).
const std::vector<MigrationStage> &stages();

// schemas() and stages() as one plan, for ModelContainer::open.
const MigrationPlan &plan();

// The 15 quotes of the v1ToV2 backfill, and the one chosen for an identifier:
// index = first byte of the identifier (its most significant byte) mod 15.
const QStringList &quoteTable();
QString quoteFor(const QUuid &id);

} // namespace quimo::QuimoMigrationPlan
