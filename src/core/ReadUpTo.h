#pragma once

#include <QByteArray>

#include <algorithm>
#include <cerrno>

#include <unistd.h>

namespace quimo {

// The first `limit` bytes of an open file (fewer where it is shorter), read
// by position through the held descriptor, so the file's offset is left as
// it was and a file swapped in behind the path is never read.
inline QByteArray readUpTo(int fd, qint64 limit)
{
    QByteArray bytes;
    QByteArray chunk(int(std::clamp<qint64>(limit, 0, 1024 * 1024)), Qt::Uninitialized);
    qint64 offset = 0;
    while (offset < limit) {
        const ssize_t n = ::pread(fd, chunk.data(), size_t(std::min<qint64>(chunk.size(), limit - offset)), offset);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        bytes.append(chunk.constData(), n);
        offset += n;
    }
    return bytes;
}

} // namespace quimo
