#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace quimo {

// One line of /proc/self/mountinfo, escapes decoded.
struct MountEntry {
    int mountId = 0;
    int parentId = 0;
    QString majorMinor; // "8:17"
    QString root;       // the mounted subtree of the file system ("/" for a whole one)
    QString mountPoint;
    QString options;
    QString fsType;
    QString source;     // "/dev/sdb1", "server:/export", "tmpfs", ...
    QByteArray superOptions; // the file system's own options, still escaped as the table writes them

    bool operator==(const MountEntry &) const = default;
};

// What the kernel says is mounted, and what the user's removable drives are.
// Every source (mountinfo, /dev/disk/by-uuid, the media folders) can be pointed
// elsewhere for tests.
namespace Volumes {

// /proc/self/mountinfo unless replaced.
QString mountInfoPath();
void setMountInfoPathForTesting(const QString &path); // empty restores the default

// /dev/disk/by-uuid unless replaced.
QString byUuidDir();
void setByUuidDirForTesting(const QString &path);

// Where desktops mount removable media for this user: /media/$USER,
// /run/media/$USER and /mnt, in that order.
QStringList removableMediaRoots();
void setRemovableMediaRootsForTesting(const QStringList &roots); // empty restores

// The entries of a mountinfo text in file order. Malformed lines are skipped.
std::vector<MountEntry> parseMountInfo(const QByteArray &text);
// Reads and parses the mountinfo file; nothing when it cannot be read.
std::optional<std::vector<MountEntry>> readMountInfo();

// Canonical device path -> file-system UUID (as the by-uuid link names it).
QHash<QString, QString> uuidsByDevice();
// The UUID of the file system an entry mounts, using the given table.
std::optional<QString> uuidOf(const MountEntry &entry, const QHash<QString, QString> &uuids);

// The mount point, among `entries`, whose mount point contains `path` most
// closely (the last-mounted one when several sit on the same point).
std::optional<MountEntry> mountContaining(const QString &path, const std::vector<MountEntry> &entries);

// The removable-media root that holds `path` strictly below it, or empty.
QString removableRootOf(const QString &path);

// Mount points that are the user's removable drives: directly or deeper below
// a removable-media root.
bool isUnderRemovableRoot(const QString &mountPoint);

// Filters of the connected-drive list.
bool isNetworkFileSystem(const QString &fsType);
bool isVirtualFileSystem(const QString &fsType);
bool isLoopDevice(const QString &source);
// vfat and exfat compare names without regard to case.
bool isCaseInsensitiveFileSystem(const QString &fsType);
// statfs of the path: true on vfat or exfat.
bool pathIsOnCaseInsensitiveFileSystem(const QString &path);

} // namespace Volumes
} // namespace quimo
