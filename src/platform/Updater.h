#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QUrl>

#include <expected>
#include <functional>
#include <memory>
#include <optional>

namespace quimo {

// The bytes of a download, or why there are none (a status, a network
// error, too many bytes).
struct DownloadResult {
    std::optional<QByteArray> bytes;
    QString error;
};

// Where a verified package goes to be installed: the desktop's software
// installer. Absent on many desktops, and always in tests.
class PackageInstaller
{
public:
    virtual ~PackageInstaller() = default;
    virtual bool available() const = 0;
    // Hands the package file over; the installer asks the user itself. False
    // when it could not be handed over.
    virtual bool install(const QString &packagePath) = 0;
};

// Installs a newer version the only way that is safe here: a package fetched
// from the feed's download address is installed only when its detached
// Ed25519 signature (the same address followed by ".sig", 64 bytes raw or in
// Base64) verifies against the public key built into the program, and then
// only through the desktop's software installer. In every other case (no
// download address, no installer, a signature that is missing, malformed or
// made by another key, a failed download) the release page opens in the
// browser instead, so the user can update by hand.
class Updater : public QObject
{
    Q_OBJECT
public:
    enum class Outcome { handedToInstaller, releasePageOpened, busy };

    // The bytes at an address, at most `limit` of them; an error text when
    // they could not be had (or there were more).
    using Download = std::function<QCoro::Task<DownloadResult>(QUrl url, qint64 limit)>;
    using Verify = std::function<bool(const QByteArray &publicKey, const QByteArray &message,
                                      const QByteArray &signature)>;

    struct Parts {
        QByteArray publicKey;       // raw 32 bytes
        QUrl releasePage;
        QString packageFolder;      // where verified packages are written (made 0700 if missing)
        Download download;
        Verify verify;
        std::shared_ptr<PackageInstaller> installer;
        std::function<void(const QUrl &)> openUrl;
    };

    static constexpr qint64 kSignatureLimit = 1024;
    static constexpr qint64 kPackageLimit = qint64(512) * 1024 * 1024;

    explicit Updater(Parts parts, QObject *parent = nullptr);

    // The update button: install the package at `downloadUrl` if it is
    // signed, else open the release page. One at a time; a second press
    // while one runs is `busy`.
    QCoro::Task<Outcome> installUpdate(std::optional<QString> downloadUrl);

    // The public key built into this program (a build setting), raw bytes.
    static QByteArray builtInPublicKey();
    // The release page built into this program (a build setting).
    static QUrl builtInReleasePage();
    // The signature of a ".sig" file: 64 raw bytes, or their Base64 text.
    static std::optional<QByteArray> parseSignature(const QByteArray &file);
    // An HTTPS GET through the system's TLS, following only redirects that
    // stay on HTTPS, failing beyond `limit` bytes.
    static QCoro::Task<DownloadResult> httpsDownload(QUrl url, qint64 limit);

private:
    QCoro::Task<Outcome> tryInstall(QUrl package);
    Outcome openReleasePage(const QString &why);
    std::optional<QString> writePackage(const QUrl &source, const QByteArray &bytes);

    Parts m_parts;
    bool m_busy = false;
};

} // namespace quimo
