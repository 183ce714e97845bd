#include "AppPaths.h"

#include <QDir>

#include <cerrno>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quimo::AppPaths {
namespace {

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

QString runtimeDir()
{
    QString base = envPath("XDG_RUNTIME_DIR");
    if (base.isEmpty())
        return QStringLiteral("/tmp/quimo-%1").arg(::getuid());
    return base + QStringLiteral("/quimo");
}

QString expandTilde(const QString &path)
{
    if (path == QLatin1String("~"))
        return home();
    if (path.startsWith(QLatin1String("~/"))) {
        const QString h = home();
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
    if (path.startsWith(h + QLatin1Char('/')))
        return QLatin1Char('~') + path.mid(h.size());
    return path;
}

namespace {

bool makeDir(const QString &path, unsigned mode, bool tightenExisting)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat st {};
    if (::lstat(native.constData(), &st) == 0) {
        if (!S_ISDIR(st.st_mode))
            return false;
        if (tightenExisting && (st.st_mode & 07777) != mode && st.st_uid == ::getuid())
            ::chmod(native.constData(), mode);
        return true;
    }
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash > 0 && !makeDir(path.left(slash), mode, false))
        return false;
    if (::mkdir(native.constData(), mode) != 0 && errno != EEXIST)
        return false;
    ::chmod(native.constData(), mode); // mkdir is subject to the umask
    return true;
}

} // namespace

bool ensureDir(const QString &path, unsigned mode)
{
    return makeDir(QDir::cleanPath(path), mode, true);
}

} // namespace quimo::AppPaths
