#pragma once

#include "ObjectStoreError.h"
#include "Schema.h"

#include <expected>
#include <functional>
#include <vector>

namespace quimo {

class ModelContext;

// One step between neighbouring schema versions. A lightweight stage only
// changes the structure: it adds the record types and fields of `to` (a new
// required field takes its declared default in every existing row, a new
// optional field starts absent, a new list starts empty). A custom stage also
// runs `willMigrate` with a context on `from` before the structure changes and
// `didMigrate` with a context on `to` after it; an error of either fails the
// whole migration, which then leaves the file as it was.
struct MigrationStage {
    enum class Kind { lightweight, custom };
    using Step = std::function<std::expected<void, ObjectStoreError>(ModelContext &context)>;

    QString name;
    Kind kind = Kind::lightweight;
    SchemaPtr from;
    SchemaPtr to;
    Step willMigrate;
    Step didMigrate;
};

// The versions a store may be found at, oldest first, and the stages between
// neighbours, in order.
struct MigrationPlan {
    std::vector<SchemaPtr> schemas;
    std::vector<MigrationStage> stages;
};

} // namespace quimo
