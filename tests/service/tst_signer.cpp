// Request signing: the signed bytes, the signature against the public key,
// and the device key's life in the keychain.

#include "support/fakeservice/DeviceSignature.h"
#include "support/LogCapture.h"
#include "support/TempHome.h"
#include "support/WithoutModules.h"

#include "core/KeychainWrapper.h"
#include "service/RequestSigner.h"

#include <QTest>
#include <QThread>

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

using namespace quimo;

namespace {

// The account the signer itself uses, so tests can plant a key under it or read back what was
// stored.
const QString kAccount = QString::fromLatin1(RequestSigner::kDeviceKeyAccount);

// Counts additions and can make them slow, to widen the race between tasks.
class CountingBackend final : public KeychainBackend
{
public:
    MemoryKeychainBackend inner;
    // Atomic because several threads may add at once.
    std::atomic<int> adds{0};
    int copyMatching(const QString &s, const QString &a, QByteArray &d) override { return inner.copyMatching(s, a, d); }
    int update(const QString &s, const QString &a, const QByteArray &d) override { return inner.update(s, a, d); }
    int add(const QString &s, const QString &a, const QByteArray &d) override
    {
        // Counted before the pause: during those 20 ms the key isn't stored yet, so a thread that
        // looked for it without waiting its turn would find none and add a second.
        ++adds;
        QThread::msleep(20);
        return inner.add(s, a, d);
    }
    int remove(const QString &s, const QString &a) override { return inner.remove(s, a); }
};

using KeyPtr = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;

// A private key made here, straight with libcrypto: "EC" on a named curve, or "RSA".
KeyPtr makeKey(const QString &algorithm, const QString &curve)
{
    // The curve isn't used for RSA. The size is passed as size_t because the function reads its
    // variable arguments by type, and a plain int could have the wrong width.
    if (algorithm == QLatin1String("RSA"))
        return KeyPtr(EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", size_t(2048)), EVP_PKEY_free);
    return KeyPtr(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", curve.toLatin1().constData()), EVP_PKEY_free);
}

// The key's DER form: the library's own for the algorithm (what the keychain
// item has always held), or PKCS#8.
QByteArray derOf(EVP_PKEY *key, bool pkcs8)
{
    // Left null so that the library allocates the buffer itself; it then has to be freed with
    // OPENSSL_free.
    unsigned char *der = nullptr;
    int length = 0;
    if (pkcs8) {
        // A separate object made from the key; it is freed here, while the key stays the caller's.
        PKCS8_PRIV_KEY_INFO *info = EVP_PKEY2PKCS8(key);
        length = i2d_PKCS8_PRIV_KEY_INFO(info, &der);
        PKCS8_PRIV_KEY_INFO_free(info);
    } else {
        length = i2d_PrivateKey(key, &der);
    }
    // The bytes are copied before the buffer is freed. A failed encoding reports a length of zero
    // or less and becomes an empty array, which a caller can check for.
    const QByteArray bytes = length > 0 ? QByteArray(reinterpret_cast<const char *>(der), length) : QByteArray();
    OPENSSL_free(der);
    return bytes;
}

// Base64 of the key's uncompressed public point, as the library exports it.
QString publicPointOf(EVP_PKEY *key)
{
    // Room for a P-256 point: one leading byte and two coordinates of 32 bytes, 65 in all. A P-384
    // point takes 97 bytes, so the export would fail and the result be an empty string.
    unsigned char point[65];
    size_t length = 0;
    if (EVP_PKEY_get_octet_string_param(key, OSSL_PKEY_PARAM_ENCODED_PUBLIC_KEY, point, sizeof point, &length) != 1)
        return {};
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(point), qsizetype(length)).toBase64());
}

} // namespace

// RequestSigner's time source and KeychainWrapper's backend are shared by the whole process. Each
// test, and each data row, therefore starts with a new home and an empty keychain in memory, and
// gives both settings back when it ends.
class TestSigner : public QObject
{
    Q_OBJECT

    std::unique_ptr<test::TempHome> home;
    // Held here as well as by KeychainWrapper, so a test can plant items, make operations fail and
    // count what was stored behind the signer's back.
    std::shared_ptr<MemoryKeychainBackend> memory;

private slots:
    void init()
    {
        home = std::make_unique<test::TempHome>();
        memory = std::make_shared<MemoryKeychainBackend>();
        KeychainWrapper::setBackend(memory);
    }

    // Qt Test also calls this after a failed test, so a fixed time or a special backend doesn't
    // reach the next one.
    void cleanup()
    {
        RequestSigner::setTimeSource(nullptr);
        // The backend goes before the home, since one test's file backend keeps its items inside
        // that folder.
        KeychainWrapper::setBackend(nullptr);
        home.reset();
    }

    void signedBytesAreGolden()
    {
        // Method, path, timestamp and body are joined by line feeds, and the last one stays even
        // when the body is empty: 4 + 8 + 10 characters and three line feeds make 25 bytes.
        const QByteArray message = RequestSigner::signedMessage(QStringLiteral("POST"), QStringLiteral("/v2/sort"),
                                                                QStringLiteral("1700000000"), {});
        QCOMPARE(message, QByteArray("POST\n/v2/sort\n1700000000\n"));
        QCOMPARE(message.size(), 25);
        // The body is taken byte for byte, its own final line feed included.
        QCOMPARE(RequestSigner::signedMessage(QStringLiteral("DELETE"), QStringLiteral("/v2/file-insight"),
                                              QStringLiteral("1"), "{\"a\":1}\n"),
                 QByteArray("DELETE\n/v2/file-insight\n1\n{\"a\":1}\n"));
        // Fractions are cut off, not rounded: .9 stays in the same second.
        QCOMPARE(RequestSigner::timestampText(1700000000.9), QStringLiteral("1700000000"));
        QCOMPARE(RequestSigner::timestampText(1700000000.0), QStringLiteral("1700000000"));
    }

    void signatureVerifiesWithThePublicKey()
    {
        // A fixed time lets the test build the signed bytes again below.
        RequestSigner::setTimeSource([] { return 1700000000.9; });
        const QByteArray body = "{\"file\":\"a.pdf\"}";
        const auto signature = RequestSigner::sign(body, QStringLiteral("cred"), QStringLiteral("POST"),
                                                   QStringLiteral("/v2/sort"));
        QVERIFY(signature);
        QCOMPARE(signature->timestamp, QStringLiteral("1700000000"));
        const auto publicKey = RequestSigner::devicePublicKeyBase64();
        QVERIFY(publicKey);
        const QByteArray point = QByteArray::fromBase64(publicKey->toLatin1());
        // The uncompressed form: the byte 0x04, then two coordinates of 32 bytes.
        QCOMPARE(point.size(), 65);
        QCOMPARE(quint8(point.at(0)), quint8(0x04));

        const QByteArray signedBytes = "POST\n/v2/sort\n1700000000\n" + body;
        // ECDSA signatures of the same bytes can differ from one signing to the next, so the
        // signature is verified and not compared with a fixed value.
        QVERIFY(test::verifyDeviceSignature(*publicKey, signedBytes, signature->signature));
        // Any change to the signed parts breaks it; the credential is not among them.
        QVERIFY(!test::verifyDeviceSignature(*publicKey, "POST\n/v2/sort\n1700000001\n" + body, signature->signature));
        QVERIFY(!test::verifyDeviceSignature(*publicKey, "GET\n/v2/sort\n1700000000\n" + body, signature->signature));
        QVERIFY(!test::verifyDeviceSignature(*publicKey, signedBytes + " ", signature->signature));
    }

    void emptyCredentialMakesNoKey()
    {
        QVERIFY(!RequestSigner::sign("x", QString(), QStringLiteral("POST"), QStringLiteral("/v2/sort")));
        // The empty credential is refused before a key is looked for or made, so the keychain
        // stays empty.
        QCOMPARE(memory->itemCount(), 0);
    }

    void keyIsKeptAndReused()
    {
        // The first request for the public key is what creates and stores the pair.
        const auto first = RequestSigner::devicePublicKeyBase64();
        QVERIFY(first);
        QCOMPARE(memory->itemCount(), 1);
        QByteArray stored;
        QCOMPARE(memory->copyMatching(KeychainWrapper::kService, kAccount, stored), 0);
        QVERIFY(!stored.isEmpty());
        // A second pair would have another public point, so equal text shows that the stored key
        // was used again.
        QCOMPARE(RequestSigner::devicePublicKeyBase64().value(), first.value());
        QCOMPARE(memory->itemCount(), 1);
    }

    // Tasks that find no key at the same moment end up with one key between them.
    void concurrentFirstUseMakesOneKey()
    {
        auto counting = std::make_shared<CountingBackend>();
        KeychainWrapper::setBackend(counting);
        // Sized before the threads start: each writes only its own slot and the vector never
        // moves, so no lock is needed.
        std::vector<QString> keys(8);
        std::vector<std::thread> threads;
        for (size_t i = 0; i < keys.size(); ++i)
            threads.emplace_back([&keys, i] { keys[i] = RequestSigner::devicePublicKeyBase64().value_or(QString()); });
        // All threads must be done before their slots are read.
        for (auto &t : threads)
            t.join();
        // Equal keys alone wouldn't show this: a thread could add a key and then return another's.
        QCOMPARE(counting->adds.load(), 1);
        for (const QString &key : keys)
            QCOMPARE(key, keys.front());
        // If every call had failed, the eight empty strings would also be equal.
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
        // Adds aren't counted here. A thread that went on with a key of its own, instead of the
        // one that was kept, would show up as a different public point.
        for (const QString &key : keys)
            QCOMPARE(key, keys.front());
        QVERIFY(!keys.front().isEmpty());
    }

    void unreadableKeyIsNeverReplaced()
    {
        test::LogCapture log;
        // Put straight into the store, past the signer, as bytes that can't be decoded as a key.
        memory->putRaw(KeychainWrapper::kService, kAccount, "not a key");
        QVERIFY(!RequestSigner::sign("x", QStringLiteral("cred"), QStringLiteral("POST"), QStringLiteral("/v2/sort")));
        QVERIFY(!RequestSigner::sign("y", QStringLiteral("cred"), QStringLiteral("POST"), QStringLiteral("/v2/sort")));
        const auto key = RequestSigner::devicePublicKeyBase64();
        QVERIFY(!key);
        // A key that is there but can't be read is told apart from a missing one; only a missing
        // one may lead to a new key.
        QCOMPARE(key.error().kind, DeviceKeyError::Kind::storedKeyUnreadable);
        QByteArray stored;
        memory->copyMatching(KeychainWrapper::kService, kAccount, stored);
        // Neither signing nor asking for the public key has touched the stored bytes.
        QCOMPARE(stored, QByteArray("not a key"));
        // Three calls met the bad key, yet the log may hold one line at most.
        QVERIFY(log.count(QStringLiteral("stored device key cannot be read")) <= 1);
    }

    void failedCreationIsLoggedEachTimeAndSignsNothing()
    {
        test::LogCapture log;
        // Looking up the key still works and finds nothing, so each signing tries to create one
        // and fails at the moment of storing it.
        memory->setFailure(MemoryKeychainBackend::Operation::add, -25308);
        QVERIFY(!RequestSigner::sign("x", QStringLiteral("cred"), QStringLiteral("POST"), QStringLiteral("/v2/sort")));
        QVERIFY(!RequestSigner::sign("x", QStringLiteral("cred"), QStringLiteral("POST"), QStringLiteral("/v2/sort")));
        // Counted before the public key is asked for, so the two lines belong to the two signings.
        QCOMPARE(log.count(QStringLiteral("[Quimo] RequestSigner: software key create failed (dp=0): keychain status -25308")), 2);
        const auto key = RequestSigner::devicePublicKeyBase64();
        QVERIFY(!key);
        QCOMPARE(key.error().kind, DeviceKeyError::Kind::creation);
    }

    // Keys saved by earlier versions keep signing: the device is known to the
    // service by them. Keys of another kind are unreadable and stay as they are.
    void storedKeysAreUsedAsTheyAre_data()
    {
        QTest::addColumn<QString>("algorithm");
        QTest::addColumn<QString>("curve");
        QTest::addColumn<bool>("pkcs8");
        QTest::addColumn<bool>("usable");
        QTest::newRow("P-256 as always saved") << "EC" << "P-256" << false << true;
        QTest::newRow("P-256 in PKCS#8") << "EC" << "P-256" << true << true;
        // A sound EC key, but on another curve than the one the signer uses.
        QTest::newRow("P-384") << "EC" << "P-384" << false << false;
        // The curve is empty because makeKey doesn't look at it for RSA.
        QTest::newRow("RSA") << "RSA" << "" << true << false;
    }

    void storedKeysAreUsedAsTheyAre()
    {
        QFETCH(QString, algorithm);
        QFETCH(QString, curve);
        QFETCH(bool, pkcs8);
        QFETCH(bool, usable);
        const KeyPtr made = makeKey(algorithm, curve);
        QVERIFY(made);
        const QByteArray der = derOf(made.get(), pkcs8);
        QVERIFY(!der.isEmpty());
        // Stored before the signer is first asked, so it finds this key and has no reason to make
        // one.
        memory->putRaw(KeychainWrapper::kService, kAccount, der);

        RequestSigner::setTimeSource([] { return 1700000000.0; });
        const auto signature = RequestSigner::sign("{}", QStringLiteral("cred"), QStringLiteral("POST"),
                                                   QStringLiteral("/v2/sort"));
        const auto publicKey = RequestSigner::devicePublicKeyBase64();
        // Signing and the public key must agree: both work with the stored key or both fail.
        QCOMPARE(bool(signature), usable);
        QCOMPARE(bool(publicKey), usable);
        if (usable) {
            // Compared with the point taken from the key made above, which shows that the signer
            // uses that key and not a fresh one.
            QCOMPARE(*publicKey, publicPointOf(made.get()));
            QVERIFY(test::verifyDeviceSignature(*publicKey, "POST\n/v2/sort\n1700000000\n{}", signature->signature));
        } else {
            QCOMPARE(publicKey.error().kind, DeviceKeyError::Kind::storedKeyUnreadable);
        }
        QByteArray stored;
        QCOMPARE(memory->copyMatching(KeychainWrapper::kService, kAccount, stored), 0);
        // The form is kept too: a key stored as PKCS#8 isn't written back in the other encoding.
        QCOMPARE(stored, der);
        QCOMPARE(memory->itemCount(), 1);
    }

    // The key's operations go through a module loaded on first use. Without
    // it (a program with no module beside it) nothing is signed, the public
    // key is an error, and the keychain is left alone: no key is made, and a
    // stored one is not taken for unreadable.
    void keyNeedsTheModule_data()
    {
        QTest::addColumn<bool>("moduleMissing");
        QTest::addColumn<bool>("keyStored");
        QTest::newRow("module loads, no key yet") << false << false;
        QTest::newRow("module loads, key stored") << false << true;
        QTest::newRow("module missing, no key yet") << true << false;
        QTest::newRow("module missing, key stored") << true << true;
    }

    void keyNeedsTheModule()
    {
        QFETCH(bool, moduleMissing);
        QFETCH(bool, keyStored);
        // The rows without the module need a process that can't load it. An ordinary run hands
        // them to runWithoutModules and only checks that its result is 0; the checks below see a
        // missing module only where runsWithoutModules() holds.
        if (moduleMissing && !test::runsWithoutModules()) {
            QCOMPARE(test::runWithoutModules(), 0);
            return;
        }
        test::LogCapture log;
        // Made with libcrypto directly, not through the signer, so the test has a key to store
        // even where the module is missing.
        const KeyPtr made = makeKey(QStringLiteral("EC"), QStringLiteral("P-256"));
        const QByteArray der = keyStored ? derOf(made.get(), false) : QByteArray();
        if (keyStored)
            memory->putRaw(KeychainWrapper::kService, kAccount, der);

        // Two rounds, so that the log count below can show whether a failed load is reported once
        // or at each attempt.
        for (int attempt = 0; attempt < 2; ++attempt)
            QCOMPARE(bool(RequestSigner::sign("x", QStringLiteral("cred"), QStringLiteral("POST"),
                                              QStringLiteral("/v2/sort"))),
                     !moduleMissing);
        const auto publicKey = RequestSigner::devicePublicKeyBase64();
        QCOMPARE(bool(publicKey), !moduleMissing);
        if (moduleMissing) {
            // The error must not be storedKeyUnreadable: without the module nothing can be said
            // about the stored key.
            QCOMPARE(publicKey.error().kind, DeviceKeyError::Kind::publicKey);
            // Without the module no key is added, so the count is just what the test stored
            // itself.
            QCOMPARE(memory->itemCount(), keyStored ? 1 : 0);
        } else if (keyStored) {
            QCOMPARE(*publicKey, publicPointOf(made.get()));
        }
        if (keyStored) {
            QByteArray stored;
            memory->copyMatching(KeychainWrapper::kService, kAccount, stored);
            QCOMPARE(stored, der);
        }
        // Two signings and one request for the public key ran into the missing module, but it is
        // logged once.
        QCOMPARE(log.count(QStringLiteral("the cryptography module could not be loaded")), moduleMissing ? 1 : 0);
        QCOMPARE(log.count(QStringLiteral("stored device key cannot be read")), 0);
    }
};

QTEST_GUILESS_MAIN(TestSigner)
#include "tst_signer.moc"
