/*
 * Reads, saves and removes single keychain items through a replaceable backend, and implements the
 * backends that keep items in memory, in a JSON file, or in one store with a second behind it. A
 * call turns its key into an account name, takes the shared backend pointer and maps the returned
 * status to a value or a KeychainError. By default the Secret Service is tried first and the
 * private file takes over once that service is unavailable, for as long as the backend object
 * lives. The file backend rereads the whole document on each call, under one lock.
 */
#include "KeychainWrapper.h"
#include "WholeFileWrite.h"

#include "AppPaths.h"
#include "Json.h"
#include "Log.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <map>
#include <mutex>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quimo {

// These strings are the account names items are stored under, so changing one makes items saved
// under the old name unfindable.
QString keychainKeyRawValue(KeychainKey key)
{
    switch (key) {
    case KeychainKey::serviceCredential:
        return QStringLiteral("app.quimo.service-credential");
    case KeychainKey::lastSeenVersion:
        return QStringLiteral("app.quimo.last-seen-version");
    }
    return {};
}

std::optional<KeychainKey> keychainKeyFromRawValue(const QString &raw)
{
    // The search runs over allKeychainKeys(), and the comparison is exact, so case matters; an
    // enumerator left out of that list would not be found here.
    for (KeychainKey key : allKeychainKeys())
        if (keychainKeyRawValue(key) == raw)
            return key;
    return std::nullopt;
}

const std::vector<KeychainKey> &allKeychainKeys()
{
    static const std::vector<KeychainKey> keys{KeychainKey::serviceCredential, KeychainKey::lastSeenVersion};
    return keys;
}

QString KeychainError::description() const
{
    switch (kind) {
    case Kind::saveFailed:
        return QStringLiteral("KeychainError.saveFailed(%1)").arg(status);
    case Kind::readFailed:
        return QStringLiteral("KeychainError.readFailed(%1)").arg(status);
    case Kind::deleteFailed:
        return QStringLiteral("KeychainError.deleteFailed(%1)").arg(status);
    case Kind::unexpectedData:
        return QStringLiteral("KeychainError.unexpectedData");
    }
    return {};
}

// ---- the wrapper ----------------------------------------------------------

namespace KeychainWrapper {
namespace {

// Guards the pointer below, not the calls made through it: those run after it is released, and the
// memory and file backends lock for themselves.
std::mutex backendMutex;
std::shared_ptr<KeychainBackend> currentBackend;

// Decoding replaces malformed bytes with U+FFFD, so they do not survive the round trip: the single
// byte FF comes back as EF BF BD and compares unequal. Empty data passes.
bool isUtf8(const QByteArray &data)
{
    QString decoded = QString::fromUtf8(data);
    return decoded.toUtf8() == data;
}

} // namespace

// Built on first use, under the lock so that two threads cannot each make one. Callers get their
// own shared_ptr, which keeps a backend alive through their call even if setBackend replaces it
// meanwhile.
std::shared_ptr<KeychainBackend> backend()
{
    std::lock_guard lock(backendMutex);
    if (!currentBackend) {
        currentBackend = std::make_shared<FallbackKeychainBackend>(
            std::make_shared<SecretServiceKeychainBackend>(),
            std::make_shared<FileKeychainBackend>(AppPaths::dataDir() + QStringLiteral("/Keychain/items.json")));
    }
    return currentBackend;
}

// Passing null makes the next backend() call build the default again, with its switch to the file
// reset.
void setBackend(std::shared_ptr<KeychainBackend> backend)
{
    std::lock_guard lock(backendMutex);
    currentBackend = std::move(backend);
}

std::expected<std::optional<QString>, KeychainError> read(KeychainKey key)
{
    QByteArray data;
    const std::shared_ptr<KeychainBackend> be = backend();
    const int status = be->copyMatching(kService, keychainKeyRawValue(key), data);
    // An absent item is a successful read with no value, which callers can tell from a stored
    // empty string.
    if (status == KeychainBackend::kItemNotFound)
        return std::optional<QString>{};
    if (status != KeychainBackend::kSuccess)
        return std::unexpected(KeychainError{KeychainError::Kind::readFailed, status,
                                             status == KeychainBackend::kDamagedFile ? be->privateFile() : QString()});
    if (!isUtf8(data))
        return std::unexpected(KeychainError{KeychainError::Kind::unexpectedData, 0, {}});
    return std::optional<QString>{QString::fromUtf8(data)};
}

// Tries update first and adds only on kItemNotFound, because the memory and file backends refuse
// an add over an existing item. Any other status ends the save, so a refusal is not followed by a
// second write.
std::expected<void, KeychainError> save(KeychainKey key, const QString &value)
{
    const QByteArray data = value.toUtf8();
    const QString account = keychainKeyRawValue(key);
    auto be = backend();
    const int updated = be->update(kService, account, data);
    if (updated == KeychainBackend::kSuccess)
        return {};
    if (updated != KeychainBackend::kItemNotFound)
        return std::unexpected(KeychainError{KeychainError::Kind::saveFailed, updated, {}});
    const int added = be->add(kService, account, data);
    if (added != KeychainBackend::kSuccess)
        return std::unexpected(KeychainError{KeychainError::Kind::saveFailed, added, {}});
    return {};
}

std::expected<void, KeychainError> remove(KeychainKey key)
{
    const int status = backend()->remove(kService, keychainKeyRawValue(key));
    if (status == KeychainBackend::kSuccess || status == KeychainBackend::kItemNotFound)
        return {};
    return std::unexpected(KeychainError{KeychainError::Kind::deleteFailed, status, {}});
}

} // namespace KeychainWrapper

// ---- memory backend -------------------------------------------------------

struct MemoryKeychainBackend::Impl {
    std::mutex mutex;
    std::map<std::pair<QString, QString>, QByteArray> items;
    std::map<Operation, int> failures;

    // The caller must hold the mutex. 0 means no failure is set, which works because setFailure
    // erases an entry rather than storing 0.
    int failure(Operation op)
    {
        auto it = failures.find(op);
        return it == failures.end() ? 0 : it->second;
    }
};

MemoryKeychainBackend::MemoryKeychainBackend() : d(std::make_shared<Impl>()) {}

int MemoryKeychainBackend::copyMatching(const QString &service, const QString &account, QByteArray &data)
{
    std::lock_guard lock(d->mutex);
    // The injected refusal comes before the lookup, so it is returned whether or not the item
    // exists, and data stays untouched.
    if (int f = d->failure(Operation::copyMatching))
        return f;
    auto it = d->items.find({service, account});
    if (it == d->items.end())
        return kItemNotFound;
    data = it->second;
    return kSuccess;
}

int MemoryKeychainBackend::update(const QString &service, const QString &account, const QByteArray &data)
{
    std::lock_guard lock(d->mutex);
    if (int f = d->failure(Operation::update))
        return f;
    auto it = d->items.find({service, account});
    if (it == d->items.end())
        return kItemNotFound;
    it->second = data;
    return kSuccess;
}

int MemoryKeychainBackend::add(const QString &service, const QString &account, const QByteArray &data)
{
    std::lock_guard lock(d->mutex);
    if (int f = d->failure(Operation::add))
        return f;
    if (d->items.contains({service, account}))
        return -25299; // duplicate item
    d->items[{service, account}] = data;
    return kSuccess;
}

int MemoryKeychainBackend::remove(const QString &service, const QString &account)
{
    std::lock_guard lock(d->mutex);
    if (int f = d->failure(Operation::remove))
        return f;
    return d->items.erase({service, account}) ? kSuccess : kItemNotFound;
}

void MemoryKeychainBackend::setFailure(Operation operation, int status)
{
    std::lock_guard lock(d->mutex);
    if (status == 0)
        d->failures.erase(operation);
    else
        d->failures[operation] = status;
}

int MemoryKeychainBackend::itemCount() const
{
    std::lock_guard lock(d->mutex);
    return int(d->items.size());
}

void MemoryKeychainBackend::putRaw(const QString &service, const QString &account, const QByteArray &data)
{
    std::lock_guard lock(d->mutex);
    d->items[{service, account}] = data;
}

// ---- file backend ---------------------------------------------------------

namespace {

// Each operation holds it from load to store: without it two saves could both start from the same
// old document, and the later write would drop the earlier one's item.
std::mutex fileMutex; // one process-wide lock: every file backend is the same file in practice

// {"<service>": {"<account>": "<base64>"}}
int loadItems(const QString &path, json &items)
{
    const QByteArray native = QFile::encodeName(path);
    // O_NOFOLLOW makes the open fail with ELOOP when the path's last component is a symbolic link,
    // and that errno becomes the status.
    const int fd = ::open(native.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        // A missing file counts as an empty store, so the first add can create it. An empty file
        // does not: it fails to parse below and is reported as damaged.
        if (errno == ENOENT) {
            items = json::object();
            return KeychainBackend::kSuccess;
        }
        return errno;
    }
    QFile file;
    // On success QFile owns the descriptor and closes it; after a failed open it is still ours to
    // close.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return EIO;
    }
    const QByteArray bytes = file.readAll();
    // The last argument turns exceptions off, so bad syntax gives a discarded value. Valid JSON
    // that is not an object, such as [], is refused too.
    items = json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
    if (items.is_discarded() || !items.is_object()) {
        // Said once a file, in words a person reads: every request after it
        // fails for want of the credential and the key, and is worded so.
        static QSet<QString> told; // under fileMutex, as every caller holds it
        if (!told.contains(path)) {
            told.insert(path);
            Log::error(QStringLiteral("Keychain"),
                       QStringLiteral("the private file %1 is damaged (it does not read as keychain items) and is left as it was: "
                                      "the service credential and this device's key kept in it cannot be read, and none "
                                      "can be saved beside them. Move the file aside to start afresh, then set the "
                                      "credential again and give the service this device's new key")
                           .arg(path));
        }
        // Callers return on this status before they reach storeItems, which is what keeps the
        // damaged file from being overwritten.
        return KeychainBackend::kDamagedFile;
    }
    return KeychainBackend::kSuccess;
}

int storeItems(const QString &path, const json &items)
{
    const QString dir = QFileInfo(path).absolutePath();
    if (!AppPaths::ensureDir(dir, 0700))
        return EACCES;
    // The items on disk are replaced only once every byte of the new ones is
    // there: a full disk must not leave an empty file, which would lose the
    // device key the service knows this device by.
    const auto written = writeWholeFile(path, QByteArray::fromStdString(items.dump()));
    if (!written)
        Log::warning(QStringLiteral("Keychain"), QStringLiteral("could not save the private file (%1: %2); it is left as it was")
                                                     .arg(written.error().step, written.error().message));
    return written ? KeychainBackend::kSuccess : EIO;
}

} // namespace

FileKeychainBackend::FileKeychainBackend(QString filePath) : m_filePath(std::move(filePath)) {}

int FileKeychainBackend::copyMatching(const QString &service, const QString &account, QByteArray &data)
{
    std::lock_guard lock(fileMutex);
    json items;
    if (int status = loadItems(m_filePath, items))
        return status;
    const std::string s = service.toStdString(), a = account.toStdString();
    // The order matters: operator[] on a mutable json inserts null for a missing key and throws on
    // a string, so each level is checked before it is indexed. A value that is not a string counts
    // as absent.
    if (!items.contains(s) || !items[s].is_object() || !items[s].contains(a) || !items[s][a].is_string())
        return kItemNotFound;
    data = QByteArray::fromBase64(QByteArray::fromStdString(items[s][a].get<std::string>()));
    return kSuccess;
}

int FileKeychainBackend::update(const QString &service, const QString &account, const QByteArray &data)
{
    std::lock_guard lock(fileMutex);
    json items;
    if (int status = loadItems(m_filePath, items))
        return status;
    const std::string s = service.toStdString(), a = account.toStdString();
    // Unlike copyMatching this accepts a value of another type, so saving over a malformed entry
    // repairs it.
    if (!items.contains(s) || !items[s].is_object() || !items[s].contains(a))
        return kItemNotFound;
    // Base64 lets arbitrary bytes sit in a JSON string, which must be UTF-8: the bytes of "hi" are
    // stored as "aGk=".
    items[s][a] = data.toBase64().toStdString();
    return storeItems(m_filePath, items);
}

int FileKeychainBackend::add(const QString &service, const QString &account, const QByteArray &data)
{
    std::lock_guard lock(fileMutex);
    json items;
    if (int status = loadItems(m_filePath, items))
        return status;
    const std::string s = service.toStdString(), a = account.toStdString();
    if (!items.contains(s) || !items[s].is_object())
        items[s] = json::object();
    if (items[s].contains(a))
        return -25299;
    items[s][a] = data.toBase64().toStdString();
    return storeItems(m_filePath, items);
}

int FileKeychainBackend::remove(const QString &service, const QString &account)
{
    std::lock_guard lock(fileMutex);
    json items;
    if (int status = loadItems(m_filePath, items))
        return status;
    const std::string s = service.toStdString(), a = account.toStdString();
    if (!items.contains(s) || !items[s].is_object() || !items[s].contains(a))
        return kItemNotFound;
    items[s].erase(a);
    return storeItems(m_filePath, items);
}

// ---- fallback -------------------------------------------------------------

FallbackKeychainBackend::FallbackKeychainBackend(std::shared_ptr<KeychainBackend> primary,
                                                 std::shared_ptr<KeychainBackend> fallback)
    : m_primary(std::move(primary)), m_fallback(std::move(fallback))
{
}

bool FallbackKeychainBackend::usingFallback() const
{
    return m_useFallback.load();
}

// Runs call on the primary, and runs it again on the fallback if the primary is unavailable, so
// the operation that discovers this still completes. Other refusals are returned as they are.
template <typename Call>
int FallbackKeychainBackend::dispatch(Call call)
{
    if (!m_useFallback.load()) {
        const int status = call(*m_primary);
        if (status != kServiceUnavailable)
            return status;
        // The exchange lets just one of several threads that get here together write the warning.
        if (!m_useFallback.exchange(true)) {
            const QString file = m_fallback->privateFile();
            const QString where = file.isEmpty() ? QString() : QStringLiteral(" in ") + file;
            Log::warning(QStringLiteral("Keychain"),
                         QStringLiteral("no unlocked Secret Service answered; keeping keychain items in a private file%1").arg(where));
        }
    }
    return call(*m_fallback);
}

int FallbackKeychainBackend::copyMatching(const QString &service, const QString &account, QByteArray &data)
{
    const int status = dispatch([&](KeychainBackend &b) { return b.copyMatching(service, account, data); });
    // After a switch the status already came from the fallback, so a second lookup is needed only
    // while the primary is in use.
    if (status == kItemNotFound && !m_useFallback.load())
        return m_fallback->copyMatching(service, account, data);
    return status;
}

void FallbackKeychainBackend::dropFallbackCopy(const QString &service, const QString &account)
{
    // A copy kept in the file while the service was away would be served again
    // the next time the service is locked, bringing back a replaced (perhaps
    // revoked) value: the service now holds the item, so the file must not.
    const int status = m_fallback->remove(service, account);
    if (status != kSuccess && status != kItemNotFound)
        Log::warning(QStringLiteral("Keychain"),
                     QStringLiteral("could not remove an older copy of %1 from the private file (%2)").arg(account).arg(status));
}

// An item held only in the file gets kItemNotFound from the primary; save then calls add, which
// puts it in the primary and drops the file copy.
int FallbackKeychainBackend::update(const QString &service, const QString &account, const QByteArray &data)
{
    const int status = dispatch([&](KeychainBackend &b) { return b.update(service, account, data); });
    // The switch to the fallback is one-way: still on the primary means the primary took the value.
    if (status == kSuccess && !m_useFallback.load())
        dropFallbackCopy(service, account);
    return status;
}

int FallbackKeychainBackend::add(const QString &service, const QString &account, const QByteArray &data)
{
    const int status = dispatch([&](KeychainBackend &b) { return b.add(service, account, data); });
    // The switch to the fallback is one-way: still on the primary means the primary took the value.
    if (status == kSuccess && !m_useFallback.load())
        dropFallbackCopy(service, account);
    return status;
}

int FallbackKeychainBackend::remove(const QString &service, const QString &account)
{
    const int status = dispatch([&](KeychainBackend &b) { return b.remove(service, account); });
    if (!m_useFallback.load() && (status == kSuccess || status == kItemNotFound)) {
        // An item saved to the file while the service was away goes too.
        const int fileStatus = m_fallback->remove(service, account);
        // The primary may say kItemNotFound while the file held the item; something was removed,
        // so the answer is success.
        if (fileStatus == kSuccess)
            return kSuccess;
    }
    return status;
}

} // namespace quimo
