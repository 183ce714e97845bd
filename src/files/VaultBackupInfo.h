#pragma once

#include <QString>

namespace quimo {

// One vault backup made during a sort.
struct VaultBackupInfo {
    QString sourcePath;
    QString vaultFilename;
    bool isLargeFile = false;
    qint64 fileSize = 0;
};

} // namespace quimo
