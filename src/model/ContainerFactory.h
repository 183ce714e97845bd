#pragma once

#include "ModelContainer.h"

#include <QString>

#include <memory>
#include <optional>

namespace quimo::ContainerFactory {

// Opens the application's store once per process. Without a location it uses
// "quimo.store" in AppPaths::dataDir() (made when missing) after moving in, or
// setting aside, the store files that earlier releases left directly in
// $XDG_DATA_HOME ("default.store" and its "-wal"/"-shm" companions) — only
// when that file is one of our stores (see the .cpp). With a location, that
// file is used as given and nothing else is looked at.
//
// Three attempts, each logged: SchemaV8 with QuimoMigrationPlan; if that fails,
// SchemaV1 without a plan (which takes up an unmarked version-1 store and marks
// it); then SchemaV8 with the plan again. Returns nothing when the store cannot
// be opened; never throws.
// The application's store file, as makeContainer opens it without a
// location; nothing is made or moved (for read-only readers).
QString storePath();

std::shared_ptr<ModelContainer> makeContainer(const std::optional<QString> &location = std::nullopt);

} // namespace quimo::ContainerFactory
