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

// What the release key signs for one package: the package's name, version,
// architecture and the SHA-256 of its bytes. The signature covers the
// statement, never a file's bytes alone, so nothing the key ever signed for
// another purpose (an older package, a notes file) passes for an update.
struct PackageStatement {
    QString name;
    QString version;
    QString architecture;
    QByteArray sha256; // 32 raw bytes

    // The signed bytes are this prefix followed by the statement file itself.
    static inline const QByteArray kSignedPrefix = QByteArrayLiteral("quimo-update-statement-v1\n");
    // A JSON object holding exactly the text members "name", "version",
    // "architecture" and "sha256" (64 lower-case hex digits); nothing else
    // reads as a statement.
    static std::optional<PackageStatement> parse(const QByteArray &file);
    // "<name>_<version>_<architecture>.deb": the one file name it describes.
    QString fileName() const;
};

// Installs a newer version the only way that is safe here. Next to the
// package at the feed's download address lie its statement ("<address>.statement")
// and the statement's detached Ed25519 signature ("<address>.statement.sig",
// 64 bytes raw or in Base64). The package is installed, through the desktop's
// software installer, only when the signature verifies against the public
// key built into the program and the statement names this program's package,
// the feed's version (a strict version newer than the running one), this
// machine's architecture, the address's file name and the SHA-256 of the
// bytes downloaded. In every other case (no download address, no installer,
// any check failing, a failed download) the release page opens in the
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
        QString packageName;        // this program's package ("quimo")
        QString currentVersion;     // the running version
        QString architecture;       // this machine's, as packages name it ("amd64")
        QUrl releasePage;
        QString packageFolder;      // where verified packages are written (made 0700 if missing)
        Download download;
        Verify verify;
        std::shared_ptr<PackageInstaller> installer;
        std::function<void(const QUrl &)> openUrl;
    };

    static constexpr qint64 kSignatureLimit = 1024;
    static constexpr qint64 kStatementLimit = 4096;
    static constexpr qint64 kPackageLimit = qint64(512) * 1024 * 1024;

    explicit Updater(Parts parts, QObject *parent = nullptr);

    // The update button: install the package at `downloadUrl`, offered by
    // the feed as `feedVersion`, if its signed statement holds, else open
    // the release page. One at a time; a second press while one runs is `busy`.
    QCoro::Task<Outcome> installUpdate(std::optional<QString> downloadUrl, std::optional<QString> feedVersion);

    // The public key built into this program (a build setting), raw bytes.
    static QByteArray builtInPublicKey();
    // The release page built into this program (a build setting).
    static QUrl builtInReleasePage();
    // The running machine's architecture as Debian packages name it.
    static QString packageArchitecture();
    // The signature of a ".sig" file: 64 raw bytes, or their Base64 text.
    static std::optional<QByteArray> parseSignature(const QByteArray &file);
    // An HTTPS GET through the system's TLS, following only redirects that
    // stay on HTTPS, failing beyond `limit` bytes.
    static QCoro::Task<DownloadResult> httpsDownload(QUrl url, qint64 limit);

private:
    QCoro::Task<Outcome> tryInstall(QUrl package, QString feedVersion);
    // Why the statement does not describe the package offered, or nothing.
    std::optional<QString> statementMismatch(const PackageStatement &statement, const QUrl &package,
                                             const QString &feedVersion) const;
    Outcome openReleasePage(const QString &why);
    std::optional<QString> writePackage(const QUrl &source, const QByteArray &bytes);

    Parts m_parts;
    bool m_busy = false;
};

} // namespace quimo
