/*
 * Answers questions about mounted file systems: what is mounted, which mount holds a path, which
 * UUID its device carries and whether it lies below a removable-media folder. A caller takes the
 * mount table from readMountInfo and the device table from uuidsByDevice, then passes them to
 * mountContaining and uuidOf, which do not read those sources again. The locations of the sources
 * sit in one mutex-guarded object that the ForTesting setters change. Containment is compared as
 * text, without resolving links or "..".
 */
#include "Volumes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <mutex>

#include <pwd.h>
#include <sys/statfs.h>
#include <unistd.h>

namespace quimo::Volumes {
namespace {

// Values of statfs f_type, compared in pathIsOnCaseInsensitiveFileSystem.
constexpr long kMsdosMagic = 0x4d44;
constexpr long kExfatMagic = 0x2011BAB0;

// An empty member means the default applies. Getters return copies made under the mutex, so no
// reference to a member outlives the lock.
struct Overrides {
    std::mutex mutex;
    QString mountInfo;
    QString byUuid;
    QStringList removableRoots;
};

Overrides &overrides()
{
    static Overrides o;
    return o;
}

// mountinfo writes space, tab, newline and backslash as \ooo.
QString unescape(const QByteArray &field)
{
    // Collects bytes and decodes them only at the end, because one non-ASCII character can span
    // several escaped bytes. "My\040Disk" becomes "My Disk"; a backslash without three octal
    // digits after it is kept as it stands.
    QByteArray out;
    out.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        const char c = field[i];
        if (c == '\\' && i + 3 < field.size()) {
            const QByteArray digits = field.mid(i + 1, 3);
            bool ok = digits.size() == 3;
            for (char d : digits)
                ok = ok && d >= '0' && d <= '7';
            if (ok) {
                out.append(char(digits.toInt(nullptr, 8)));
                // Skips the three digits; the loop's own increment steps past the backslash.
                i += 3;
                continue;
            }
        }
        out.append(c);
    }
    return QFile::decodeName(out);
}

QString userName()
{
    // The account database comes first, so a changed or unset USER matters only when the user id
    // has no entry there.
    if (const passwd *pw = ::getpwuid(::getuid()); pw && pw->pw_name)
        return QString::fromLocal8Bit(pw->pw_name);
    return qEnvironmentVariable("USER");
}

// True for the root itself and for what lies below it. The character after the root must be a
// slash, so "/mnt/a" contains "/mnt/a/b" but not "/mnt/ab". "/" is handled apart because it
// already ends in that slash.
bool containsPath(const QString &root, const QString &path)
{
    if (root == QLatin1String("/"))
        return path.startsWith(QLatin1Char('/'));
    return path == root || (path.startsWith(root) && path.size() > root.size() && path[root.size()] == QLatin1Char('/'));
}

QString canonicalDevice(const QString &source)
{
    // Sources such as "tmpfs" or "server:/export" are not paths; resolving them would look them up
    // relative to the working directory.
    if (!source.startsWith(QLatin1Char('/')))
        return source;
    // Follows links such as those in /dev/mapper to the real device node, the form uuidsByDevice
    // uses for its keys. The result is empty when the path does not exist, and then the source is
    // kept.
    const QString resolved = QFileInfo(source).canonicalFilePath();
    return resolved.isEmpty() ? source : resolved;
}

} // namespace

QString mountInfoPath()
{
    std::lock_guard lock(overrides().mutex);
    return overrides().mountInfo.isEmpty() ? QStringLiteral("/proc/self/mountinfo") : overrides().mountInfo;
}

void setMountInfoPathForTesting(const QString &path)
{
    std::lock_guard lock(overrides().mutex);
    overrides().mountInfo = path;
}

QString byUuidDir()
{
    std::lock_guard lock(overrides().mutex);
    return overrides().byUuid.isEmpty() ? QStringLiteral("/dev/disk/by-uuid") : overrides().byUuid;
}

void setByUuidDirForTesting(const QString &path)
{
    std::lock_guard lock(overrides().mutex);
    overrides().byUuid = path;
}

QStringList removableMediaRoots()
{
    {
        std::lock_guard lock(overrides().mutex);
        if (!overrides().removableRoots.isEmpty())
            return overrides().removableRoots;
    }
    // Computed once, on the first call without an override, and kept for the life of the process.
    // Test roots are checked before it on each call, so they can still be set or cleared later.
    static const QStringList roots = [] {
        const QString user = userName();
        QStringList r;
        // An empty name would make all of "/media/" a root, and a slash in the name would point to
        // another level of the tree.
        if (!user.isEmpty() && !user.contains(QLatin1Char('/'))) {
            r << QStringLiteral("/media/") + user << QStringLiteral("/run/media/") + user;
        }
        r << QStringLiteral("/mnt");
        return r;
    }();
    return roots;
}

void setRemovableMediaRootsForTesting(const QStringList &roots)
{
    std::lock_guard lock(overrides().mutex);
    overrides().removableRoots = roots;
}

std::vector<MountEntry> parseMountInfo(const QByteArray &text)
{
    std::vector<MountEntry> entries;
    for (const QByteArray &line : text.split('\n')) {
        if (line.trimmed().isEmpty())
            continue;
        const QList<QByteArray> fields = line.split(' ');
        // Optional fields, any number of them, stand between the sixth field and a lone "-", so
        // the file-system type and source are found from that mark. In "36 35 8:17 / /mnt/usb rw
        // shared:1 - vfat /dev/sdb1 rw" the mark is field 7, the type field 8 and the source field
        // 9.
        const qsizetype separator = fields.indexOf(QByteArrayLiteral("-"), 6);
        if (fields.size() < 6 || separator < 0 || separator + 2 >= fields.size())
            continue;
        MountEntry e;
        bool okId = false, okParent = false;
        e.mountId = fields[0].toInt(&okId);
        e.parentId = fields[1].toInt(&okParent);
        // Checked before anything is stored, so a line with a bad id or device number is dropped
        // whole, not added half filled.
        if (!okId || !okParent || !fields[2].contains(':'))
            continue;
        e.majorMinor = QString::fromLatin1(fields[2]);
        e.root = unescape(fields[3]);
        e.mountPoint = unescape(fields[4]);
        e.options = QString::fromLatin1(fields[5]);
        e.fsType = unescape(fields[separator + 1]);
        e.source = unescape(fields[separator + 2]);
        if (separator + 3 < fields.size())
            e.superOptions = fields[separator + 3];
        if (!e.mountPoint.startsWith(QLatin1Char('/')))
            continue;
        entries.push_back(std::move(e));
    }
    return entries;
}

// An empty list means the file was read but held no usable line; nullopt means it could not be
// opened.
std::optional<std::vector<MountEntry>> readMountInfo()
{
    QFile file(mountInfoPath());
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // Proc files report no size: read until the end.
    return parseMountInfo(file.readAll());
}

QHash<QString, QString> uuidsByDevice()
{
    QHash<QString, QString> table;
    const QString dir = byUuidDir();
    // Links to device nodes are listed under QDir::System; QDir::Files adds links to ordinary
    // files.
    const QFileInfoList links = QDir(dir).entryInfoList(QDir::System | QDir::Files | QDir::NoDotAndDotDot);
    for (const QFileInfo &link : links) {
        if (!link.isSymLink())
            continue;
        // A dangling link resolves to an empty path and is left out. If two links lead to the same
        // device, the one listed later replaces the earlier.
        const QString device = link.canonicalFilePath();
        if (!device.isEmpty())
            table.insert(device, link.fileName());
    }
    return table;
}

std::optional<QString> uuidOf(const MountEntry &entry, const QHash<QString, QString> &uuids)
{
    const auto it = uuids.constFind(canonicalDevice(entry.source));
    if (it == uuids.constEnd())
        return std::nullopt;
    return it.value();
}

std::optional<MountEntry> mountContaining(const QString &path, const std::vector<MountEntry> &entries)
{
    const MountEntry *best = nullptr;
    for (const MountEntry &e : entries) {
        if (!containsPath(e.mountPoint, path))
            continue;
        // The longest containing mount point wins: for "/mnt/usb/x", "/mnt/usb" beats "/". With
        // ">=" a later entry of equal length replaces the earlier one, which picks the mount on
        // top of a stack, so the entries must stay in table order.
        if (!best || e.mountPoint.size() >= best->mountPoint.size())
            best = &e;
    }
    return best ? std::optional(*best) : std::nullopt;
}

QString removableRootOf(const QString &path)
{
    for (const QString &root : removableMediaRoots()) {
        // The path needs at least one character after the slash: with root "/mnt", neither "/mnt"
        // nor "/mnt/" qualifies, but "/mnt/a" does.
        if (path.size() > root.size() + 1 && path.startsWith(root) && path[root.size()] == QLatin1Char('/'))
            return root;
    }
    return {};
}

bool isUnderRemovableRoot(const QString &mountPoint)
{
    return !removableRootOf(mountPoint).isEmpty();
}

bool isNetworkFileSystem(const QString &fsType)
{
    // Exact, case-sensitive names as the mount table writes them; a FUSE type counts only with its
    // full "fuse." name.
    static const QStringList types = {
        QStringLiteral("nfs"), QStringLiteral("nfs4"), QStringLiteral("cifs"), QStringLiteral("smb3"),
        QStringLiteral("smbfs"), QStringLiteral("ncpfs"), QStringLiteral("afs"), QStringLiteral("9p"),
        QStringLiteral("ceph"), QStringLiteral("glusterfs"), QStringLiteral("lustre"), QStringLiteral("davfs"),
        QStringLiteral("fuse.sshfs"), QStringLiteral("fuse.rclone"), QStringLiteral("fuse.davfs2"),
        QStringLiteral("fuse.s3fs"), QStringLiteral("fuse.glusterfs"),
    };
    return types.contains(fsType);
}

bool isVirtualFileSystem(const QString &fsType)
{
    static const QStringList types = {
        QStringLiteral("proc"), QStringLiteral("sysfs"), QStringLiteral("devtmpfs"), QStringLiteral("devpts"),
        QStringLiteral("tmpfs"), QStringLiteral("ramfs"), QStringLiteral("securityfs"), QStringLiteral("cgroup"),
        QStringLiteral("cgroup2"), QStringLiteral("pstore"), QStringLiteral("bpf"), QStringLiteral("debugfs"),
        QStringLiteral("tracefs"), QStringLiteral("configfs"), QStringLiteral("fusectl"), QStringLiteral("mqueue"),
        QStringLiteral("hugetlbfs"), QStringLiteral("autofs"), QStringLiteral("binfmt_misc"), QStringLiteral("efivarfs"),
        QStringLiteral("overlay"), QStringLiteral("squashfs"), QStringLiteral("nsfs"), QStringLiteral("rpc_pipefs"),
        QStringLiteral("fuse.gvfsd-fuse"), QStringLiteral("fuse.portal"), QStringLiteral("fuse.lxcfs"),
    };
    return types.contains(fsType);
}

bool isLoopDevice(const QString &source)
{
    // A prefix test, so partitions such as "/dev/loop0p1" match too.
    return source.startsWith(QLatin1String("/dev/loop"));
}

bool isCaseInsensitiveFileSystem(const QString &fsType)
{
    return fsType == QLatin1String("vfat") || fsType == QLatin1String("msdos") || fsType == QLatin1String("exfat");
}

bool pathIsOnCaseInsensitiveFileSystem(const QString &path)
{
    // The path need not exist yet. While statfs fails, the last component is cut off and the
    // parent is asked, so a planned "/media/u/USB/new/file" is judged by "/media/u/USB" if that is
    // the nearest folder that answers.
    QString probe = path;
    for (;;) {
        struct statfs sf {};
        if (::statfs(QFile::encodeName(probe).constData(), &sf) == 0)
            return long(sf.f_type) == kMsdosMagic || long(sf.f_type) == kExfatMagic;
        const qsizetype slash = probe.lastIndexOf(QLatin1Char('/'));
        // Ends the climb when no parent other than "/" is left, or when a relative path has no
        // slash.
        if (slash <= 0)
            return false;
        probe.truncate(slash);
    }
}

} // namespace quimo::Volumes
