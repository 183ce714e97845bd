#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace quimo {

// A reference to one file or folder that finds it again after a rename in
// place: the item's path with its file system id, inode, birth time, size and
// modification time (the blob form of folder references). Resolving gives the
// stored path while the item there is still the same one, else the entry of
// the stored parent folder with the same inode (then the reference is stale).
// Symbolic links are never followed: a link is an item of its own.
namespace FileBookmark {

// `folder` limits a reference to folders: nothing else is referenced or found.
enum class Kind { anyItem, folder };

std::optional<QByteArray> make(const QString &path, Kind kind = Kind::anyItem);

struct Resolution {
    QString path;
    bool stale = false;
};
std::optional<Resolution> resolve(const QByteArray &data, Kind kind = Kind::anyItem);

} // namespace FileBookmark
} // namespace quimo
