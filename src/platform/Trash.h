#pragma once

#include "core/FileOps.h"

#include <QByteArray>
#include <QString>

#include <expected>
#include <optional>

namespace quimo {

// One item of a freedesktop.org trash: `<trash>/files/<slot>`, with its record
// `<trash>/info/<slot>.trashinfo`. Both folders are held open from the moment
// the item is looked at, so every step after works on the same folders
// whatever their names point at by then.
class TrashItem
{
public:
    // Holds the trash of `trashedPath`; nothing when the path is not an entry
    // of a trash's "files" folder, or a folder on the way is a link or cannot
    // be opened.
    static std::optional<TrashItem> hold(const QString &trashedPath);

    // The item as it is now, no link followed; ENOENT when it is gone.
    std::expected<FileIdentity, FileOpError> identity() const;
    // The item opened for reading, when it is a regular file.
    std::expected<FileOps::Descriptor, FileOpError> openFile() const;

    // Puts the item back out of the trash as `name` in the open folder `dir`:
    // a rename that replaces nothing and never copies (EXDEV across mounts),
    // then its record goes. Only the entry that is `expected` (same file
    // system and inode) leaves: one that turns out to be another once moved
    // is put back into its slot and EBUSY returned.
    std::expected<void, FileOpError> takeBack(const FileIdentity &expected, int dir, const QByteArray &name);

    // Removes the record of an item no longer in the trash, when it says the
    // item came from `originalPath`. A record of another item stays.
    void forgetGoneItem(const QString &originalPath);

private:
    TrashItem(FileOps::Descriptor files, FileOps::Descriptor info, QByteArray slot);
    void removeRecord();

    FileOps::Descriptor m_files;
    FileOps::Descriptor m_info; // invalid when the trash has no info folder
    QByteArray m_slot;
};

} // namespace quimo
