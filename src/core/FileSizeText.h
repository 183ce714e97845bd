#pragma once

#include <QString>

// A file's size as the screens show it, one way everywhere (the Stash, the
// preview window, the room left on a full disk): decimal units, as file
// managers show them.
namespace quimo::FileSizeText {

// "0 bytes", "1 byte", "999 bytes", "12 KB", "2.5 MB", "1 GB"; a size below
// zero reads as "0 bytes".
QString text(qint64 bytes);

} // namespace quimo::FileSizeText
