/*
 * Takes a newer version from the feed's offer to the software installer, and turns to the release
 * page when a check or step fails. installUpdate() judges the offer and holds the busy flag;
 * tryInstall() does the downloads and checks. The order there matters: the statement is parsed
 * only after its signature verifies, the package is fetched only after the statement fits, and it
 * is written to disk only after its digest matches. Network, verification, installer and page
 * opening all come in through m_parts.
 */
#include "Updater.h"

#include "UpdateChecker.h"

#include "core/Json.h"
#include "core/Log.h"

#include <QCryptographicHash>
#include <QHash>
#include <QSysInfo>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QUuid>

#include <array>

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

std::optional<PackageStatement> PackageStatement::parse(const QByteArray &file)
{
    const json value = json::parse(file.constBegin(), file.constEnd(), nullptr, false);
    // With exceptions turned off, malformed text arrives here as a discarded value. The four
    // members read below are all required, so a count of exactly four refuses any extra field.
    if (value.is_discarded() || !value.is_object() || value.size() != 4)
        return std::nullopt;
    auto text = [&](const char *key) -> std::optional<QString> {
        const auto it = value.find(key);
        if (it == value.end() || !it->is_string())
            return std::nullopt;
        return QString::fromStdString(it->get<std::string>());
    };
    const auto name = text("name");
    const auto version = text("version");
    const auto architecture = text("architecture");
    const auto digest = text("sha256");
    if (!name || !version || !architecture || !digest || digest->size() != 64)
        return std::nullopt;
    // fromHex() skips characters that are not hex digits and would quietly give a shorter digest,
    // so each one is checked first. Capital digits are refused too; 64 digits become 32 bytes.
    for (const QChar c : *digest) {
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f')))
            return std::nullopt;
    }
    return PackageStatement{*name, *version, *architecture, QByteArray::fromHex(digest->toLatin1())};
}

QString PackageStatement::fileName() const
{
    // "quimo", "2.0.1" and "amd64" give "quimo_2.0.1_amd64.deb". The three texts are filled in by
    // one arg() call, so a "%2" inside the name is not replaced in turn.
    return QStringLiteral("%1_%2_%3.deb").arg(name, version, architecture);
}

Updater::Updater(Parts parts, QObject *parent) : QObject(parent), m_parts(std::move(parts)) {}

QByteArray Updater::builtInPublicKey()
{
    return QByteArray::fromBase64(QByteArrayLiteral(QUIMO_UPDATE_PUBLIC_KEY));
}

QUrl Updater::builtInReleasePage()
{
    return QUrl(QStringLiteral(QUIMO_RELEASE_PAGE));
}

QString Updater::packageArchitecture()
{
    // Qt's names of the build's processor, as Debian names them.
    static const QHash<QString, QString> debian = {
        {QStringLiteral("x86_64"), QStringLiteral("amd64")}, {QStringLiteral("i386"), QStringLiteral("i386")},
        {QStringLiteral("arm64"), QStringLiteral("arm64")},  {QStringLiteral("arm"), QStringLiteral("armhf")},
        {QStringLiteral("power64"), QStringLiteral("ppc64el")}, {QStringLiteral("riscv64"), QStringLiteral("riscv64")},
        {QStringLiteral("s390x"), QStringLiteral("s390x")},
    };
    const QString qt = QSysInfo::buildCpuArchitecture();
    return debian.value(qt, qt);
}

std::optional<QByteArray> Updater::parseSignature(const QByteArray &file)
{
    // Exactly 64 bytes are taken as the raw signature. The Base64 form of 64 bytes has 88
    // characters with its padding, so the two forms cannot be confused.
    if (file.size() == 64)
        return file;
    // Trimmed because strict decoding would refuse the line break that often ends a text file.
    const auto decoded = QByteArray::fromBase64Encoding(file.trimmed(), QByteArray::AbortOnBase64DecodingErrors);
    if (decoded && decoded.decoded.size() == 64)
        return decoded.decoded;
    return std::nullopt;
}

Updater::Outcome Updater::openReleasePage(const QString &why)
{
    Log::info(kComponent, QStringLiteral("%1; opening the release page").arg(why));
    // The outcome is the same when there is no page or nothing to open it with: it tells the
    // caller that no package was handed over.
    if (m_parts.openUrl && m_parts.releasePage.isValid() && !m_parts.releasePage.isEmpty())
        m_parts.openUrl(m_parts.releasePage);
    return Outcome::releasePageOpened;
}

QCoro::Task<Updater::Outcome> Updater::installUpdate(std::optional<QString> downloadUrl,
                                                    std::optional<QString> feedVersion)
{
    if (m_busy)
        co_return Outcome::busy;
    // Set before the first wait, so a call made while a download is pending gets busy instead of
    // starting a second install.
    m_busy = true;
    QPointer<Updater> self(this);
    Outcome outcome = Outcome::releasePageOpened;
    const QUrl package(downloadUrl.value_or(QString()), QUrl::StrictMode);
    // The strict test comes first because compareVersions() also accepts looser texts. The feed's
    // version is on the left, so greater means newer: "2.1.0" against "2.0.3" is decided by 1 over
    // 0.
    const auto order = feedVersion && isStrictVersion(*feedVersion)
                           ? compareVersions(*feedVersion, m_parts.currentVersion)
                           : std::nullopt;
    if (!order)
        outcome = openReleasePage(QStringLiteral("the feed offers no version"));
    else if (*order <= 0)
        outcome = openReleasePage(QStringLiteral("the feed offers no newer version"));
    else if (!downloadUrl || !package.isValid() || package.scheme() != QStringLiteral("https") || package.host().isEmpty())
        outcome = openReleasePage(QStringLiteral("no signed package is offered"));
    else if (!m_parts.installer || !m_parts.installer->available())
        outcome = openReleasePage(QStringLiteral("no software installer answers"));
    else
        outcome = co_await tryInstall(package, *feedVersion);
    // The object may have gone during the wait; the outcome lives in the coroutine and can still
    // be returned.
    if (self)
        m_busy = false;
    co_return outcome;
}

std::optional<QString> Updater::statementMismatch(const PackageStatement &statement, const QUrl &package,
                                                  const QString &feedVersion) const
{
    if (statement.name != m_parts.packageName)
        return QStringLiteral("the signed statement names another package");
    if (statement.version != feedVersion)
        return QStringLiteral("the signed statement names another version than the feed");
    // The order is worked out again from the signed text itself, so a statement for the running
    // version or an older one is refused however well it is signed.
    const auto order = compareVersions(statement.version, m_parts.currentVersion);
    if (!isStrictVersion(statement.version) || !order || *order <= 0)
        return QStringLiteral("the signed version is not newer than the running one");
    if (statement.architecture != m_parts.architecture)
        return QStringLiteral("the signed package is for another architecture");
    // The address names the very file the statement describes, and nothing
    // else: no folder, no other package.
    if (package.fileName(QUrl::FullyDecoded) != statement.fileName())
        return QStringLiteral("the package's address names another file than the signed statement");
    return std::nullopt;
}

QCoro::Task<Updater::Outcome> Updater::tryInstall(QUrl package, QString feedVersion)
{
    QPointer<Updater> self(this);
    // For a package path ending in "quimo_2.1.0_amd64.deb" the statement's path adds ".statement"
    // and the signature's ".statement.sig". Copying the address keeps its host and any query.
    QUrl statementUrl = package;
    statementUrl.setPath(package.path() + QStringLiteral(".statement"));
    QUrl signatureUrl = package;
    signatureUrl.setPath(statementUrl.path() + QStringLiteral(".sig"));
    // The signature and the statement, both small, each needed.
    const std::array<std::pair<QUrl, qint64>, 2> wanted{{{signatureUrl, kSignatureLimit}, {statementUrl, kStatementLimit}}};
    std::array<QByteArray, 2> files;
    for (size_t i = 0; i < wanted.size(); ++i) {
        auto request = m_parts.download(wanted[i].first, wanted[i].second);
        const DownloadResult file = co_await request;
        // Once the object is gone its parts are too, so this returns without going through
        // openReleasePage().
        if (!self)
            co_return Outcome::releasePageOpened;
        if (!file.bytes)
            co_return openReleasePage(QStringLiteral("the package has no signed statement (%1)").arg(file.error));
        files[i] = *file.bytes;
    }
    const QByteArray &signatureFile = files[0];
    const QByteArray &statementFile = files[1];
    const std::optional<QByteArray> signature = parseSignature(signatureFile);
    if (!signature)
        co_return openReleasePage(QStringLiteral("the statement's signature is malformed"));
    // The signature covers the fixed prefix followed by the file's exact bytes, so even a changed
    // space in the statement breaks it. A key of another length or a missing verifier is refused
    // like a bad signature.
    if (m_parts.publicKey.size() != 32 || !m_parts.verify
        || !m_parts.verify(m_parts.publicKey, PackageStatement::kSignedPrefix + statementFile, *signature))
        co_return openReleasePage(QStringLiteral("the statement's signature does not verify"));
    const std::optional<PackageStatement> statement = PackageStatement::parse(statementFile);
    if (!statement)
        co_return openReleasePage(QStringLiteral("the signed statement cannot be read"));
    if (const auto mismatch = statementMismatch(*statement, package, feedVersion))
        co_return openReleasePage(*mismatch);
    auto packageRequest = m_parts.download(package, kPackageLimit);
    auto bytes = co_await packageRequest;
    if (!self)
        co_return Outcome::releasePageOpened;
    if (!bytes.bytes)
        co_return openReleasePage(QStringLiteral("the package could not be downloaded (%1)").arg(bytes.error));
    // The signature covers only the statement; this comparison is what ties the downloaded bytes
    // to it.
    if (QCryptographicHash::hash(*bytes.bytes, QCryptographicHash::Sha256) != statement->sha256)
        co_return openReleasePage(QStringLiteral("the package is not the one the signed statement describes"));
    const std::optional<QString> path = writePackage(package, *bytes.bytes);
    if (!path)
        co_return openReleasePage(QStringLiteral("the verified package could not be saved"));
    if (!m_parts.installer->install(*path))
        co_return openReleasePage(QStringLiteral("the software installer did not take the package"));
    Log::info(kComponent, QStringLiteral("verified package %1 %2 (%3) handed to the software installer")
                              .arg(statement->name, statement->version, statement->architecture));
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
    // An address ending in "quimo_2.1.0_amd64.deb" has the suffix "deb", three ASCII letters, so
    // it is kept. The test below 128 is needed because isLetterOrNumber() also accepts letters of
    // other scripts.
    const bool plain = !suffix.isEmpty() && suffix.size() <= 8
        && std::all_of(suffix.begin(), suffix.end(), [](QChar c) { return c.isLetterOrNumber() && c.unicode() < 128; });
    const QString name = QStringLiteral("quimo-update-%1%2")
                             .arg(QUuid::createUuid().toString(QUuid::WithoutBraces),
                                  plain ? QStringLiteral(".") + suffix : QString());
    QFile file(QDir(m_parts.packageFolder).filePath(name));
    // A new file only: nothing already there is ever overwritten.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        return std::nullopt;
    // Writes are buffered, so a full disk may show only at the flush. A partial file is removed
    // rather than left behind.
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
    // Declared after the manager and therefore destroyed before it; the manager is the reply's
    // parent and would otherwise delete it a first time.
    std::unique_ptr<QNetworkReply> reply(manager.get(request));
    bool tooLarge = false;
    QObject::connect(reply.get(), &QNetworkReply::downloadProgress, reply.get(),
                     [&tooLarge, limit, raw = reply.get()](qint64 received, qint64 total) {
                         // The total is -1 while the size is unknown, so the received count is
                         // tested as well; an announced size over the limit stops the transfer
                         // early.
                         if (received > limit || total > limit) {
                             // Set before abort(), which itself emits finished() and so can wake
                             // the code waiting below.
                             tooLarge = true;
                             raw->abort();
                         }
                     });
    // A reply that has already finished does not emit the signal again, and the wait would never
    // end.
    if (!reply->isFinished())
        co_await qCoro(reply.get(), &QNetworkReply::finished);
    // Asked before the error, since an aborted reply also reports a cancelled operation, which
    // would hide the real reason.
    if (tooLarge)
        co_return DownloadResult{std::nullopt, QStringLiteral("larger than %1 bytes").arg(limit)};
    if (reply->error() != QNetworkReply::NoError)
        co_return DownloadResult{std::nullopt, reply->errorString()};
    // The redirect policy forbids only a step from HTTPS down to HTTP; an address that was plain
    // HTTP from the start is refused here, by the final address.
    if (reply->url().scheme() != QStringLiteral("https"))
        co_return DownloadResult{std::nullopt, QStringLiteral("not fetched over HTTPS")};
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status != 200)
        co_return DownloadResult{std::nullopt, QStringLiteral("status %1").arg(status)};
    co_return DownloadResult{reply->readAll(), {}};
}

} // namespace quimo
