// Request signing: the signed bytes, the signature against the public key,
// and the device key's life in the keychain.

#include "support/fakeservice/DeviceSignature.h"
#include "support/LogCapture.h"
#include "support/TempHome.h"

#include "core/KeychainWrapper.h"
#include "service/RequestSigner.h"

#include <QTest>
#include <QThread>

#include <atomic>
#include <thread>
#include <vector>

using namespace quimo;

namespace {

const QString kAccount = QString::fromLatin1(RequestSigner::kDeviceKeyAccount);

// Counts additions and can make them slow, to widen the race between tasks.
class CountingBackend final : public KeychainBackend
{
public:
    MemoryKeychainBackend inner;
    std::atomic<int> adds{0};
    int copyMatching(const QString &s, const QString &a, QByteArray &d) override { return inner.copyMatching(s, a, d); }
    int update(const QString &s, const QString &a, const QByteArray &d) override { return inner.update(s, a, d); }
    int add(const QString &s, const QString &a, const QByteArray &d) override
    {
        ++adds;
        QThread::msleep(20);
        return inner.add(s, a, d);
    }
    int remove(const QString &s, const QString &a) override { return inner.remove(s, a); }
};

} // namespace

class TestSigner : public QObject
{
    Q_OBJECT

    std::unique_ptr<test::TempHome> home;
    std::shared_ptr<MemoryKeychainBackend> memory;

private slots:
    void init()
    {
        home = std::make_unique<test::TempHome>();
        memory = std::make_shared<MemoryKeychainBackend>();
        KeychainWrapper::setBackend(memory);
    }

    void cleanup()
    {
        RequestSigner::setTimeSource(nullptr);
        KeychainWrapper::setBackend(nullptr);
        home.reset();
    }

    void signedBytesAreGolden()
    {
        const QByteArray message = RequestSigner::signedMessage(QStringLiteral("POST"), QStringLiteral("/v2/sort"),
                                                                QStringLiteral("1700000000"), {});
        QCOMPARE(message, QByteArray("POST\n/v2/sort\n1700000000\n"));
        QCOMPARE(message.size(), 25);
        QCOMPARE(RequestSigner::signedMessage(QStringLiteral("DELETE"), QStringLiteral("/v2/file-insight"),
                                              QStringLiteral("1"), "{\"a\":1}\n"),
                 QByteArray("DELETE\n/v2/file-insight\n1\n{\"a\":1}\n"));
        QCOMPARE(RequestSigner::timestampText(1700000000.9), QStringLiteral("1700000000"));
        QCOMPARE(RequestSigner::timestampText(1700000000.0), QStringLiteral("1700000000"));
    }

    void signatureVerifiesWithThePublicKey()
    {
        RequestSigner::setTimeSource([] { return 1700000000.9; });
        const QByteArray body = "{\"file\":\"a.pdf\"}";
        const auto signature = RequestSigner::sign(body, QStringLiteral("cred"), QStringLiteral("POST"),
                                                   QStringLiteral("/v2/sort"));
        QVERIFY(signature);
        QCOMPARE(signature->timestamp, QStringLiteral("1700000000"));
        const auto publicKey = RequestSigner::devicePublicKeyBase64();
        QVERIFY(publicKey);
        const QByteArray point = QByteArray::fromBase64(publicKey->toLatin1());
        QCOMPARE(point.size(), 65);
        QCOMPARE(quint8(point.at(0)), quint8(0x04));

        const QByteArray signedBytes = "POST\n/v2/sort\n1700000000\n" + body;
        QVERIFY(test::verifyDeviceSignature(*publicKey, signedBytes, signature->signature));
        // Any change to the signed parts breaks it; the credential is not among them.
        QVERIFY(!test::verifyDeviceSignature(*publicKey, "POST\n/v2/sort\n1700000001\n" + body, signature->signature));
        QVERIFY(!test::verifyDeviceSignature(*publicKey, "GET\n/v2/sort\n1700000000\n" + body, signature->signature));
        QVERIFY(!test::verifyDeviceSignature(*publicKey, signedBytes + " ", signature->signature));
    }

    void emptyCredentialMakesNoKey()
    {
        QVERIFY(!RequestSigner::sign("x", QString(), QStringLiteral("POST"), QStringLiteral("/v2/sort")));
        QCOMPARE(memory->itemCount(), 0);
    }

    void keyIsKeptAndReused()
    {
        const auto first = RequestSigner::devicePublicKeyBase64();
        QVERIFY(first);
        QCOMPARE(memory->itemCount(), 1);
        QByteArray stored;
        QCOMPARE(memory->copyMatching(KeychainWrapper::kService, kAccount, stored), 0);
        QVERIFY(!stored.isEmpty());
        QCOMPARE(RequestSigner::devicePublicKeyBase64().value(), first.value());
        QCOMPARE(memory->itemCount(), 1);
    }

    // Tasks that find no key at the same moment end up with one key between them.
    void concurrentFirstUseMakesOneKey()
    {
        auto counting = std::make_shared<CountingBackend>();
        KeychainWrapper::setBackend(counting);
        std::vector<QString> keys(8);
        std::vector<std::thread> threads;
        for (size_t i = 0; i < keys.size(); ++i)
            threads.emplace_back([&keys, i] { keys[i] = RequestSigner::devicePublicKeyBase64().value_or(QString()); });
        for (auto &t : threads)
            t.join();
        QCOMPARE(counting->adds.load(), 1);
        for (const QString &key : keys)
            QCOMPARE(key, keys.front());
        QVERIFY(!keys.front().isEmpty());
    }

    // The file backend of machines without a Secret Service, used by two
    // backends at once as two processes would.
    void concurrentFirstUseOnTheFileBackend()
    {
        const QString path = home->path() + QStringLiteral("/share/Quimo/Keychain/items.json");
        KeychainWrapper::setBackend(std::make_shared<FileKeychainBackend>(path));
        std::vector<QString> keys(6);
        std::vector<std::thread> threads;
        for (size_t i = 0; i < keys.size(); ++i)
            threads.emplace_back([&keys, i] { keys[i] = RequestSigner::devicePublicKeyBase64().value_or(QString()); });
        for (auto &t : threads)
            t.join();
        for (const QString &key : keys)
            QCOMPARE(key, keys.front());
        QVERIFY(!keys.front().isEmpty());
    }

    void unreadableKeyIsNeverReplaced()
    {
        test::LogCapture log;
        memory->putRaw(KeychainWrapper::kService, kAccount, "not a key");
        QVERIFY(!RequestSigner::sign("x", QStringLiteral("cred"), QStringLiteral("POST"), QStringLiteral("/v2/sort")));
        QVERIFY(!RequestSigner::sign("y", QStringLiteral("cred"), QStringLiteral("POST"), QStringLiteral("/v2/sort")));
        const auto key = RequestSigner::devicePublicKeyBase64();
        QVERIFY(!key);
        QCOMPARE(key.error().kind, DeviceKeyError::Kind::storedKeyUnreadable);
        QByteArray stored;
        memory->copyMatching(KeychainWrapper::kService, kAccount, stored);
        QCOMPARE(stored, QByteArray("not a key"));
        QVERIFY(log.count(QStringLiteral("stored device key cannot be read")) <= 1);
    }

    void failedCreationIsLoggedEachTimeAndSignsNothing()
    {
        test::LogCapture log;
        memory->setFailure(MemoryKeychainBackend::Operation::add, -25308);
        QVERIFY(!RequestSigner::sign("x", QStringLiteral("cred"), QStringLiteral("POST"), QStringLiteral("/v2/sort")));
        QVERIFY(!RequestSigner::sign("x", QStringLiteral("cred"), QStringLiteral("POST"), QStringLiteral("/v2/sort")));
        QCOMPARE(log.count(QStringLiteral("[Quimo] RequestSigner: software key create failed (dp=0): keychain status -25308")), 2);
        const auto key = RequestSigner::devicePublicKeyBase64();
        QVERIFY(!key);
        QCOMPARE(key.error().kind, DeviceKeyError::Kind::creation);
    }
};

QTEST_GUILESS_MAIN(TestSigner)
#include "tst_signer.moc"
