/*
 * Wires the update checker to the proxy service, the updater and the update display. A successful
 * proxy call reaches the checker, whose changed signal drives both the log line and the status
 * shown. The status in turn calls back to start a check or an install.
 */
#include "UpdateStartup.h"

#include "core/AppPaths.h"
#include "core/Log.h"
#include "platform/DesktopLauncher.h"
#include "platform/PackageKitInstaller.h"
#include "service/Cryptography.h"
#include "service/ProxyClient.h"
#include "ui/main/UpdateStatus.h"

#include <QDir>

namespace quimo {

namespace {

QCoro::Task<std::optional<PublishedRelease>> fetchPublished()
{
    auto request = ProxyClient::fetchLatestVersion();
    const std::optional<PublishedVersion> published = co_await request;
    // No answer and an answer without a version both end as nullopt, so a PublishedRelease made
    // here has a version.
    if (!published || !published->version)
        co_return std::nullopt;
    co_return PublishedRelease{*published->version, published->notes, published->downloadUrl};
}

Updater::Parts updaterParts(const QString &currentVersion)
{
    Updater::Parts parts;
    parts.publicKey = Updater::builtInPublicKey();
    parts.packageName = QStringLiteral("quimo");
    parts.currentVersion = currentVersion;
    parts.architecture = Updater::packageArchitecture();
    parts.releasePage = Updater::builtInReleasePage();
    parts.packageFolder = QDir(AppPaths::dataDir()).filePath(QStringLiteral("Updates"));
    parts.download = Updater::httpsDownload;
    parts.verify = Cryptography::verifyEd25519;
    parts.installer = std::make_shared<PackageKitInstaller>();
    parts.openUrl = [](const QUrl &url) { DesktopLauncher::shared().open(url, DesktopLauncher::Kind::Page); };
    return parts;
}

} // namespace

UpdateStartup::UpdateStartup(QString currentVersion, QObject *parent)
    : QObject(parent),
      m_checker(currentVersion, UpdateChecker::readBundledNotes(), fetchPublished),
      m_updater(updaterParts(currentVersion))
{
    connect(&ProxyNotifications::instance(), &ProxyNotifications::apiSuccess, &m_checker,
            &UpdateChecker::serviceSucceeded);
    connect(&m_checker, &UpdateChecker::changed, this, [this] {
        // The signal may come again for the same version: once 1.4 is logged, another change with
        // 1.4 stays silent, while 1.5 is logged.
        if (m_checker.isUpdateAvailable() && m_checker.latestVersion() != m_announced) {
            m_announced = m_checker.latestVersion();
            Log::info(QStringLiteral("Updates"), QStringLiteral("version %1 is published; running %2")
                                                     .arg(*m_announced, m_checker.currentVersion()));
        }
    });
}

void UpdateStartup::feed(mainui::UpdateStatus &status)
{
    auto show = [this, &status] {
        status.setCurrentVersion(m_checker.currentVersion());
        status.setUpdateAvailable(m_checker.isUpdateAvailable());
        status.setReleaseNotes(m_checker.releaseNotes().value_or(QString()));
    };
    // Filled once directly, as the connection below covers only later changes.
    show();
    // With status as the context object, Qt drops this connection when status is destroyed, and
    // show's reference to it is no longer used.
    connect(&m_checker, &UpdateChecker::changed, &status, show);
    // Both callbacks hold this, so they must not be called once this object is gone. The download
    // address and version are read at the call, not when feed() runs.
    status.startUpdate = [this] { m_updater.installUpdate(m_checker.downloadUrl(), m_checker.latestVersion()); };
    status.startCheck = [this] { m_checker.checkForUpdates(); };
}

} // namespace quimo
