#pragma once

#include "QuimoResponse.h"

#include <QString>
#include <QUuid>

#include <optional>

namespace quimo {

// The role a file plays in a hotkey answer.
enum class ReferencedFileKind { found, moved, renamed };

// One file a hotkey answer names, as its row draws it. Items are the same
// item exactly when their ids are equal.
struct ReferencedFileItem {
    QUuid id;
    ReferencedFileKind kind = ReferencedFileKind::found;
    QString displayName;
    std::optional<QString> oldDisplayName;
    QString pathText; // short location line; empty shows none
    std::optional<MovedFile> moved;
    std::optional<RenamedFile> renamed;
    std::optional<ListedFile> listed;

    bool operator==(const ReferencedFileItem &other) const { return id == other.id; }
    // A moved file whose move was recorded can be put back.
    bool undoable() const { return kind == ReferencedFileKind::moved && moved && moved->historyEntryId; }
};

} // namespace quimo
