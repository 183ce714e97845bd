#pragma once

#include "VaultManager.h"

#include <QCoro/QCoroTask>

#include <expected>

namespace quimo {

class DataStore;

namespace VaultManager {

// Empties the vault as a person asks for it: the records of every backup go
// first (except the only copy of a move that has not settled), then, under
// the vault's lock, their files and any entry no record names. A backup made
// meanwhile keeps both its file and its record. Answers the figures after
// the clearing. The store failing leaves everything as it was.
QCoro::Task<std::expected<Stats, QString>> clearVault(DataStore &store);

} // namespace VaultManager
} // namespace quimo
