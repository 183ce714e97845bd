#pragma once

#include "core/FileOps.h"

#include <QString>

namespace quimo {

// A refusal of the access gate or a failure of the file system underneath it.
// Refusals carry no message (callers word what the user sees); their codes are
// those the rest of the application already knows: 257 for a refused move or
// trash, 513 for a refused folder creation.
struct FileAccessError {
    enum class Kind { ReadNoPermission, WriteNoPermission, FileSystem };

    Kind kind = Kind::FileSystem;
    int code = 0;     // 257, 513, or the errno of the failing call
    QString message;  // empty for refusals
    // A move across file systems put its copy in place but kept part of the
    // original (FileOpError::sourceKept): both exist, nothing is lost.
    bool sourceKept = false;

    static constexpr int kReadNoPermission = 257;
    static constexpr int kWriteNoPermission = 513;

    static FileAccessError readNoPermission() { return {Kind::ReadNoPermission, kReadNoPermission, {}}; }
    static FileAccessError writeNoPermission() { return {Kind::WriteNoPermission, kWriteNoPermission, {}}; }
    static FileAccessError fromFileOp(const FileOpError &e) { return {Kind::FileSystem, e.code, e.message, e.sourceKept}; }

    bool isRefusal() const { return kind != Kind::FileSystem; }
    bool operator==(const FileAccessError &) const = default;
};

} // namespace quimo
