#pragma once

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <cerrno>
#include <fcntl.h>
#include <sched.h>
#include <unistd.h>
#include <sys/mount.h>

namespace quimo::test {

// Puts the process (and every thread and program it starts from now on) in
// a mount namespace of its own, where mounts made by the test are seen by no
// other program and vanish with the process whatever happens. False where
// the process may not mount (no privilege, or a sandbox that forbids it):
// the tests that need mounts skip then.
inline bool enterOwnMountNamespace()
{
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return false;
    QTemporaryDir probe;
    const QByteArray point = QFile::encodeName(probe.path());
    return ::mount("quimo-probe", point.constData(), "tmpfs", 0, "size=64k") == 0
           && ::umount2(point.constData(), MNT_DETACH) == 0;
}

// The mounts a test made, taken down when it ends, pass or fail. Keep it
// younger than the temporary home the mounts lie in: a removal of the home
// that ran through a bind would remove what the bind shows.
class ScopedMounts
{
public:
    ScopedMounts() = default;
    ScopedMounts(const ScopedMounts &) = delete;
    ScopedMounts &operator=(const ScopedMounts &) = delete;
    ~ScopedMounts() { unmountAll(); }

    // Every mount taken down now, the last made first.
    void unmountAll()
    {
        for (auto it = m_points.crbegin(); it != m_points.crend(); ++it)
            ::umount2(QFile::encodeName(*it).constData(), MNT_DETACH);
        m_points.clear();
    }

    // The mount at `point` taken down now, as a drive is pulled out: lazily,
    // even while a program still has files open on it; or, not `lazily`, as
    // `umount` and a desktop's Eject do it, which fails while anything has a
    // file or folder of it open (EBUSY, the mount then stays).
    bool unmount(const QString &point, bool lazily = true)
    {
        if (!m_points.contains(point) || ::umount2(QFile::encodeName(point).constData(), lazily ? MNT_DETACH : 0) != 0)
            return false;
        m_points.removeOne(point);
        return true;
    }

    // `source` shown at `point` (made when missing); with `recursive` the
    // mounts below `source` too; `readOnly` for a bind of the system's own.
    bool bind(const QString &source, const QString &point, bool recursive = false, bool readOnly = false)
    {
        QDir().mkpath(point);
        if (readOnly)
            return bindReadOnly(source, point, recursive);
        const unsigned long flags = MS_BIND | (recursive ? MS_REC : 0);
        if (::mount(QFile::encodeName(source).constData(), QFile::encodeName(point).constData(), nullptr, flags, nullptr) != 0)
            return false;
        m_points << point;
        return true;
    }

    // The bind made read-only before it is put at `point`: made there first
    // and remounted read-only after, a file of it opened for writing in
    // between (a store's thread opening its log, on a loaded machine) makes
    // the remount fail with EBUSY.
    bool bindReadOnly(const QString &source, const QString &point, bool recursive)
    {
        const int tree = ::open_tree(AT_FDCWD, QFile::encodeName(source).constData(),
                                     OPEN_TREE_CLONE | OPEN_TREE_CLOEXEC | (recursive ? AT_RECURSIVE : 0));
        if (tree < 0)
            return false;
        mount_attr attr{};
        attr.attr_set = MOUNT_ATTR_RDONLY;
        const bool made = ::mount_setattr(tree, "", AT_EMPTY_PATH | (recursive ? AT_RECURSIVE : 0), &attr, sizeof attr) == 0
            && ::move_mount(tree, "", AT_FDCWD, QFile::encodeName(point).constData(), MOVE_MOUNT_F_EMPTY_PATH) == 0;
        ::close(tree);
        if (made)
            m_points << point;
        return made;
    }

    // A small file system of its own at `point`, as a drive would be, named
    // `source` in the mount table ("tmpfs" is what `mount -t tmpfs` writes),
    // of `size` (as mount's size= option takes it: "64k", "4m").
    bool tmpfs(const QString &point, const char *source = "quimo-test", const char *size = "1m")
    {
        QDir().mkpath(point);
        const QByteArray options = QByteArray("size=") + size;
        if (::mount(source, QFile::encodeName(point).constData(), "tmpfs", MS_NOSUID | MS_NODEV, options.constData()) != 0)
            return false;
        m_points << point;
        return true;
    }

    // Fills the file system that holds `folder` to the last byte with the
    // file `folder`/.filler (a full disk, as a download that ran it out of
    // room leaves it); true once a write was refused for lack of room.
    // Removing the file gives the room back.
    static bool fillUp(const QString &folder)
    {
        const QByteArray path = QFile::encodeName(folder + QStringLiteral("/.filler"));
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (fd < 0)
            return errno == ENOSPC;
        const QByteArray block(64 * 1024, 'x');
        bool full = false;
        // Smaller pieces once the large ones no longer fit, down to one byte.
        for (qsizetype piece = block.size(); piece > 0 && !full;) {
            const ssize_t written = ::write(fd, block.constData(), size_t(piece));
            if (written < 0 && errno == ENOSPC)
                piece /= 2, full = piece == 0;
            else if (written < 0)
                break;
        }
        ::close(fd);
        return full;
    }

    // A btrfs file system at `point`, from a sparse image file of 1 GiB (room
    // for the reserve the caches keep free) made at `image`: a
    // file system that shares blocks between files (reflinks). False where
    // there is no mkfs.btrfs, no loop device or no btrfs in the kernel.
    bool btrfs(const QString &image, const QString &point)
    {
        QFile file(image);
        if (!file.open(QIODevice::WriteOnly) || !file.resize(qint64(1) << 30))
            return false;
        file.close();
        QDir().mkpath(point);
        QProcess make;
        make.start(QStringLiteral("mkfs.btrfs"), {QStringLiteral("-q"), QStringLiteral("-f"), image});
        if (!make.waitForFinished(60000) || make.exitStatus() != QProcess::NormalExit || make.exitCode() != 0)
            return false;
        QProcess mount;
        mount.start(QStringLiteral("mount"), {QStringLiteral("-o"), QStringLiteral("loop"), image, point});
        if (!mount.waitForFinished(60000) || mount.exitStatus() != QProcess::NormalExit || mount.exitCode() != 0)
            return false;
        m_points << point;
        return true;
    }

    // An overlay at `point` (made when missing) of `lower` under a writable
    // layer in `layers` (an upper and a work folder made there).
    bool overlay(const QString &lower, const QString &layers, const QString &point)
    {
        QDir().mkpath(point);
        QDir().mkpath(layers + QStringLiteral("/upper"));
        QDir().mkpath(layers + QStringLiteral("/work"));
        const QByteArray options = QFile::encodeName(QStringLiteral("lowerdir=%1,upperdir=%2/upper,workdir=%2/work").arg(lower, layers));
        if (::mount("quimo-overlay", QFile::encodeName(point).constData(), "overlay", 0, options.constData()) != 0)
            return false;
        m_points << point;
        return true;
    }

private:
    QStringList m_points;
};

} // namespace quimo::test
