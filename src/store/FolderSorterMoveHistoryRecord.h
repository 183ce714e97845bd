#pragma once

#include <QString>
#include <QUuid>

#include <optional>

namespace quimo {

// One executed move of a folder-sorting run, to be recorded in history with a
// vault record.
struct FolderSorterMoveHistoryRecord {
    QString sourceFilePath;      // full path before the move
    QString destinationFilePath; // full path after the move, file name included
    qint64 fileSize = 0;
    QString vaultFilename;       // the backup's name in the vault folder
    bool isLargeFile = false;    // no copy was made: the file was too large
    std::optional<QUuid> projectId;
    std::optional<QString> projectName;
    std::optional<QString> projectColor;
};

} // namespace quimo
