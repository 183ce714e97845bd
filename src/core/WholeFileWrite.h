#pragma once

#include <QFileDevice>
#include <QString>

#include <expected>

namespace quimo {

// Why a whole-file write did not happen: the step that failed ("open",
// "write", "flush", "sync", "commit") and the system's message for it.
struct WholeFileWriteError {
    QString step;
    QString message;
};

// Replaces the file at `path` with `bytes` in one step: a temporary file
// beside it, made private (`permissions`) before any byte, takes every byte,
// is flushed and synced, and only then takes the file's name. Each of those
// steps is checked: a full disk that takes part of the bytes and refuses the
// rest leaves the old file as it was, and the temporary file goes.
std::expected<void, WholeFileWriteError> writeWholeFile(const QString &path, const QByteArray &bytes,
                                                        QFileDevice::Permissions permissions = QFileDevice::ReadOwner
                                                                                               | QFileDevice::WriteOwner);

} // namespace quimo
