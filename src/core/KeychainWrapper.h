#pragma once

#include <QByteArray>
#include <QString>

#include <atomic>
#include <cerrno>
#include <expected>
#include <memory>
#include <optional>
#include <vector>

namespace quimo {

// The items the application keeps in the user's keychain, all under the
// service "app.quimo". The raw value is the item's account name.
enum class KeychainKey {
    serviceCredential,
    lastSeenVersion,
};

QString keychainKeyRawValue(KeychainKey key);
// Only an exact raw value gives a key.
std::optional<KeychainKey> keychainKeyFromRawValue(const QString &raw);
const std::vector<KeychainKey> &allKeychainKeys();

struct KeychainError {
    enum class Kind { saveFailed, readFailed, deleteFailed, unexpectedData };
    Kind kind;
    int status = 0; // the backend's status of the failing call (none for unexpectedData)
    // The private file that does not read as keychain items, when that is
    // why the call failed (status kDamagedFile); empty otherwise.
    QString damagedFile;

    QString description() const;
    bool operator==(const KeychainError &) const = default;
};

// Where items live. Status codes follow the keychain's convention: 0 is success,
// kItemNotFound means no such item, anything else is a refusal.
class KeychainBackend
{
public:
    static constexpr int kSuccess = 0;
    static constexpr int kItemNotFound = -25300;
    // The backend cannot be used at all now (no Secret Service, or it is locked).
    static constexpr int kServiceUnavailable = -25291;
    // The private file is there but does not read as keychain items.
    static constexpr int kDamagedFile = EILSEQ;

    virtual ~KeychainBackend() = default;
    // The private file this backend keeps items in, if it keeps any there.
    virtual QString privateFile() const { return {}; }
    virtual int copyMatching(const QString &service, const QString &account, QByteArray &data) = 0;
    virtual int update(const QString &service, const QString &account, const QByteArray &data) = 0;
    virtual int add(const QString &service, const QString &account, const QByteArray &data) = 0;
    virtual int remove(const QString &service, const QString &account) = 0;
};

// Stateless reads and writes of one item each. Never logs and never retries:
// every failure reaches the caller with the backend's status.
namespace KeychainWrapper {

inline const QString kService = QStringLiteral("app.quimo");

std::expected<std::optional<QString>, KeychainError> read(KeychainKey key);
std::expected<void, KeychainError> save(KeychainKey key, const QString &value);
// Removing an absent item is no error.
std::expected<void, KeychainError> remove(KeychainKey key);

// The backend in use: by default the Secret Service, falling back to a private
// file when none answers. Tests install an in-memory one.
std::shared_ptr<KeychainBackend> backend();
void setBackend(std::shared_ptr<KeychainBackend> backend);

} // namespace KeychainWrapper

// Items in memory only, with injectable refusals for tests.
class MemoryKeychainBackend final : public KeychainBackend
{
public:
    MemoryKeychainBackend();
    int copyMatching(const QString &service, const QString &account, QByteArray &data) override;
    int update(const QString &service, const QString &account, const QByteArray &data) override;
    int add(const QString &service, const QString &account, const QByteArray &data) override;
    int remove(const QString &service, const QString &account) override;

    // Makes every later call of that operation answer `status` (0 clears it).
    enum class Operation { copyMatching, update, add, remove };
    void setFailure(Operation operation, int status);
    int itemCount() const;
    // Puts raw bytes in place, bypassing the wrapper (for malformed-item tests).
    void putRaw(const QString &service, const QString &account, const QByteArray &data);

private:
    struct Impl;
    std::shared_ptr<Impl> d;
};

// Items in one JSON file, mode 0600, in a folder of mode 0700. For machines with
// no Secret Service. The values are never logged.
class FileKeychainBackend final : public KeychainBackend
{
public:
    explicit FileKeychainBackend(QString filePath);
    int copyMatching(const QString &service, const QString &account, QByteArray &data) override;
    int update(const QString &service, const QString &account, const QByteArray &data) override;
    int add(const QString &service, const QString &account, const QByteArray &data) override;
    int remove(const QString &service, const QString &account) override;
    QString privateFile() const override { return m_filePath; }

private:
    QString m_filePath;
};

// The desktop's Secret Service through libsecret's synchronous calls.
// Answers kServiceUnavailable when no service is on the bus or its default
// collection is locked, so callers can fall back without prompting anyone.
class SecretServiceKeychainBackend final : public KeychainBackend
{
public:
    int copyMatching(const QString &service, const QString &account, QByteArray &data) override;
    int update(const QString &service, const QString &account, const QByteArray &data) override;
    int add(const QString &service, const QString &account, const QByteArray &data) override;
    int remove(const QString &service, const QString &account) override;
    bool isAvailable();
};

// Uses `primary` while it answers; once it reports kServiceUnavailable, uses
// `fallback` for the rest of the process and logs that once. Items written to
// the fallback earlier are still found when the primary has no such item, and
// are removed from the fallback once the primary takes a new value for them.
class FallbackKeychainBackend final : public KeychainBackend
{
public:
    FallbackKeychainBackend(std::shared_ptr<KeychainBackend> primary, std::shared_ptr<KeychainBackend> fallback);
    int copyMatching(const QString &service, const QString &account, QByteArray &data) override;
    int update(const QString &service, const QString &account, const QByteArray &data) override;
    int add(const QString &service, const QString &account, const QByteArray &data) override;
    int remove(const QString &service, const QString &account) override;
    QString privateFile() const override { return m_fallback->privateFile(); }
    bool usingFallback() const;

private:
    template <typename Call>
    int dispatch(Call call);
    void dropFallbackCopy(const QString &service, const QString &account);
    std::shared_ptr<KeychainBackend> m_primary;
    std::shared_ptr<KeychainBackend> m_fallback;
    std::atomic<bool> m_useFallback{false};
};

} // namespace quimo
