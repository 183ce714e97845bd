/*
 * Measures an open file and then copies exactly what was measured into another descriptor. read()
 * takes the data length and the names and value lengths of the user attributes; copy() holds the
 * source to those figures and fails when a piece can no longer be read as measured. Both work on
 * descriptors alone, so a rename in between does not matter.
 */
#include "DragCopyFootprint.h"

#include <QList>

#include <cerrno>
#include <limits>

#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace quimo {

namespace {

bool noAttributeSupport(int error)
{
    return error == ENOTSUP || error == EOPNOTSUPP;
}

bool isUserAttribute(const QByteArray &name)
{
    return name.startsWith("user.");
}

} // namespace

std::expected<DragCopyFootprint, DragCopyError> DragCopyFootprint::read(int descriptor)
{
    struct stat st {};
    if (::fstat(descriptor, &st) != 0 || st.st_size < 0)
        return std::unexpected(DragCopyError::fileUnavailable());
    DragCopyFootprint footprint;
    footprint.size = st.st_size;
    footprint.total = st.st_size;

    // A call with size zero only asks for the length, which is held against the limit before any
    // memory is taken for the list.
    const ssize_t listLength = ::flistxattr(descriptor, nullptr, 0);
    if (listLength < 0) {
        if (noAttributeSupport(errno))
            return footprint;
        return std::unexpected(DragCopyError::fileUnavailable());
    }
    if (listLength > kNameListLimit)
        return std::unexpected(DragCopyError::fileUnavailable());
    QByteArray list(qsizetype(std::max<ssize_t>(listLength, 1)), '\0');
    const ssize_t read = ::flistxattr(descriptor, list.data(), size_t(listLength));
    // A list that grew fails to fit and one that shrank comes back shorter; either way the names
    // changed between the two calls.
    if (read != listLength)
        return std::unexpected(DragCopyError::stillChanging());

    // Each name ends in a zero byte, so "user.a", "security.b" splits into those two and an empty
    // last piece; only "user.a" is kept.
    for (const QByteArray &name : list.left(listLength).split('\0')) {
        if (name.isEmpty() || !isUserAttribute(name))
            continue;
        const ssize_t length = ::fgetxattr(descriptor, name.constData(), nullptr, 0);
        // Subtracting from the maximum tests for overflow without causing it.
        if (length < 0 || footprint.total > std::numeric_limits<qint64>::max() - length)
            return std::unexpected(DragCopyError::fileUnavailable());
        footprint.attributes[name] = length;
        footprint.total += length;
    }
    return footprint;
}

std::expected<void, DragCopyError> DragCopyFootprint::copy(int from, int to, const CancellationToken &token, bool dataCopied) const
{
    if (!dataCopied) {
        QByteArray buffer(kCopyBuffer, Qt::Uninitialized);
        // A size of 2,621,440 takes three rounds: two of 1,048,576 bytes and one of 524,288. Bytes
        // added past the measured size are not copied.
        for (qint64 offset = 0; offset < size;) {
            if (token.isCancelled())
                return std::unexpected(DragCopyError::cancelled());
            const ssize_t got = ::pread(from, buffer.data(), size_t(std::min<qint64>(kCopyBuffer, size - offset)), offset);
            // Zero means the file ended before its measured size; a read error is answered the
            // same way.
            if (got <= 0)
                return std::unexpected(DragCopyError::stillChanging());
            // A write may take only part of the piece, so the rest is written from where it
            // stopped.
            for (ssize_t written = 0; written < got;) {
                const ssize_t put = ::pwrite(to, buffer.constData() + written, size_t(got - written), offset + written);
                if (put <= 0)
                    return std::unexpected(DragCopyError::noSpace());
                written += put;
            }
            offset += got;
        }
    }

    for (const auto &[name, length] : attributes) {
        if (token.isCancelled())
            return std::unexpected(DragCopyError::cancelled());
        if (length > kValueLimit)
            return std::unexpected(DragCopyError::fileUnavailable());
        QByteArray value(qsizetype(std::max<qint64>(length, 1)), '\0');
        // For an empty value this call only asks for the length, so a value that has since grown
        // is still noticed.
        if (::fgetxattr(from, name.constData(), value.data(), size_t(length)) != length)
            return std::unexpected(DragCopyError::stillChanging());
        if (::fsetxattr(to, name.constData(), value.constData(), size_t(length), 0) != 0)
            return std::unexpected(DragCopyError::noSpace());
    }
    return {};
}

} // namespace quimo
