/*
 * Tests the path of an update from the published version to the package handed to the installer.
 * The first part feeds UpdateChecker made-up releases through a callback and checks version order,
 * release notes and the pause between checks. The second part gives Updater an in-memory download,
 * a recording installer and a key made on the spot, then changes one thing per scenario to see
 * whether the package is installed or the release page opened. Signatures are made and verified
 * with real Ed25519 code, so a scenario fails or passes on its actual bytes.
 */
#include "support/LogCapture.h"
#include "support/TempHome.h"

#include "platform/UpdateChecker.h"
#include "platform/Updater.h"
#include "service/Cryptography.h"

#include "core/Json.h"

#include <QCoro/QCoroTask>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTest>

#include <openssl/evp.h>

#include <map>

using namespace quimo;

// Lets the enum be used as a test data column. The macro specialises a Qt template, so it has to
// stand at global scope, outside the unnamed namespace below.
Q_DECLARE_METATYPE(WhatsNewDecision)

namespace {

// An Ed25519 key pair made for the test; the private half signs packages.
struct TestKey {
    // Each TestKey generates its own pair, so two objects never stand for the same signer. The
    // deleter is part of the pointer type and frees the OpenSSL key with the object.
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key{EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"),
                                                            EVP_PKEY_free};
    QByteArray publicKey() const
    {
        QByteArray raw(32, '\0');
        // OpenSSL reads this as the room in the buffer and writes back the bytes used; a raw
        // Ed25519 public key takes exactly 32.
        size_t length = 32;
        EVP_PKEY_get_raw_public_key(key.get(), reinterpret_cast<unsigned char *>(raw.data()), &length);
        return raw;
    }
    QByteArray sign(const QByteArray &message) const
    {
        std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
        QByteArray signature(64, '\0');
        size_t length = 64;
        // The digest argument is null because Ed25519 does its own hashing, and OpenSSL refuses a
        // digest here. For the same reason the message goes in whole through the one-shot call
        // below, not in pieces.
        EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key.get());
        EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char *>(signature.data()), &length,
                       reinterpret_cast<const unsigned char *>(message.constData()), size_t(message.size()));
        return signature;
    }
};

// Takes the place of the software installer: it notes each path it is handed and reports success
// without installing anything. Clearing present plays a machine that has no installer.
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

// Wraps a ready value as the task that UpdateChecker awaits. The parameter is taken by value so
// that the coroutine holds its own copy and doesn't depend on the caller's variable.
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
        // Spaces around a version are ignored when comparing, whereas isStrictVersion below
        // refuses " 2.0".
        QTest::newRow("surrounding spaces") << " 1.2 " << "1.2" << 0;
    }
    void versionOrder()
    {
        QFETCH(QString, current);
        QFETCH(QString, published);
        QFETCH(int, order);
        const auto compared = compareVersions(current, published);
        // Folds the optional ordering into the numbers of the order column. The missing value is
        // tested first, since it must not be dereferenced: "1.x" against "1.2" has no ordering and
        // gives 2.
        const int got = !compared ? 2 : *compared < 0 ? -1 : *compared > 0 ? 1 : 0;
        QCOMPARE(got, order);
        UpdateChecker checker(current, std::nullopt, [published] { return answer(PublishedRelease{published, {}, {}}); });
        QCoro::waitFor(checker.checkForUpdates());
        // An update is offered for -1 alone. Equal, older and incomparable versions all count as
        // no update, so an unknown running version "?" is never offered "1.0".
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
        // An empty stored text is not the same as nothing stored: it differs from "1.1" and shows
        // the sheet, while the first run above only stores the version.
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
        // The trailing space is deliberate input: published notes are shown as they came, not
        // trimmed.
        QTest::newRow("published for this version") << std::optional<QString>("1.4") << std::optional<QString>("N ")
                                                    << std::optional<QString>("N ");
        // Notes made of white space alone count as no notes, so the bundled text is shown instead.
        QTest::newRow("blank published notes") << std::optional<QString>("1.4") << std::optional<QString>(" \n\t")
                                               << std::optional<QString>(bundled);
        // The checker in the test runs as 1.4, so notes published for 1.5 are not shown as the
        // notes of the running version.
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
        // The callback captures by reference, so assigning next later changes what the following
        // check receives, and asked counts every request made.
        UpdateChecker checker(QStringLiteral("1.0"), std::nullopt, [&] {
            ++asked;
            return answer(next);
        });
        QDateTime now = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
        // Puts the checker on the test's clock, which lets a minute pass without waiting.
        checker.now = [&] { return now; };
        QCoro::waitFor(checker.checkForUpdates());
        QVERIFY(checker.isUpdateAvailable());

        // Two kinds of failure: no release at all, and a release whose version is empty. After
        // both, the 2.0 found earlier must still be on offer.
        for (auto failure : {std::optional<PublishedRelease>(), std::optional(PublishedRelease{QString(), {}, {}})}) {
            next = failure;
            QCoro::waitFor(checker.checkForUpdates());
            QCOMPARE(checker.latestVersion(), std::optional<QString>("2.0"));
            QVERIFY(checker.isUpdateAvailable());
        }
        const int before = asked;
        // 59 seconds after the last check is still within the minute, so the service activity
        // starts no request.
        now = now.addSecs(59);
        checker.serviceSucceeded();
        QCOMPARE(asked, before);
        // The clock now reads 3541 seconds before the last check. A negative interval must not
        // start a request either.
        now = now.addSecs(-3600); // the clock set back
        checker.serviceSucceeded();
        QCOMPARE(asked, before);
        // From 3541 seconds before the last check this moves 3601 forward, to exactly 60 after it,
        // and the next service activity asks once more.
        now = now.addSecs(3600 + 1);
        checker.serviceSucceeded();
        QCOMPARE(asked, before + 1);
    }

    void bundledNotesAreRead()
    {
        test::TempHome home;
        const QString good = home.writeFile(QStringLiteral("notes.md"), "## Caf\xc3\xa9\n- one\n");
        // The byte 0xff can't occur in UTF-8. Such a file gives no notes at all, not text with
        // replacement characters.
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
        // 64 bytes become 88 base64 characters; the line end that command-line tools tend to add
        // must not spoil the decoding.
        QTest::newRow("base64 with line end") << raw.toBase64() + "\n" << true;
        QTest::newRow("too short") << QByteArray(63, '\x07') << false;
        // Valid base64, but its 44 characters decode to 32 bytes. The length is checked after
        // decoding, not just the alphabet.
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

    void strictVersions_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("strict");
        QTest::newRow("one number") << "2" << true;
        QTest::newRow("three numbers") << "2.0.1" << true;
        QTest::newRow("pre-release") << "2.0-beta.2" << true;
        QTest::newRow("markup") << "2.0 <b>x</b>" << false;
        QTest::newRow("line break inside") << "9.0\n[Quimo] Updater: verified package handed" << false;
        // In a regular expression "$" also matches before a final line break, so this row guards
        // against a check that is anchored that way.
        QTest::newRow("line break at the end") << "2.0\n" << false;
        QTest::newRow("leading space") << " 2.0" << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("empty part") << "2..0" << false;
        QTest::newRow("path in the pre-release") << "2.0-../../x" << false;
        QTest::newRow("word") << "latest" << false;
        // 40 times "1." and a last "1" make 81 characters. Each part is a fine number, so only the
        // length can be the reason to refuse it.
        QTest::newRow("too long") << QString(QStringLiteral("1.")).repeated(40) + QStringLiteral("1") << false;
    }
    void strictVersions()
    {
        QFETCH(QString, text);
        QFETCH(bool, strict);
        QCOMPARE(isStrictVersion(text), strict);
    }

    // A feed version that is not a version is refused, not offered, and its
    // log line stays one line.
    void feedVersionNotAVersionIsNotOffered()
    {
        // Has to exist before the checks run, or their log lines would not be captured.
        test::LogCapture log;
        for (const QString &version : {QStringLiteral("2.0 <b>x</b>"), QStringLiteral("9.0\n[Quimo] Updater: verified package handed")}) {
            UpdateChecker checker(QStringLiteral("1.0"), std::nullopt, [version] {
                // The notes and the address are well formed, so the version is the only reason to
                // drop the release. It is dropped whole: neither version nor address is kept.
                return answer(PublishedRelease{version, QStringLiteral("notes"), QStringLiteral("https://example.test/quimo_9.0_amd64.deb")});
            });
            QCoro::waitFor(checker.checkForUpdates());
            QVERIFY(!checker.isUpdateAvailable());
            QCOMPARE(checker.latestVersion(), std::optional<QString>());
            QCOMPARE(checker.downloadUrl(), std::optional<QString>());
        }
        QCOMPARE(log.count(QStringLiteral("is not a version")), 2);
        for (const QString &line : log.lines())
            QVERIFY2(!line.contains(QLatin1Char('\n')), qPrintable(line));
    }

    // Only a package whose signed statement names this program's package,
    // the feed's newer version, this machine's architecture and the bytes
    // downloaded reaches the installer; every other case opens the release page.
    void installOnlyWhatTheStatementNames_data()
    {
        QTest::addColumn<QString>("scenario");
        QTest::addColumn<bool>("installed");
        QTest::newRow("good statement") << "good" << true;
        QTest::newRow("good statement, signature in base64") << "base64" << true;
        QTest::newRow("missing signature") << "missing" << false;
        QTest::newRow("missing statement") << "noStatement" << false;
        QTest::newRow("statement signed by another key") << "wrongKey" << false;
        QTest::newRow("signature of the package bytes alone") << "bytesSigned" << false;
        QTest::newRow("statement signed without its prefix") << "noPrefix" << false;
        QTest::newRow("older signed package offered as newer") << "older" << false;
        QTest::newRow("other file signed, offered as a package") << "otherFile" << false;
        QTest::newRow("package changed after signing") << "tampered" << false;
        QTest::newRow("name with path parts") << "pathName" << false;
        QTest::newRow("another package's name") << "otherName" << false;
        QTest::newRow("feed version not a version") << "feedNotVersion" << false;
        QTest::newRow("statement version not a version") << "statementNotVersion" << false;
        QTest::newRow("same version as running") << "same" << false;
        QTest::newRow("wrong architecture") << "wrongArch" << false;
        QTest::newRow("address names another file") << "otherAddress" << false;
        QTest::newRow("statement with an extra member") << "extraMember" << false;
        QTest::newRow("statement digest in upper case") << "upperDigest" << false;
        QTest::newRow("no download address") << "noAddress" << false;
        QTest::newRow("plain http address") << "http" << false;
        QTest::newRow("no software installer") << "noInstaller" << false;
    }
    // Starts from a package, address, feed version and statement that agree, lets the scenario
    // spoil one aspect, then signs, serves and installs. An edit to the statement must come before
    // it is serialised and signed, or the signature would fail first and hide the check that the
    // scenario is about.
    void installOnlyWhatTheStatementNames()
    {
        QFETCH(QString, scenario);
        QFETCH(bool, installed);
        test::TempHome home;
        // The updater is given the public half of this key; the other key signs only in the
        // "wrongKey" scenario.
        const TestKey builtIn;
        const TestKey other;
        const QByteArray package = QByteArray("!<arch>\n a package of quimo 2.0 ") + QByteArray(4096, 'p');
        // What the download delivers, kept apart from package so that the two can differ while the
        // statement still holds the digest of package.
        QByteArray served = package;
        QString address = QStringLiteral("https://example.test/pool/quimo_2.0_amd64.deb");
        std::optional<QString> feedVersion = QStringLiteral("2.0");
        ordered_json statement = {{"name", "quimo"},
                                  {"version", "2.0"},
                                  {"architecture", "amd64"},
                                  {"sha256", QCryptographicHash::hash(package, QCryptographicHash::Sha256).toHex().toStdString()}};
        const auto is = [&](const char *name) { return scenario == QLatin1String(name); };
        if (is("older")) {
            // A 0.1 package its key once signed, offered by the feed as 99.0.
            const QByteArray old = "!<arch>\n quimo 0.1";
            served = old;
            // Name, digest and signature all fit the old bytes. What gives it away is the version:
            // the statement says 0.1 while the feed and the address say 99.0.
            statement["version"] = "0.1";
            statement["sha256"] = QCryptographicHash::hash(old, QCryptographicHash::Sha256).toHex().toStdString();
            feedVersion = QStringLiteral("99.0");
            address = QStringLiteral("https://example.test/pool/quimo_99.0_amd64.deb");
        } else if (is("otherFile")) {
            // A notes.txt the key once signed, served as the package.
            served = "Release notes: nothing to install here.\n";
        } else if (is("tampered")) {
            // One byte more than was signed, so the SHA-256 of the download no longer equals the
            // one in the statement.
            served = package + "x";
        } else if (is("pathName")) {
            statement["name"] = "../../quimo";
            // The address carries the same name with its slashes encoded as %2F, so the name in
            // the statement and the one in the address agree and the name itself has to be
            // refused.
            address = QStringLiteral("https://example.test/pool/..%2F..%2Fquimo_2.0_amd64.deb");
        } else if (is("otherName")) {
            statement["name"] = "quimo-helper";
            address = QStringLiteral("https://example.test/pool/quimo-helper_2.0_amd64.deb");
        } else if (is("feedNotVersion")) {
            feedVersion = QStringLiteral("2.0 <b>x</b>");
        } else if (is("statementNotVersion")) {
            // Both sides get the same text with a line break, so comparing them for equality would
            // not be enough; the text must also be a strict version.
            statement["version"] = "2.0\n";
            feedVersion = QStringLiteral("2.0\n");
        } else if (is("same")) {
            // Everything agrees here, but 1.0 is also the running version, and the package must be
            // newer than that.
            statement["version"] = "1.0";
            feedVersion = QStringLiteral("1.0");
            address = QStringLiteral("https://example.test/pool/quimo_1.0_amd64.deb");
        } else if (is("wrongArch")) {
            // Statement and address agree on arm64; the mismatch is with the amd64 given to the
            // updater as this machine's architecture.
            statement["architecture"] = "arm64";
            address = QStringLiteral("https://example.test/pool/quimo_2.0_arm64.deb");
        } else if (is("otherAddress")) {
            address = QStringLiteral("https://example.test/pool/quimo_2.0_amd64.deb.txt");
        } else if (is("extraMember")) {
            statement["install"] = "now";
        } else if (is("upperDigest")) {
            // The same digest value in other letters: the statement has one accepted spelling, and
            // upper-case hex is not it.
            statement["sha256"] = QString::fromStdString(statement["sha256"].get<std::string>()).toUpper().toStdString();
        }
        // These exact bytes are both signed and served. Serialising again for either use could
        // change them and break the signature.
        const QByteArray statementFile = QByteArray::fromStdString(statement.dump());
        // The prefix is part of the signed message but not of the served file, so the updater has
        // to put it in front before verifying. The "noPrefix" scenario signs the file without it.
        QByteArray signature = builtIn.sign(PackageStatement::kSignedPrefix + statementFile);
        if (is("wrongKey"))
            signature = other.sign(PackageStatement::kSignedPrefix + statementFile);
        else if (is("bytesSigned"))
            signature = builtIn.sign(package);
        else if (is("otherFile"))
            signature = builtIn.sign(served);
        else if (is("noPrefix"))
            signature = builtIn.sign(statementFile);
        else if (is("base64"))
            signature = signature.toBase64() + "\n";

        // The whole world that the download can see: an address that is not a key here answers
        // with status 404. Leaving out an entry is how the scenarios for a missing statement or
        // signature work.
        std::map<QString, QByteArray> files{{address, served}};
        if (!is("noStatement"))
            files[address + QStringLiteral(".statement")] = statementFile;
        if (!is("missing"))
            files[address + QStringLiteral(".statement.sig")] = signature;

        // Shared ownership lets the test read what was handed over after the updater has been
        // given its own pointer.
        auto installer = std::make_shared<RecordingInstaller>();
        installer->present = !is("noInstaller");
        QList<QUrl> opened;
        Updater::Parts parts;
        parts.publicKey = builtIn.publicKey();
        parts.packageName = QStringLiteral("quimo");
        parts.currentVersion = QStringLiteral("1.0");
        parts.architecture = QStringLiteral("amd64");
        parts.releasePage = QUrl(QStringLiteral("https://example.test/releases"));
        parts.packageFolder = home.path() + QStringLiteral("/data/Quimo/Updates");
        // A coroutine lambda keeps its captures in the lambda object, not in the coroutine frame,
        // so that object must outlive the task. Here parts and files both last until the test
        // function ends.
        parts.download = [&files](QUrl url, qint64 limit) -> QCoro::Task<DownloadResult> {
            auto it = files.find(url.toString());
            if (it == files.end())
                co_return DownloadResult{std::nullopt, QStringLiteral("status 404")};
            // Respects the limit passed by the updater, as a real download would: a larger body
            // counts as a failure and no bytes are returned.
            if (it->second.size() > limit)
                co_return DownloadResult{std::nullopt, QStringLiteral("too large")};
            co_return DownloadResult{it->second, {}};
        };
        parts.verify = Cryptography::verifyEd25519;
        parts.installer = installer;
        parts.openUrl = [&opened](const QUrl &url) { opened << url; };
        Updater updater(parts);

        // Only the address offered to the updater changes in these two scenarios; the served files
        // stay under the original https address.
        std::optional<QString> offered = address;
        if (is("noAddress"))
            offered.reset();
        else if (is("http"))
            offered = QStringLiteral("http://example.test/pool/quimo_2.0_amd64.deb");
        test::LogCapture log;
        // Runs the event loop until the task has finished, so everything checked below has its
        // final state.
        const Updater::Outcome outcome = QCoro::waitFor(updater.installUpdate(offered, feedVersion));

        QCOMPARE(outcome == Updater::Outcome::handedToInstaller, installed);
        QCOMPARE(installer->handed.size(), installed ? 1 : 0);
        // A refusal opens the release page exactly once, and a successful hand-over opens nothing.
        QCOMPARE(opened, installed ? QList<QUrl>() : QList<QUrl>{parts.releasePage});
        // A refused package must leave no file behind. If the folder was never created, the list
        // is empty as well, so the count of 0 holds in both cases.
        const QStringList saved = QDir(parts.packageFolder).entryList(QDir::Files);
        QCOMPARE(saved.size(), installed ? 1 : 0);
        for (const QString &line : log.lines())
            QVERIFY2(!line.contains(QLatin1Char('\n')), qPrintable(line));
        if (installed) {
            // The path is the one the installer received, so this compares the bytes it would read
            // with the signed ones, not just the bytes downloaded.
            QFile file(installer->handed.first());
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll(), package);
            QVERIFY(installer->handed.first().endsWith(QStringLiteral(".deb")));
            // The mask keeps only the read bits of group and others; an empty result means that
            // neither of them can read the file.
            QCOMPARE(file.permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup), QFileDevice::Permissions());
            QVERIFY(log.contains(QStringLiteral("[Quimo] Updater: verified package quimo 2.0 (amd64) handed to the software installer")));
        }
    }

    void builtInKeyIsAnEd25519Key()
    {
        // The length of a raw Ed25519 public key.
        QCOMPARE(Updater::builtInPublicKey().size(), 32);
        QVERIFY(Updater::builtInReleasePage().scheme() == QStringLiteral("https"));
        // The built-in key verifies nothing signed by a key of the test's own.
        const TestKey key;
        QVERIFY(!Cryptography::verifyEd25519(Updater::builtInPublicKey(), "x", key.sign("x")));
        // The counterpart of the check above: the same message and signing key verify under the
        // matching public key, so the refusal there is due to the key and not to a signature that
        // never works.
        QVERIFY(Cryptography::verifyEd25519(key.publicKey(), "x", key.sign("x")));
    }
};

// Runs the tests on a QCoreApplication, so no display is needed. The include after it brings in
// the moc output, which a Q_OBJECT class defined in a .cpp file needs in order to link.
QTEST_GUILESS_MAIN(TestUpdates)
#include "tst_updates.moc"
