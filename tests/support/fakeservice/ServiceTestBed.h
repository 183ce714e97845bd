#pragma once

#include "FakeHostedService.h"
#include "RecordingClock.h"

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

} // namespace quimo::test
