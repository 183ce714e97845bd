/*
 * Works out the per-user folders from the environment, with the home folder as the base of the
 * defaults, and creates folders with restricted modes. dataDir() and configDir() only build
 * strings, while runtimeDir(), ensureDir() and openPrivateDir() touch the disk. Both ways of
 * creating a folder share makeDir(), which reports failure through errno. openPrivateDir() goes
 * further and judges the folder through an open descriptor, and runtimeDir() uses that verdict to
 * choose between two places.
 */
#include "AppPaths.h"

#include "Log.h"

#include <QDir>
#include <QFile>

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quimo::AppPaths {
namespace {

// Empty stands for unset and relative alike, so callers need one test for both. Cleaning drops a
// trailing slash: "/run/x/" gives "/run/x", ready for a suffix.
QString envPath(const char *name)
{
    const QString value = qEnvironmentVariable(name);
    // The XDG rules ignore relative values.
    return value.startsWith(QLatin1Char('/')) ? QDir::cleanPath(value) : QString();
}

} // namespace

QString home()
{
    const QString h = envPath("HOME");
    if (!h.isEmpty())
        return h;
    if (const passwd *pw = ::getpwuid(::getuid()); pw && pw->pw_dir)
        return QDir::cleanPath(QString::fromLocal8Bit(pw->pw_dir));
    return QStringLiteral("/");
}

QString dataDir()
{
    QString base = envPath("XDG_DATA_HOME");
    if (base.isEmpty())
        base = home() + QStringLiteral("/.local/share");
    return base + QStringLiteral("/Quimo");
}

QString configDir()
{
    QString base = envPath("XDG_CONFIG_HOME");
    if (base.isEmpty())
        base = home() + QStringLiteral("/.config");
    return base + QStringLiteral("/Quimo");
}

std::expected<QString, FileOpError> runtimeDir()
{
    const QString base = envPath("XDG_RUNTIME_DIR");
    if (!base.isEmpty()) {
        const QString dir = base + QStringLiteral("/quimo");
        // The descriptor only shows that the folder passed; the caller gets the path.
        if (auto fd = openPrivateDir(dir)) {
            ::close(*fd);
            return dir;
        } else {
            // exchange() lets one caller per process log, even when several threads arrive
            // together.
            static std::atomic<bool> warned{false};
            if (!warned.exchange(true))
                Log::warning(QStringLiteral("AppPaths"),
                             QStringLiteral("%1 is not private (%2); using a folder in the data folder")
                                 .arg(dir, fd.error().message));
        }
    }
    const QString fallback = dataDir() + QStringLiteral("/Runtime");
    // The fallback has to pass the same checks; its error is the one the caller sees.
    auto fd = openPrivateDir(fallback);
    if (!fd)
        return std::unexpected(fd.error());
    ::close(*fd);
    return fallback;
}

QString expandTilde(const QString &path)
{
    if (path == QLatin1String("~"))
        return home();
    if (path.startsWith(QLatin1String("~/"))) {
        const QString h = home();
        // mid(1) keeps the slash after the tilde. With a home of "/", the empty prefix turns "~/a"
        // into "/a" rather than "//a".
        return (h == QLatin1String("/") ? QString() : h) + path.mid(1);
    }
    return path;
}

QString abbreviateWithTilde(const QString &path)
{
    const QString h = home();
    if (h == QLatin1String("/"))
        return path;
    if (path == h)
        return QStringLiteral("~");
    // The added slash keeps siblings out: with the home "/home/u", "/home/u/a" becomes "~/a" but
    // "/home/u2/a" is unchanged.
    if (path.startsWith(h + QLatin1Char('/')))
        return QLatin1Char('~') + path.mid(h.size());
    return path;
}

namespace {

// Climbs by recursion to the nearest level that exists, then makes the missing ones on the way
// back down. On false, errno holds the reason, which openPrivateDir() reads.
bool makeDir(const QString &path, unsigned mode, bool tightenExisting)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat st {};
    if (::lstat(native.constData(), &st) == 0) {
        // A link to a folder is that folder, as where the home or ~/.config
        // lives on another disk; it is used, but never tightened through.
        if (S_ISLNK(st.st_mode)) {
            if (::stat(native.constData(), &st) != 0)
                return false;
            if (!S_ISDIR(st.st_mode)) {
                // The stat call succeeded, so errno has to be set by hand.
                errno = ENOTDIR;
                return false;
            }
            return true;
        }
        if (!S_ISDIR(st.st_mode)) {
            errno = ENOTDIR;
            return false;
        }
        // The mask drops the file type bits: 040755 becomes 0755, which differs from 0700 and is
        // changed.
        if (tightenExisting && (st.st_mode & 07777) != mode && st.st_uid == ::getuid())
            ::chmod(native.constData(), mode);
        return true;
    }
    // Parents are passed false, so one that already exists keeps its mode. A slash at position 0,
    // or none, ends the climb.
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash > 0 && !makeDir(path.left(slash), mode, false))
        return false;
    // Another process may create the folder between the lstat and this call, so EEXIST is not a
    // failure.
    if (::mkdir(native.constData(), mode) != 0 && errno != EEXIST)
        return false;
    ::chmod(native.constData(), mode); // mkdir is subject to the umask
    return true;
}

} // namespace

bool ensureDir(const QString &path, unsigned mode)
{
    // makeDir() splits at the last slash; a trailing one would make the folder its own parent.
    return makeDir(QDir::cleanPath(path), mode, true);
}

std::expected<int, FileOpError> openPrivateDir(const QString &path)
{
    const QString clean = QDir::cleanPath(path);
    const QByteArray native = QFile::encodeName(clean);
    const int slash = clean.lastIndexOf(QLatin1Char('/'));
    // Only missing levels are made; an existing one is judged below, never changed first.
    if (slash > 0 && !makeDir(clean.left(slash), 0700, false))
        return std::unexpected(FileOpError::fromErrno(errno, QStringLiteral("create the parent of %1").arg(clean)));
    // The umask can only take bits away; the mode is set on the open folder below.
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        return std::unexpected(FileOpError::fromErrno(errno, QStringLiteral("create %1").arg(clean)));

    // Judged on the open folder itself, so what was checked is what is used.
    const int fd = ::open(native.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    // O_NOFOLLOW makes a link in the last component fail here, and O_DIRECTORY does the same for
    // anything that is not a folder.
    if (fd < 0)
        return std::unexpected(FileOpError::fromErrno(errno, QStringLiteral("open %1 as a folder").arg(clean)));
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        // Saved first, because close() may overwrite errno.
        const int error = errno;
        ::close(fd);
        return std::unexpected(FileOpError::fromErrno(error, QStringLiteral("inspect %1").arg(clean)));
    }
    // This comes before any tightening: 0755 passes and becomes 0700 below, while 0775 is refused,
    // since others could already have changed what is inside.
    if (st.st_uid != ::geteuid() || (st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        ::close(fd);
        return std::unexpected(FileOpError{EPERM, st.st_uid != ::geteuid()
                                                      ? QStringLiteral("%1 belongs to another user").arg(clean)
                                                      : QStringLiteral("%1 is writable by others").arg(clean)});
    }
    if ((st.st_mode & 07777) != 0700 && ::fchmod(fd, 0700) != 0) {
        const int error = errno;
        ::close(fd);
        return std::unexpected(FileOpError::fromErrno(error, QStringLiteral("make %1 private").arg(clean)));
    }
    return fd;
}

} // namespace quimo::AppPaths
