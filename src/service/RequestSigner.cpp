#include "RequestSigner.h"

#include "core/AppPaths.h"
#include "core/KeychainWrapper.h"
#include "core/Log.h"

#include <QDateTime>
#include <QFile>

#include <openssl/core_names.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <cmath>
#include <mutex>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace quimo {

void EvpPkeyDeleter::operator()(EVP_PKEY *key) const
{
    EVP_PKEY_free(key);
}

QString DeviceKeyError::description() const
{
    QString name;
    switch (kind) {
    case Kind::creation:
        name = QStringLiteral("creation");
        break;
    case Kind::publicRepresentation:
        name = QStringLiteral("publicRepresentation");
        break;
    case Kind::signature:
        name = QStringLiteral("signature");
        break;
    case Kind::publicKey:
        name = QStringLiteral("publicKey");
        break;
    case Kind::storedKeyUnreadable:
        name = QStringLiteral("storedKeyUnreadable");
        break;
    }
    return detail.isEmpty() ? QStringLiteral("DeviceKeyError.%1").arg(name)
                            : QStringLiteral("DeviceKeyError.%1(%2)").arg(name, detail);
}

namespace RequestSigner {
namespace {

std::mutex timeMutex;
std::function<double()> timeSource;

// Serialises the lookup-then-create of the key between the tasks of this process.
std::mutex creationMutex;

// Set once; read and written from any thread.
std::atomic<bool> loggedUnreadableKey{false};

double nowSeconds()
{
    std::lock_guard lock(timeMutex);
    if (timeSource)
        return timeSource();
    return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
}

QString openSslError()
{
    const unsigned long code = ERR_get_error();
    ERR_clear_error();
    if (!code)
        return QStringLiteral("nil");
    char text[256];
    ERR_error_string_n(code, text, sizeof text);
    return QString::fromLatin1(text);
}

const QString &account()
{
    static const QString a = QString::fromLatin1(kDeviceKeyAccount);
    return a;
}

enum class Lookup { found, absent, failed };

struct LookupResult {
    Lookup outcome;
    DeviceKey key;
    DeviceKeyError error;
};

LookupResult lookup()
{
    QByteArray der;
    const int status = KeychainWrapper::backend()->copyMatching(KeychainWrapper::kService, account(), der);
    if (status == KeychainBackend::kItemNotFound)
        return {Lookup::absent, nullptr, {}};
    if (status != KeychainBackend::kSuccess)
        return {Lookup::failed, nullptr, {DeviceKeyError::Kind::creation, QStringLiteral("keychain status %1").arg(status)}};
    const unsigned char *p = reinterpret_cast<const unsigned char *>(der.constData());
    DeviceKey key(d2i_AutoPrivateKey(nullptr, &p, long(der.size())));
    if (!key || !EVP_PKEY_is_a(key.get(), "EC") || EVP_PKEY_get_bits(key.get()) != 256) {
        ERR_clear_error();
        // Never replaced on our own: the service knows this device by that key.
        if (!loggedUnreadableKey.exchange(true))
            Log::error(QStringLiteral("RequestSigner"),
                       QStringLiteral("the stored device key cannot be read; requests stay unsigned"));
        return {Lookup::failed, nullptr, {DeviceKeyError::Kind::storedKeyUnreadable, {}}};
    }
    return {Lookup::found, std::move(key), {}};
}

// Other processes of the same user (a second `quimo --print-device-key`, the
// running application) make keys too: an exclusive lock on a file beside the
// keychain file serialises them. The lock is released when the descriptor closes.
class CreationLock
{
public:
    CreationLock()
    {
        const QString dir = AppPaths::dataDir() + QStringLiteral("/Keychain");
        if (!AppPaths::ensureDir(dir, 0700))
            return;
        const QByteArray path = QFile::encodeName(dir + QStringLiteral("/.deviceKey.lock"));
        m_fd = ::open(path.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (m_fd >= 0) {
            while (::flock(m_fd, LOCK_EX) != 0 && errno == EINTR) {
            }
        }
    }
    ~CreationLock()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    CreationLock(const CreationLock &) = delete;
    CreationLock &operator=(const CreationLock &) = delete;

private:
    int m_fd = -1;
};

std::expected<DeviceKey, DeviceKeyError> createKey()
{
    std::lock_guard lock(creationMutex);
    CreationLock fileLock;
    // Another task or process may have made it while we waited.
    LookupResult again = lookup();
    if (again.outcome == Lookup::found)
        return std::move(again.key);
    if (again.outcome == Lookup::failed)
        return std::unexpected(again.error);

    DeviceKey key(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
    QString failure;
    if (key) {
        unsigned char *der = nullptr;
        const int length = i2d_PrivateKey(key.get(), &der);
        if (length > 0) {
            const QByteArray bytes(reinterpret_cast<const char *>(der), length);
            OPENSSL_clear_free(der, size_t(length));
            const int status = KeychainWrapper::backend()->add(KeychainWrapper::kService, account(), bytes);
            if (status == KeychainBackend::kSuccess)
                return key;
            failure = QStringLiteral("keychain status %1").arg(status);
        } else {
            failure = openSslError();
        }
    } else {
        failure = openSslError();
    }
    Log::error(QStringLiteral("RequestSigner"), QStringLiteral("software key create failed (dp=0): %1").arg(failure));
    LookupResult last = lookup();
    if (last.outcome == Lookup::found)
        return std::move(last.key);
    return std::unexpected(DeviceKeyError{DeviceKeyError::Kind::creation, failure});
}

} // namespace

QByteArray signedMessage(const QString &method, const QString &path, const QString &timestamp, const QByteArray &body)
{
    QByteArray message;
    message.reserve(method.size() + path.size() + timestamp.size() + 3 + body.size());
    message += method.toUtf8();
    message += '\n';
    message += path.toUtf8();
    message += '\n';
    message += timestamp.toUtf8();
    message += '\n';
    message += body;
    return message;
}

QString timestampText(double secondsSince1970)
{
    return QString::number(qint64(std::floor(secondsSince1970)));
}

void setTimeSource(std::function<double()> source)
{
    std::lock_guard lock(timeMutex);
    timeSource = std::move(source);
}

std::expected<DeviceKey, DeviceKeyError> devicePrivateKey()
{
    LookupResult found = lookup();
    switch (found.outcome) {
    case Lookup::found:
        return std::move(found.key);
    case Lookup::failed:
        return std::unexpected(found.error);
    case Lookup::absent:
        break;
    }
    return createKey();
}

std::optional<Signature> sign(const QByteArray &body, const QString &credential, const QString &method,
                              const QString &path)
{
    if (credential.isEmpty())
        return std::nullopt;
    const QString timestamp = timestampText(nowSeconds());
    const QByteArray message = signedMessage(method, path, timestamp, body);
    auto key = devicePrivateKey();
    if (!key)
        return std::nullopt;

    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    size_t length = 0;
    if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, EVP_sha256(), nullptr, key->get()) != 1
        || EVP_DigestSign(ctx.get(), nullptr, &length, reinterpret_cast<const unsigned char *>(message.constData()),
                          size_t(message.size()))
               != 1) {
        ERR_clear_error();
        return std::nullopt;
    }
    QByteArray der(qsizetype(length), Qt::Uninitialized);
    if (EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char *>(der.data()), &length,
                       reinterpret_cast<const unsigned char *>(message.constData()), size_t(message.size()))
        != 1) {
        ERR_clear_error();
        return std::nullopt;
    }
    der.truncate(qsizetype(length));
    return Signature{QString::fromLatin1(der.toBase64()), timestamp};
}

std::expected<QString, DeviceKeyError> devicePublicKeyBase64()
{
    auto key = devicePrivateKey();
    if (!key)
        return std::unexpected(key.error());
    size_t length = 0;
    if (EVP_PKEY_get_octet_string_param(key->get(), OSSL_PKEY_PARAM_ENCODED_PUBLIC_KEY, nullptr, 0, &length) != 1
        || length == 0) {
        ERR_clear_error();
        return std::unexpected(DeviceKeyError{DeviceKeyError::Kind::publicKey, {}});
    }
    QByteArray point(qsizetype(length), Qt::Uninitialized);
    if (EVP_PKEY_get_octet_string_param(key->get(), OSSL_PKEY_PARAM_ENCODED_PUBLIC_KEY,
                                        reinterpret_cast<unsigned char *>(point.data()), length, &length)
        != 1)
        return std::unexpected(DeviceKeyError{DeviceKeyError::Kind::publicRepresentation, openSslError()});
    point.truncate(qsizetype(length));
    if (point.size() != 65 || quint8(point.at(0)) != 0x04)
        return std::unexpected(DeviceKeyError{DeviceKeyError::Kind::publicKey, {}});
    return QString::fromLatin1(point.toBase64());
}

} // namespace RequestSigner
} // namespace quimo
