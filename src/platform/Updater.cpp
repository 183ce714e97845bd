#include "Updater.h"

#include "core/Log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QUuid>

#include <QCoro/QCoroSignal>

#include <sys/stat.h>

#ifndef QUIMO_UPDATE_PUBLIC_KEY
#define QUIMO_UPDATE_PUBLIC_KEY ""
#endif
#ifndef QUIMO_RELEASE_PAGE
#define QUIMO_RELEASE_PAGE ""
#endif

namespace quimo {

namespace {

const QString kComponent = QStringLiteral("Updater");

} // namespace

Updater::Updater(Parts parts, QObject *parent) : QObject(parent), m_parts(std::move(parts)) {}

QByteArray Updater::builtInPublicKey()
{
    return QByteArray::fromBase64(QByteArrayLiteral(QUIMO_UPDATE_PUBLIC_KEY));
}

QUrl Updater::builtInReleasePage()
{
    return QUrl(QStringLiteral(QUIMO_RELEASE_PAGE));
}

std::optional<QByteArray> Updater::parseSignature(const QByteArray &file)
{
    if (file.size() == 64)
        return file;
    const auto decoded = QByteArray::fromBase64Encoding(file.trimmed(), QByteArray::AbortOnBase64DecodingErrors);
    if (decoded && decoded.decoded.size() == 64)
        return decoded.decoded;
    return std::nullopt;
}

Updater::Outcome Updater::openReleasePage(const QString &why)
{
    Log::info(kComponent, QStringLiteral("%1; opening the release page").arg(why));
    if (m_parts.openUrl && m_parts.releasePage.isValid() && !m_parts.releasePage.isEmpty())
        m_parts.openUrl(m_parts.releasePage);
    return Outcome::releasePageOpened;
}

QCoro::Task<Updater::Outcome> Updater::installUpdate(std::optional<QString> downloadUrl)
{
    if (m_busy)
        co_return Outcome::busy;
    m_busy = true;
    QPointer<Updater> self(this);
    Outcome outcome = Outcome::releasePageOpened;
    const QUrl package(downloadUrl.value_or(QString()), QUrl::StrictMode);
    if (!downloadUrl || !package.isValid() || package.scheme() != QStringLiteral("https") || package.host().isEmpty())
        outcome = openReleasePage(QStringLiteral("no signed package is offered"));
    else if (!m_parts.installer || !m_parts.installer->available())
        outcome = openReleasePage(QStringLiteral("no software installer answers"));
    else
        outcome = co_await tryInstall(package);
    if (self)
        m_busy = false;
    co_return outcome;
}

QCoro::Task<Updater::Outcome> Updater::tryInstall(QUrl package)
{
    QPointer<Updater> self(this);
    QUrl signatureUrl = package;
    signatureUrl.setPath(package.path() + QStringLiteral(".sig"));
    auto signatureRequest = m_parts.download(signatureUrl, kSignatureLimit);
    auto signatureFile = co_await signatureRequest;
    if (!self)
        co_return Outcome::releasePageOpened;
    if (!signatureFile.bytes)
        co_return openReleasePage(QStringLiteral("the package has no signature (%1)").arg(signatureFile.error));
    const std::optional<QByteArray> signature = parseSignature(*signatureFile.bytes);
    if (!signature)
        co_return openReleasePage(QStringLiteral("the package's signature is malformed"));
    auto packageRequest = m_parts.download(package, kPackageLimit);
    auto bytes = co_await packageRequest;
    if (!self)
        co_return Outcome::releasePageOpened;
    if (!bytes.bytes)
        co_return openReleasePage(QStringLiteral("the package could not be downloaded (%1)").arg(bytes.error));
    if (m_parts.publicKey.size() != 32 || !m_parts.verify
        || !m_parts.verify(m_parts.publicKey, *bytes.bytes, *signature))
        co_return openReleasePage(QStringLiteral("the package's signature does not verify"));
    const std::optional<QString> path = writePackage(package, *bytes.bytes);
    if (!path)
        co_return openReleasePage(QStringLiteral("the verified package could not be saved"));
    if (!m_parts.installer->install(*path))
        co_return openReleasePage(QStringLiteral("the software installer did not take the package"));
    Log::info(kComponent, QStringLiteral("verified package handed to the software installer"));
    co_return Outcome::handedToInstaller;
}

std::optional<QString> Updater::writePackage(const QUrl &source, const QByteArray &bytes)
{
    if (!QDir().mkpath(m_parts.packageFolder))
        return std::nullopt;
    ::chmod(QFile::encodeName(m_parts.packageFolder).constData(), 0700);
    // The name is ours, never the address's: only the extension is kept, and
    // only when it is a plain one, so the installer knows the package type.
    const QString suffix = QFileInfo(source.path()).suffix();
    const bool plain = !suffix.isEmpty() && suffix.size() <= 8
        && std::all_of(suffix.begin(), suffix.end(), [](QChar c) { return c.isLetterOrNumber() && c.unicode() < 128; });
    const QString name = QStringLiteral("quimo-update-%1%2")
                             .arg(QUuid::createUuid().toString(QUuid::WithoutBraces),
                                  plain ? QStringLiteral(".") + suffix : QString());
    QFile file(QDir(m_parts.packageFolder).filePath(name));
    // A new file only: nothing already there is ever overwritten.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        return std::nullopt;
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        file.remove();
        return std::nullopt;
    }
    file.close();
    return file.fileName();
}

QCoro::Task<DownloadResult> Updater::httpsDownload(QUrl url, qint64 limit)
{
    QNetworkAccessManager manager;
    QNetworkRequest request(url);
    // The signature guards the bytes; redirects may move between mirrors
    // but never off HTTPS.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(5);
    request.setTransferTimeout(60'000);
    std::unique_ptr<QNetworkReply> reply(manager.get(request));
    bool tooLarge = false;
    QObject::connect(reply.get(), &QNetworkReply::downloadProgress, reply.get(),
                     [&tooLarge, limit, raw = reply.get()](qint64 received, qint64 total) {
                         if (received > limit || total > limit) {
                             tooLarge = true;
                             raw->abort();
                         }
                     });
    if (!reply->isFinished())
        co_await qCoro(reply.get(), &QNetworkReply::finished);
    if (tooLarge)
        co_return DownloadResult{std::nullopt, QStringLiteral("larger than %1 bytes").arg(limit)};
    if (reply->error() != QNetworkReply::NoError)
        co_return DownloadResult{std::nullopt, reply->errorString()};
    if (reply->url().scheme() != QStringLiteral("https"))
        co_return DownloadResult{std::nullopt, QStringLiteral("not fetched over HTTPS")};
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status != 200)
        co_return DownloadResult{std::nullopt, QStringLiteral("status %1").arg(status)};
    co_return DownloadResult{reply->readAll(), {}};
}

} // namespace quimo
