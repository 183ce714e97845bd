#pragma once

#include "core/Json.h"

#include <QString>

#include <optional>
#include <vector>

namespace quimo {

class UserDefaults;

// A place excluded from whole-computer access. Kept here, below the file-access
// gate, because the settings object stores the list that the gate interprets.
// Stored as a JSON array of {"path", "volumeID"?, "relativePath"?} objects in a
// data value under "quimo.fileAccess.exclusions".
struct FileAccessExclusion {
    QString path;
    std::optional<QString> volumeID;
    std::optional<QString> relativePath;

    bool operator==(const FileAccessExclusion &) const = default;

    static inline const QString kDefaultsKey = QStringLiteral("quimo.fileAccess.exclusions");

    json toJson() const;
    static std::optional<FileAccessExclusion> fromJson(const json &object);

    // The JSON bytes of a list; nullopt when it cannot be encoded.
    static std::optional<QByteArray> encodeList(const std::vector<FileAccessExclusion> &list);
    // Nullopt when the bytes are not a JSON array of well-formed exclusions.
    static std::optional<std::vector<FileAccessExclusion>> decodeList(const QByteArray &bytes);

    // The stored list; empty when absent or undecodable.
    static std::vector<FileAccessExclusion> load(const UserDefaults &defaults);
};

} // namespace quimo
