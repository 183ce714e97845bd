#pragma once

#include <QString>

#include <expected>

namespace quimo {

class ModelContainer;

// The inbox card's "Move to Trash": the file goes through the access gate,
// a copy of it into the vault first, then into the Trash, and a history row
// records it, linked to the copy, so that the History screen can bring the
// file back. Blocking: on a worker.
namespace InboxTrash {

// The file's place in the Trash, or why nothing was trashed. A file that
// changed between its copy and the trash (another process replaced it) is
// left where it is; one whose record cannot be written is taken back out of
// the Trash.
std::expected<QString, QString> trash(const ModelContainer &container, const QString &path, int vaultRetentionDays);

} // namespace InboxTrash
} // namespace quimo
