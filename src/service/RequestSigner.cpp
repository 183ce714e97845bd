/*
 * Signs requests with a private key that belongs to this device and is kept in the keychain.
 * sign() joins method, path, timestamp and body into one message, gets the key from
 * devicePrivateKey() and returns the signature with the timestamp it covers. devicePrivateKey()
 * looks the key up first and goes on to createKey() only when the keychain says there is none;
 * creation runs under a mutex and then a file lock. Any other keychain failure, or a key that does
 * not read, ends in an error and not in a new key.
 */
#include "RequestSigner.h"

#include "Cryptography.h"

#include "core/AppPaths.h"
#include "core/KeychainWrapper.h"
#include "core/Log.h"

#include <QDateTime>
#include <QFile>

#include <cmath>
#include <mutex>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace quimo {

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
    // The two-argument arg() fills both places in one pass, so a "%1" inside the detail is left as
    // it is.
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

// An installed source runs while timeMutex is held, so it must not call setTimeSource() or sign():
// the mutex is not recursive and the thread would wait for itself.
double nowSeconds()
{
    std::lock_guard lock(timeMutex);
    if (timeSource)
        return timeSource();
    return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
}

const QString &account()
{
    static const QString a = QString::fromLatin1(kDeviceKeyAccount);
    return a;
}

// Only `absent` allows a key to be made. `failed` means that a key may exist but could not be
// fetched or read.
enum class Lookup { found, absent, failed };

struct LookupResult {
    Lookup outcome;
    DeviceKey key;
    DeviceKeyError error;
};

LookupResult lookup(const QuimoCryptoApi &crypto)
{
    QByteArray der;
    const int status = KeychainWrapper::backend()->copyMatching(KeychainWrapper::kService, account(), der);
    if (status == KeychainBackend::kItemNotFound)
        return {Lookup::absent, {}, {}};
    if (status != KeychainBackend::kSuccess)
        return {Lookup::failed, {}, {DeviceKeyError::Kind::creation, QStringLiteral("keychain status %1").arg(status)}};
    if (!crypto.keyReadable(&der)) {
        // Never replaced on our own: the service knows this device by that key.
        if (!loggedUnreadableKey.exchange(true))
            Log::error(QStringLiteral("RequestSigner"),
                       QStringLiteral("the stored device key cannot be read; requests stay unsigned"));
        return {Lookup::failed, {}, {DeviceKeyError::Kind::storedKeyUnreadable, {}}};
    }
    return {Lookup::found, std::move(der), {}};
}

// Other processes of the same user (a second `quimo --print-device-key`, the
// running application) make keys too: an exclusive lock on a file beside the
// keychain file serialises them. The lock is released when the descriptor closes.
class CreationLock
{
public:
    // When the folder or the file cannot be opened, m_fd stays -1 and creation goes on with the
    // mutex alone.
    CreationLock()
    {
        const QString dir = AppPaths::dataDir() + QStringLiteral("/Keychain");
        if (!AppPaths::ensureDir(dir, 0700))
            return;
        const QByteArray path = QFile::encodeName(dir + QStringLiteral("/.deviceKey.lock"));
        // O_CLOEXEC matters for the lock: a program started meanwhile would otherwise inherit the
        // descriptor and keep the lock held after it is closed here. O_NOFOLLOW makes the open
        // fail if the name is a symbolic link.
        m_fd = ::open(path.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (m_fd >= 0) {
            // A signal can interrupt the wait, which is then taken up again; another error ends
            // the loop without the lock.
            while (::flock(m_fd, LOCK_EX) != 0 && errno == EINTR) {
            }
        }
    }
    ~CreationLock()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    // A copy would close the same descriptor twice, the first time while the lock is still needed.
    CreationLock(const CreationLock &) = delete;
    CreationLock &operator=(const CreationLock &) = delete;

private:
    int m_fd = -1;
};

std::expected<DeviceKey, DeviceKeyError> createKey(const QuimoCryptoApi &crypto)
{
    // Taken before the file lock, so at most one thread of this process waits on the file. Both
    // are held until return, which keeps the lookup and the add together.
    std::lock_guard lock(creationMutex);
    CreationLock fileLock;
    // Another task or process may have made it while we waited.
    LookupResult again = lookup(crypto);
    if (again.outcome == Lookup::found)
        return std::move(again.key);
    // No key is made while it is unknown whether the keychain already holds one.
    if (again.outcome == Lookup::failed)
        return std::unexpected(again.error);

    DeviceKey key;
    QString failure;
    if (crypto.keyCreate(&key, &failure)) {
        // A key that could not be stored is not returned: the next call would not find it and
        // would sign with a different one.
        const int status = KeychainWrapper::backend()->add(KeychainWrapper::kService, account(), key);
        if (status == KeychainBackend::kSuccess)
            return key;
        failure = QStringLiteral("keychain status %1").arg(status);
    }
    Log::error(QStringLiteral("RequestSigner"), QStringLiteral("software key create failed (dp=0): %1").arg(failure));
    // The add may have failed because another process stored a key first; that key is then the
    // device's key, and the failure above no longer matters.
    LookupResult last = lookup(crypto);
    if (last.outcome == Lookup::found)
        return std::move(last.key);
    return std::unexpected(DeviceKeyError{DeviceKeyError::Kind::creation, failure});
}

} // namespace

// For POST, /v1/chat, 1700000000 and the body {} this gives 4 + 8 + 10 + 2 bytes and three
// newlines, 27 in all. The body comes last and unchanged, so newlines in it cannot shift the
// fields before it. An empty body still leaves the third newline.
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

// Rounds down to whole seconds: 1700000000.9 becomes "1700000000".
QString timestampText(double secondsSince1970)
{
    return QString::number(qint64(std::floor(secondsSince1970)));
}

// An empty function brings the system clock back.
void setTimeSource(std::function<double()> source)
{
    std::lock_guard lock(timeMutex);
    timeSource = std::move(source);
}

std::expected<DeviceKey, DeviceKeyError> devicePrivateKey()
{
    // Without the module a stored key can be neither checked nor used, and
    // must not be taken for unreadable.
    const QuimoCryptoApi *crypto = Cryptography::api();
    if (!crypto)
        return std::unexpected(DeviceKeyError{DeviceKeyError::Kind::publicKey, QStringLiteral("no cryptography module")});
    // This first lookup takes neither lock, so once a key exists callers do not wait for one
    // another here.
    LookupResult found = lookup(*crypto);
    switch (found.outcome) {
    case Lookup::found:
        return std::move(found.key);
    case Lookup::failed:
        return std::unexpected(found.error);
    case Lookup::absent:
        break;
    }
    return createKey(*crypto);
}

std::optional<Signature> sign(const QByteArray &body, const QString &credential, const QString &method,
                              const QString &path)
{
    // Returns before the key is touched, so a call without a credential never creates one.
    if (credential.isEmpty())
        return std::nullopt;
    // Read once: the text that is signed and the text returned must be the same, or the signature
    // would not match its timestamp.
    const QString timestamp = timestampText(nowSeconds());
    const QByteArray message = signedMessage(method, path, timestamp, body);
    auto key = devicePrivateKey();
    if (!key)
        return std::nullopt;

    QByteArray der;
    // api() needs no null test here, because devicePrivateKey() has already failed when there is
    // no module.
    if (!Cryptography::api()->sign(&*key, &message, &der))
        return std::nullopt;
    return Signature{QString::fromLatin1(der.toBase64()), timestamp};
}

// Creates and stores the key when the device has none yet, so asking for the public half is enough
// to set a device up.
std::expected<QString, DeviceKeyError> devicePublicKeyBase64()
{
    auto key = devicePrivateKey();
    if (!key)
        return std::unexpected(key.error());
    QByteArray point;
    QString failure;
    switch (Cryptography::api()->publicPoint(&*key, &point, &failure)) {
    case kQuimoCryptoPointExported:
        break;
    case kQuimoCryptoPointExportFailed:
        return std::unexpected(DeviceKeyError{DeviceKeyError::Kind::publicRepresentation, failure});
    default:
        return std::unexpected(DeviceKeyError{DeviceKeyError::Kind::publicKey, {}});
    }
    // An uncompressed point is the byte 0x04 followed by two 32-byte coordinates, 65 bytes
    // together, or 88 characters in base64. The size is tested first so that at(0) is not called
    // on an empty array.
    if (point.size() != 65 || quint8(point.at(0)) != 0x04)
        return std::unexpected(DeviceKeyError{DeviceKeyError::Kind::publicKey, {}});
    return QString::fromLatin1(point.toBase64());
}

} // namespace RequestSigner
} // namespace quimo
