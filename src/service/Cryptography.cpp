/*
 * Forwards signature checks to a cryptography module that is loaded on first use.
 */
#include "Cryptography.h"

#include "core/LoadableModule.h"

namespace quimo::Cryptography {

const QuimoCryptoApi *api()
{
    // The static is initialized once, even when threads race here, and keeps a null result too, so
    // a failed load is not tried again.
    static const QuimoCryptoApi *const loaded = LoadableModule::api<QuimoCryptoApi>(
        QStringLiteral(QUIMO_CRYPTO_FILE), QStringLiteral(QUIMO_CRYPTO_BUILD_PATH), "quimo_crypto_api",
        kQuimoCryptoApiVersion, QStringLiteral("Service"),
        QStringLiteral("the cryptography module could not be loaded; requests stay unsigned and no "
                       "connection to the service is accepted (%1)"));
    return loaded;
}

bool verifyEd25519(const QByteArray &publicKey, const QByteArray &message, const QByteArray &signature)
{
    const QuimoCryptoApi *crypto = api();
    return crypto && crypto->verifyEd25519(&publicKey, &message, &signature);
}

} // namespace quimo::Cryptography
