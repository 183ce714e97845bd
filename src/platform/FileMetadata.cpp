/*
 * Reads extended attributes by path, by descriptor or by folder entry, and turns the download
 * addresses among them into a list and a domain. The three readers differ only in the system call
 * they hand to one shared measure-then-read loop. Both address lookups try the attributes first
 * and ask the browsers' history only when these give no text.
 */
#include "FileMetadata.h"

#include "DownloadHistory.h"

#include <QFile>
#include <QUrl>

#include <functional>

#include <sys/xattr.h>

namespace quimo::FileMetadata {

namespace {

// One attribute through `get` (a path's or a descriptor's reading).
template<typename Get>
std::optional<QByteArray> attributeThrough(const Get &get)
{
    // Download addresses are short; a value that grows between the two calls is read again.
    for (int attempt = 0; attempt < 3; ++attempt) {
        const ssize_t size = get(nullptr, 0);
        // Zero is an empty value and a negative size an absent or unreadable one; callers get
        // nothing for both.
        if (size <= 0)
            return std::nullopt;
        QByteArray value(size, Qt::Uninitialized);
        const ssize_t got = get(value.data(), size_t(value.size()));
        if (got < 0) {
            if (errno == ERANGE)
                continue;
            return std::nullopt;
        }
        // The value may have shrunk since it was measured, so the unfilled end of the
        // uninitialized buffer is cut off: measured 40, got 25, 25 bytes stay.
        value.truncate(got);
        // Some writers store a terminating NUL with the text.
        while (value.endsWith('\0'))
            value.chop(1);
        if (value.isEmpty())
            return std::nullopt;
        return value;
    }
    return std::nullopt;
}

QStringList addressesIn(const std::function<std::optional<QByteArray>(const char *)> &attributeNamed, const QString &path)
{
    QStringList out;
    for (const char *name : {kOriginUrlAttribute, kReferrerUrlAttribute}) {
        if (const auto value = attributeNamed(name)) {
            const QString text = QString::fromUtf8(*value).trimmed();
            if (!text.isEmpty())
                out.append(text);
        }
    }
    // The history lookup can block for its budget, 250 ms by default, so it runs only when neither
    // attribute gave text. It goes by path even when the attributes were read from a descriptor.
    if (out.isEmpty())
        out = DownloadHistory::whereFroms(path);
    return out;
}

} // namespace

std::optional<QByteArray> attribute(const QString &path, const char *name)
{
    const QByteArray native = QFile::encodeName(path);
    return attributeThrough([&](void *value, size_t size) { return ::lgetxattr(native.constData(), name, value, size); });
}

std::optional<QByteArray> attribute(int fd, const char *name)
{
    return attributeThrough([&](void *value, size_t size) { return ::fgetxattr(fd, name, value, size); });
}

std::optional<QByteArray> attribute(int folder, const QByteArray &entry, const char *name)
{
    // There is no lgetxattr relative to a folder: the folder's own entry in
    // /proc stands for the open folder itself, whatever its path names now.
    if (folder < 0 || entry.isEmpty() || entry.contains('/'))
        return std::nullopt;
    const QByteArray native = "/proc/self/fd/" + QByteArray::number(folder) + '/' + entry;
    return attributeThrough([&](void *value, size_t size) { return ::lgetxattr(native.constData(), name, value, size); });
}

QStringList whereFroms(int fd, const QString &path)
{
    return addressesIn([fd](const char *name) { return attribute(fd, name); }, path);
}

QStringList whereFroms(const QString &path)
{
    return addressesIn([&path](const char *name) { return attribute(path, name); }, path);
}

std::optional<QString> domainOfAddress(const QString &address)
{
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    QString host = url.host();
    if (host.isEmpty())
        return std::nullopt;
    if (host.startsWith(QLatin1String("www.")))
        host.remove(0, 4);
    if (host.isEmpty())
        return std::nullopt;
    return host;
}

std::optional<QString> sourceDomain(const QString &path)
{
    const QStringList addresses = whereFroms(path);
    if (addresses.isEmpty())
        return std::nullopt;
    // Only the first address counts: when it has no usable host, a referrer behind it is not
    // tried.
    return domainOfAddress(addresses.first());
}

} // namespace quimo::FileMetadata
