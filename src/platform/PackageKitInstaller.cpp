/*
 * Asks over the session bus whether a software installer can be reached, and hands it a package
 * file. Both methods fetch the session connection afresh and keep no state between calls.
 * install() reports only that the request was sent; the reply comes later, and an error in it
 * reaches nothing but the log.
 */
#include "PackageKitInstaller.h"

#include "core/Log.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusReply>
#include <QVariantMap>

namespace quimo {

namespace {

const QString kService = QStringLiteral("org.freedesktop.PackageKit");
const QString kPath = QStringLiteral("/org/freedesktop/PackageKit");
const QString kInterface = QStringLiteral("org.freedesktop.PackageKit.Modify2");

} // namespace

bool PackageKitInstaller::available() const
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface())
        return false;
    if (bus.interface()->isServiceRegistered(kService))
        return true;
    // An installer that is not running still counts when the bus can start it on demand. An error
    // reply to this blocking call counts as no installer.
    const QDBusReply<QStringList> activatable = bus.interface()->call(QStringLiteral("ListActivatableNames"));
    return activatable.isValid() && activatable.value().contains(kService);
}

bool PackageKitInstaller::install(const QString &packagePath)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("InstallPackageFiles"));
    call << QStringList{packagePath} << QStringLiteral("show-confirm-search,show-confirm-install,show-progress")
         << QVariantMap{};
    // The installer answers only once the user is done with it, minutes
    // later perhaps: the outcome is logged, never waited for.
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 24 * 3600 * 1000));
    // The watcher has no parent, so it outlives this method and deletes itself once the reply
    // comes in or the time limit of 86,400,000 ms, one day, runs out.
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [](QDBusPendingCallWatcher *w) {
        const QDBusPendingReply<> reply = *w;
        if (reply.isError())
            Log::info(QStringLiteral("Updater"),
                      QStringLiteral("the software installer answered: %1").arg(reply.error().name()));
        w->deleteLater();
    });
    return true;
}

} // namespace quimo
