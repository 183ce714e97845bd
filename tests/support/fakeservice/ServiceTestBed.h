#pragma once

#include "FakeHostedService.h"
#include "RecordingClock.h"
#include "ServiceWords.h"

#include "core/KeychainWrapper.h"
#include "service/PinnedSession.h"
#include "service/ProxyClient.h"
#include "service/RequestSigner.h"
#include "service/ServiceConfig.h"
#include "support/TempHome.h"

#include <memory>

namespace quimo::test {

// Everything a transport test needs: a temporary home, an in-memory keychain
// holding a credential, a device key registered with a fresh fake service,
// the client pointed at it, and a recording clock for the waits.
struct ServiceTestBed {
    static constexpr char kCredential[] = "test-credential";

    TempHome home;
    std::shared_ptr<MemoryKeychainBackend> keychain = std::make_shared<MemoryKeychainBackend>();
    std::unique_ptr<FakeHostedService> service;
    RecordingClock clock;

    explicit ServiceTestBed(FakeHostedService::Options options = {})
    {
        KeychainWrapper::setBackend(keychain);
        KeychainWrapper::save(KeychainKey::serviceCredential, QString::fromLatin1(kCredential));
        service = std::make_unique<FakeHostedService>(options);
        service->registerDevice(RequestSigner::devicePublicKeyBase64().value_or(QString()),
                                QString::fromLatin1(kCredential));
        service->configureClient();
        ProxyClient::setClock(&clock);
    }

    ~ServiceTestBed()
    {
        ProxyClient::setClock(nullptr);
        PinnedSession::setIdleClock(nullptr);
        ServiceConfig::reset();
        KeychainWrapper::setBackend(nullptr);
    }

    QString endpoint(const QString &path) const { return service->baseUrl() + path; }
};

// Keeps the keychain in Quimo's private file under `home`, there but damaged:
// `contents` do not read as keychain items. Answers the file's path.
inline QString damageKeychain(const TempHome &home, const QByteArray &contents = "{\"app.quimo\":")
{
    const QString file = home.writeFile(QStringLiteral(".local/share/Quimo/Keychain/items.json"), contents);
    KeychainWrapper::setBackend(std::make_shared<FileKeychainBackend>(file));
    return file;
}

} // namespace quimo::test
