#include "support/TempHome.h"

#include "platform/UpdateChecker.h"
#include "platform/Updater.h"
#include "service/Cryptography.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QFile>
#include <QTest>

#include <openssl/evp.h>

#include <map>

using namespace quimo;

Q_DECLARE_METATYPE(WhatsNewDecision)

namespace {

// An Ed25519 key pair made for the test; the private half signs packages.
struct TestKey {
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key{EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"),
                                                            EVP_PKEY_free};
    QByteArray publicKey() const
    {
        QByteArray raw(32, '\0');
        size_t length = 32;
        EVP_PKEY_get_raw_public_key(key.get(), reinterpret_cast<unsigned char *>(raw.data()), &length);
        return raw;
    }
    QByteArray sign(const QByteArray &message) const
    {
        std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
        QByteArray signature(64, '\0');
        size_t length = 64;
        EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key.get());
        EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char *>(signature.data()), &length,
                       reinterpret_cast<const unsigned char *>(message.constData()), size_t(message.size()));
        return signature;
    }
};

class RecordingInstaller final : public PackageInstaller
{
public:
    bool present = true;
    QStringList handed;
    bool available() const override { return present; }
    bool install(const QString &packagePath) override
    {
        handed << packagePath;
        return true;
    }
};

QCoro::Task<std::optional<PublishedRelease>> answer(std::optional<PublishedRelease> release)
{
    co_return release;
}

} // namespace

class TestUpdates : public QObject
{
    Q_OBJECT

private slots:
    void versionOrder_data()
    {
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("published");
        // -1: an update; 0: the same version; 1: the running one is newer;
        // 2: not comparable (no update is offered).
        QTest::addColumn<int>("order");
        QTest::newRow("minor beyond nine") << "1.9" << "1.10" << -1;
        QTest::newRow("patch added") << "1.2" << "1.2.1" << -1;
        QTest::newRow("patch removed") << "1.2.1" << "1.2" << 1;
        QTest::newRow("equal") << "2.0.3" << "2.0.3" << 0;
        QTest::newRow("missing part is zero") << "1.2" << "1.2.0" << 0;
        QTest::newRow("missing part is zero, reversed") << "1.2.0.0" << "1.2" << 0;
        QTest::newRow("numbers not text") << "10.0" << "9.9" << 1;
        QTest::newRow("pre-release before release") << "1.3.0-beta2" << "1.3.0" << -1;
        QTest::newRow("pre-releases by text") << "1.3-beta1" << "1.3-beta2" << -1;
        QTest::newRow("release after pre-release") << "1.3" << "1.3-rc1" << 1;
        QTest::newRow("unknown running version") << "?" << "1.0" << 2;
        QTest::newRow("empty published") << "1.0" << "" << 2;
        QTest::newRow("word component") << "1.x" << "1.2" << 2;
        QTest::newRow("surrounding spaces") << " 1.2 " << "1.2" << 0;
    }
    void versionOrder()
    {
        QFETCH(QString, current);
        QFETCH(QString, published);
        QFETCH(int, order);
        const auto compared = compareVersions(current, published);
        const int got = !compared ? 2 : *compared < 0 ? -1 : *compared > 0 ? 1 : 0;
        QCOMPARE(got, order);
        UpdateChecker checker(current, std::nullopt, [published] { return answer(PublishedRelease{published, {}, {}}); });
        QCoro::waitFor(checker.checkForUpdates());
        QCOMPARE(checker.isUpdateAvailable(), order == -1);
    }

    void whatsNewDecision_data()
    {
        QTest::addColumn<std::optional<QString>>("lastSeen");
        QTest::addColumn<QString>("running");
        QTest::addColumn<WhatsNewDecision>("decision");
        QTest::newRow("first run") << std::optional<QString>() << "1.1" << WhatsNewDecision::storeCurrentVersion;
        QTest::newRow("same version") << std::optional<QString>("1.1") << "1.1" << WhatsNewDecision::nothing;
        QTest::newRow("new version") << std::optional<QString>("1.0") << "1.1" << WhatsNewDecision::showSheet;
        // Compared as text: a different spelling of the same version is
        // another version as far as the notes go.
        QTest::newRow("other spelling") << std::optional<QString>("1.1.0") << "1.1" << WhatsNewDecision::showSheet;
        QTest::newRow("stored but empty") << std::optional<QString>("") << "1.1" << WhatsNewDecision::showSheet;
    }
    void whatsNewDecision()
    {
        QFETCH(std::optional<QString>, lastSeen);
        QFETCH(QString, running);
        QFETCH(WhatsNewDecision, decision);
        QCOMPARE(decideWhatsNew(lastSeen, running), decision);
    }

    void releaseNotes_data()
    {
        QTest::addColumn<std::optional<QString>>("published");
        QTest::addColumn<std::optional<QString>>("notes");
        QTest::addColumn<std::optional<QString>>("shown");
        const std::optional<QString> none;
        const QString bundled = QStringLiteral("## Bundled");
        QTest::newRow("published for this version") << std::optional<QString>("1.4") << std::optional<QString>("N ")
                                                    << std::optional<QString>("N ");
        QTest::newRow("blank published notes") << std::optional<QString>("1.4") << std::optional<QString>(" \n\t")
                                               << std::optional<QString>(bundled);
        QTest::newRow("notes of another version") << std::optional<QString>("1.5") << std::optional<QString>("N")
                                                  << std::optional<QString>(bundled);
        QTest::newRow("nothing published") << none << none << std::optional<QString>(bundled);
    }
    void releaseNotes()
    {
        QFETCH(std::optional<QString>, published);
        QFETCH(std::optional<QString>, notes);
        QFETCH(std::optional<QString>, shown);
        UpdateChecker checker(QStringLiteral("1.4"), QStringLiteral("## Bundled"), [published, notes] {
            return answer(published ? std::optional(PublishedRelease{*published, notes, {}}) : std::nullopt);
        });
        QCoro::waitFor(checker.checkForUpdates());
        QCOMPARE(checker.releaseNotes(), shown);
    }

    // A failed or empty answer changes nothing, and still counts for the
    // minute between checks that service activity may start.
    void failedCheckKeepsStateAndThrottles()
    {
        std::optional<PublishedRelease> next = PublishedRelease{QStringLiteral("2.0"), QStringLiteral("new"), {}};
        int asked = 0;
        UpdateChecker checker(QStringLiteral("1.0"), std::nullopt, [&] {
            ++asked;
            return answer(next);
        });
        QDateTime now = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
        checker.now = [&] { return now; };
        QCoro::waitFor(checker.checkForUpdates());
        QVERIFY(checker.isUpdateAvailable());

        for (auto failure : {std::optional<PublishedRelease>(), std::optional(PublishedRelease{QString(), {}, {}})}) {
            next = failure;
            QCoro::waitFor(checker.checkForUpdates());
            QCOMPARE(checker.latestVersion(), std::optional<QString>("2.0"));
            QVERIFY(checker.isUpdateAvailable());
        }
        const int before = asked;
        now = now.addSecs(59);
        checker.serviceSucceeded();
        QCOMPARE(asked, before);
        now = now.addSecs(-3600); // the clock set back
        checker.serviceSucceeded();
        QCOMPARE(asked, before);
        now = now.addSecs(3600 + 1);
        checker.serviceSucceeded();
        QCOMPARE(asked, before + 1);
    }

    void bundledNotesAreRead()
    {
        test::TempHome home;
        const QString good = home.writeFile(QStringLiteral("notes.md"), "## Caf\xc3\xa9\n- one\n");
        const QString bad = home.writeFile(QStringLiteral("bad.md"), "\xff\xfe broken");
        QCOMPARE(UpdateChecker::readBundledNotes(good), std::optional<QString>(QStringLiteral("## Café\n- one\n")));
        QCOMPARE(UpdateChecker::readBundledNotes(bad), std::optional<QString>());
        QCOMPARE(UpdateChecker::readBundledNotes(home.path() + QStringLiteral("/missing.md")), std::optional<QString>());
        // The program ships its own notes.
        QVERIFY(UpdateChecker::readBundledNotes().has_value());
    }

    void signatureFiles_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<bool>("read");
        const QByteArray raw(64, '\x07');
        QTest::newRow("raw bytes") << raw << true;
        QTest::newRow("base64 with line end") << raw.toBase64() + "\n" << true;
        QTest::newRow("too short") << QByteArray(63, '\x07') << false;
        QTest::newRow("base64 of the wrong length") << QByteArray(32, 'a').toBase64() << false;
        QTest::newRow("not base64") << QByteArray("not a signature at all!") << false;
        QTest::newRow("empty") << QByteArray() << false;
    }
    void signatureFiles()
    {
        QFETCH(QByteArray, file);
        QFETCH(bool, read);
        QCOMPARE(Updater::parseSignature(file).has_value(), read);
    }

    // Only a package whose detached signature verifies against the built-in
    // key reaches the installer; every other case opens the release page.
    void installOnlyWhatVerifies_data()
    {
        QTest::addColumn<QString>("scenario");
        QTest::addColumn<bool>("installed");
        QTest::newRow("good signature") << "good" << true;
        QTest::newRow("good signature in base64") << "base64" << true;
        QTest::newRow("missing signature") << "missing" << false;
        QTest::newRow("signature of other bytes") << "bad" << false;
        QTest::newRow("signed by another key") << "wrongKey" << false;
        QTest::newRow("package changed after signing") << "tampered" << false;
        QTest::newRow("no download address") << "noAddress" << false;
        QTest::newRow("plain http address") << "http" << false;
        QTest::newRow("no software installer") << "noInstaller" << false;
    }
    void installOnlyWhatVerifies()
    {
        QFETCH(QString, scenario);
        QFETCH(bool, installed);
        test::TempHome home;
        const TestKey builtIn;
        const TestKey other;
        const QByteArray package = QByteArray("!<arch>\n a package of quimo 2.0 ") + QByteArray(4096, 'p');
        std::map<QString, QByteArray> served{{QStringLiteral("https://example.test/quimo_2.0.deb"), package}};
        QByteArray signature = builtIn.sign(package);
        if (scenario == QStringLiteral("bad"))
            signature = builtIn.sign("other bytes");
        else if (scenario == QStringLiteral("wrongKey"))
            signature = other.sign(package);
        else if (scenario == QStringLiteral("tampered"))
            served[QStringLiteral("https://example.test/quimo_2.0.deb")] = package + "x";
        if (scenario == QStringLiteral("base64"))
            signature = signature.toBase64() + "\n";
        if (scenario != QStringLiteral("missing"))
            served[QStringLiteral("https://example.test/quimo_2.0.deb.sig")] = signature;

        auto installer = std::make_shared<RecordingInstaller>();
        installer->present = scenario != QStringLiteral("noInstaller");
        QList<QUrl> opened;
        Updater::Parts parts;
        parts.publicKey = builtIn.publicKey();
        parts.releasePage = QUrl(QStringLiteral("https://example.test/releases"));
        parts.packageFolder = home.path() + QStringLiteral("/data/Quimo/Updates");
        parts.download = [&served](QUrl url, qint64 limit) -> QCoro::Task<DownloadResult> {
            auto it = served.find(url.toString());
            if (it == served.end())
                co_return DownloadResult{std::nullopt, QStringLiteral("status 404")};
            if (it->second.size() > limit)
                co_return DownloadResult{std::nullopt, QStringLiteral("too large")};
            co_return DownloadResult{it->second, {}};
        };
        parts.verify = Cryptography::verifyEd25519;
        parts.installer = installer;
        parts.openUrl = [&opened](const QUrl &url) { opened << url; };
        Updater updater(parts);

        std::optional<QString> address = QStringLiteral("https://example.test/quimo_2.0.deb");
        if (scenario == QStringLiteral("noAddress"))
            address.reset();
        else if (scenario == QStringLiteral("http"))
            address = QStringLiteral("http://example.test/quimo_2.0.deb");
        const Updater::Outcome outcome = QCoro::waitFor(updater.installUpdate(address));

        QCOMPARE(outcome == Updater::Outcome::handedToInstaller, installed);
        QCOMPARE(installer->handed.size(), installed ? 1 : 0);
        QCOMPARE(opened, installed ? QList<QUrl>() : QList<QUrl>{parts.releasePage});
        const QStringList saved = QDir(parts.packageFolder).entryList(QDir::Files);
        QCOMPARE(saved.size(), installed ? 1 : 0);
        if (installed) {
            QFile file(installer->handed.first());
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll(), package);
            QVERIFY(installer->handed.first().endsWith(QStringLiteral(".deb")));
            QCOMPARE(file.permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup), QFileDevice::Permissions());
        }
    }

    void builtInKeyIsAnEd25519Key()
    {
        QCOMPARE(Updater::builtInPublicKey().size(), 32);
        QVERIFY(Updater::builtInReleasePage().scheme() == QStringLiteral("https"));
        // The built-in key verifies nothing signed by a key of the test's own.
        const TestKey key;
        QVERIFY(!Cryptography::verifyEd25519(Updater::builtInPublicKey(), "x", key.sign("x")));
        QVERIFY(Cryptography::verifyEd25519(key.publicKey(), "x", key.sign("x")));
    }
};

QTEST_GUILESS_MAIN(TestUpdates)
#include "tst_updates.moc"
