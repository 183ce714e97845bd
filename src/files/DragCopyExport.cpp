/*
 * Builds the list of places that drag copies must stay out of, and words a drag-copy error as
 * text. The list is put together afresh at each call from the home folder, the application's own
 * paths and the environment, so a changed variable counts from the next call on.
 */
#include "DragCopyExport.h"

#include "CanonicalPath.h"
#include "DragCopyCache.h"
#include "DragCopyFailure.h"
#include "VaultManager.h"

#include "core/AppPaths.h"

#include <QCoreApplication>

namespace quimo {

QString DragCopyError::description() const
{
    switch (kind) {
    case Kind::failure:
        return failure.message;
    case Kind::replaced:
        return QStringLiteral("replaced");
    case Kind::cancelled:
        return QStringLiteral("cancelled");
    case Kind::system:
        return QStringLiteral("system error %1").arg(posixCode);
    }
    return {};
}

namespace DragCopyExport {

QStringList forbiddenRoots()
{
    const QString home = AppPaths::home();
    QStringList roots{VaultManager::vaultDirectory()};
    if (QCoreApplication::instance())
        roots << QCoreApplication::applicationFilePath();
    roots << AppPaths::dataDir() << DragCopyCache::defaultRoot();

    for (const char *place : {"/.ssh", "/.gnupg", "/.pki", "/.aws", "/.config", "/.local", "/.cache", "/.config/autostart",
                              "/.config/systemd/user", "/.bashrc", "/.bash_profile", "/.bash_login", "/.bash_logout", "/.profile",
                              "/.zshrc", "/.zshenv", "/.zprofile", "/.zlogin", "/.zlogout"})
        roots << home + QLatin1String(place);
    // A relative value is passed over, and so is one already listed: XDG_CONFIG_HOME set to the
    // home folder's own /.config adds nothing.
    for (const char *variable : {"XDG_CONFIG_HOME", "XDG_CACHE_HOME"}) {
        const QString value = qEnvironmentVariable(variable);
        if (value.startsWith(QLatin1Char('/')) && !roots.contains(value))
            roots << value;
    }

    // Both forms of the home folder are tested below. A home given as /home/ann that resolves to
    // /var/home/ann lies within /var, so /var is left out while /etc stays listed. A home that
    // does not resolve is judged as given.
    const QString canonicalHome = CanonicalPath::canonicalize(home).value_or(home);
    for (const char *system : {"/etc", "/usr", "/bin", "/sbin", "/lib", "/lib32", "/lib64", "/libx32", "/boot", "/proc", "/sys", "/dev",
                               "/run", "/var", "/tmp", "/opt", "/srv", "/root", "/snap"}) {
        const QString root = QLatin1String(system);
        if (CanonicalPath::isWithin(canonicalHome, root) || CanonicalPath::isWithin(home, root))
            continue;
        roots << root;
    }
    return roots;
}

} // namespace DragCopyExport
} // namespace quimo
