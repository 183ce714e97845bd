/*
 * Opens items and shows them selected through two replaceable calls held in a Backend. open() and
 * showItem() each take a copy of the backend in force, the override if one is set and the default
 * otherwise, so the lock is not held during a desktop call. showItem() passes along a callback
 * that opens the parent folder when an error text comes back, at once or when the bus replies.
 */
#include "Revealer.h"

#include "core/Log.h"
#include "platform/DesktopLauncher.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QFileInfo>

#include <mutex>

namespace quimo::Revealer {
namespace {

std::mutex backendMutex;
std::optional<Backend> backendOverride;

Backend current()
{
    std::lock_guard lock(backendMutex);
    return backendOverride ? *backendOverride : defaultBackend();
}

QString parentFolder(const QString &path)
{
    // QFileInfo takes "/a/b/" as an empty name inside "/a/b" and would return that folder itself;
    // without the trailing slash it gives "/a". A lone "/" is kept.
    QString p = path;
    while (p.size() > 1 && p.endsWith(QLatin1Char('/')))
        p.chop(1);
    return QFileInfo(p).path();
}

} // namespace

Backend defaultBackend()
{
    Backend b;
    b.openUrl = [](const QUrl &url) {
        const auto kind = !url.isLocalFile()                      ? DesktopLauncher::Kind::Page
                          : QFileInfo(url.toLocalFile()).isDir() ? DesktopLauncher::Kind::Folder
                                                                  : DesktopLauncher::Kind::File;
        return DesktopLauncher::shared().open(url, kind);
    };
    b.showItems = [](const QStringList &uris, std::function<void(const QString &)> done) {
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected()) {
            // This answer comes before showItems returns, so a caller's callback must not count on
            // running later.
            done(QStringLiteral("no session bus"));
            return;
        }
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
            QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
        call << uris << QString();
        auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 5000));
        QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                         [done = std::move(done)](QDBusPendingCallWatcher *w) {
                             const QDBusPendingReply<> reply = *w;
                             done(reply.isError() ? reply.error().message() : QString());
                             w->deleteLater();
                         });
    };
    return b;
}

void setBackendForTesting(std::optional<Backend> backend)
{
    std::lock_guard lock(backendMutex);
    backendOverride = std::move(backend);
}

bool open(const QString &path)
{
    return current().openUrl(QUrl::fromLocalFile(path));
}

void showItem(const QString &path)
{
    const Backend backend = current();
    // Worked out now and captured by value along with the backend, because the answer can arrive
    // after this function has returned.
    const QString folder = parentFolder(path);
    backend.showItems({QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded)},
                      [backend, folder](const QString &error) {
                          if (error.isEmpty())
                              return;
                          Log::info(QStringLiteral("FileRevealer"),
                                    QStringLiteral("ShowItems failed (%1) — falling back to opening the folder").arg(error));
                          backend.openUrl(QUrl::fromLocalFile(folder));
                      });
}

} // namespace quimo::Revealer
