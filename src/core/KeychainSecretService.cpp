#include "KeychainWrapper.h"

#include "LoadableModule.h"
#include "secret/SecretEntry.h"

namespace quimo {
namespace {

// Loaded the first time the keychain is used, after the first frame. Without
// the module the Secret Service counts as absent, and the keychain keeps its
// items in its private file.
const QuimoSecretApi *api()
{
    static const QuimoSecretApi *const loaded = LoadableModule::api<QuimoSecretApi>(
        QStringLiteral(QUIMO_SECRET_FILE), QStringLiteral(QUIMO_SECRET_BUILD_PATH), "quimo_secret_api",
        kQuimoSecretApiVersion, QStringLiteral("Keychain"),
        QStringLiteral("the Secret Service module could not be loaded (%1)"));
    return loaded;
}

// Connects and checks that the default collection is unlocked; a locked one
// would make libsecret prompt, which a background call must never do.
const QuimoSecretApi *readyService()
{
    const QuimoSecretApi *secrets = api();
    return secrets && secrets->ready() ? secrets : nullptr;
}

} // namespace

bool SecretServiceKeychainBackend::isAvailable()
{
    return readyService() != nullptr;
}

int SecretServiceKeychainBackend::copyMatching(const QString &service, const QString &account, QByteArray &data)
{
    const QuimoSecretApi *secrets = readyService();
    return secrets ? secrets->lookup(&service, &account, &data) : kServiceUnavailable;
}

int SecretServiceKeychainBackend::update(const QString &service, const QString &account, const QByteArray &data)
{
    QByteArray existing;
    const int found = copyMatching(service, account, existing);
    if (found != kSuccess)
        return found;
    const QuimoSecretApi *secrets = readyService();
    return secrets ? secrets->store(&service, &account, &data) : kServiceUnavailable;
}

int SecretServiceKeychainBackend::add(const QString &service, const QString &account, const QByteArray &data)
{
    const QuimoSecretApi *secrets = readyService();
    return secrets ? secrets->store(&service, &account, &data) : kServiceUnavailable;
}

int SecretServiceKeychainBackend::remove(const QString &service, const QString &account)
{
    const QuimoSecretApi *secrets = readyService();
    return secrets ? secrets->clear(&service, &account) : kServiceUnavailable;
}

} // namespace quimo
