#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace quimo {

// What the file system and the desktop know about a file beyond its bytes,
// read in process: the download addresses that browsers and download tools
// record as extended attributes ("user.xdg.origin.url" for the file's own
// address, "user.xdg.referrer.url" for the page it came from).
namespace FileMetadata {

inline constexpr const char *kOriginUrlAttribute = "user.xdg.origin.url";
inline constexpr const char *kReferrerUrlAttribute = "user.xdg.referrer.url";

// One extended attribute of the item itself (a symbolic link is not followed),
// or nothing when it is absent, empty or unreadable.
std::optional<QByteArray> attribute(const QString &path, const char *name);
// The same of the file open as `fd`.
std::optional<QByteArray> attribute(int fd, const char *name);
// The same of the entry `entry` of the open folder `folder` (a link is not
// followed), looked up from that folder, not from a path.
std::optional<QByteArray> attribute(int folder, const QByteArray &entry, const char *name);

// The addresses the file was downloaded from: the origin first, then the
// referrer; absent or empty attributes are left out. Where the file has no
// such attributes (Chromium-family browsers write none), the browsers' own
// download history is asked (DownloadHistory). The path is absolute: a "~"
// was expanded where the path came in.
QStringList whereFroms(const QString &path);
// The same of the file open as `fd`, whose path `path` names it in the
// browsers' history.
QStringList whereFroms(int fd, const QString &path);

// The web domain of the first download address: its host with a leading
// "www." removed. Nothing when no address is recorded, the first one does not
// parse, or it has no host. Never fails.
std::optional<QString> sourceDomain(const QString &path);

// The same for an address already read.
std::optional<QString> domainOfAddress(const QString &address);

} // namespace FileMetadata
} // namespace quimo
