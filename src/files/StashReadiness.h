#pragma once

#include "core/Async.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <expected>

struct stat;

namespace quimo {

// Five numbers of a file's status that show whether it is still being
// written. Read with lstat, so a symbolic link is described as itself.
struct StashReadiness {
    enum class Failure {
        unavailable,  // not permitted, gone, or not a regular file
        stillWriting, // did not settle in time, or changed after it was found ready
        cancelled,    // the wait was cancelled
    };

    quint64 device = 0; // st_dev: 64 bits on Linux
    quint64 inode = 0;
    qint64 size = 0;
    qint64 seconds = 0; // modification time
    qint64 nanos = 0;

    bool operator==(const StashReadiness &) const = default;

    // The five numbers of a status already read (lstat, or fstat of an open file).
    static StashReadiness of(const struct stat &status);

    // One sample: the path must be absolute, pass the access gate's deny
    // test, and name a regular file.
    static std::expected<StashReadiness, Failure> read(const QString &path);

    // Samples every `interval` until three samples in a row are identical and
    // returns the last; stillWriting once `timeout` has passed on `clock`. An
    // empty file that stays empty is complete like any other. Samples are
    // taken off the calling thread; the caller resumes on its own thread.
    static QCoro::Task<std::expected<StashReadiness, Failure>> wait(QString path, Clock::Duration interval, Clock::Duration timeout,
                                                                    CancellationToken token = {}, Clock *clock = nullptr);
};

} // namespace quimo
