// Certificate pinning of requests and of the speech socket, redirects, and a
// client with no configured address.

#include "support/fakeservice/RawTlsServer.h"
#include "support/fakeservice/ServiceTestBed.h"
#include "support/LogCapture.h"
#include "support/WithoutModules.h"

#include "service/PinnedCertificateValidator.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTest>
#include <QWebSocket>

using namespace quimo;
using namespace quimo::test;

namespace {

// Used where the pin list must hold an entry and the connection must still be refused, which is a
// separate case from pinning nothing.
const QString kOtherPin = QStringLiteral("AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=");

// Turns the word in a data row into the pins to configure. A word with no branch, such as "none",
// ends in the empty list, so a misspelt word would silently become the nothing-pinned case.
QStringList pinsNamed(const FakeHostedService &service, const QString &which)
{
    if (which == QLatin1String("leaf"))
        return {service.leafPin()};
    if (which == QLatin1String("intermediate"))
        return {service.intermediatePin()};
    if (which == QLatin1String("root"))
        return {service.rootPin()};
    if (which == QLatin1String("other"))
        return {kOtherPin};
    return {};
}

} // namespace

// Drives the client against a local TLS service and checks both ends: the error the caller gets,
// and what the service recorded as received. A test builds a bed, changes pins, anchors or
// address, and then makes the call, because the settings have to be in place before the handshake.
// Refusals are checked for an empty request list as well as an error, since an error alone would
// not show that the credential stayed unsent. Later tests call the validator directly, without
// ProxyClient.
class TestTransportPinning : public QObject
{
    Q_OBJECT

private slots:
    // One pinned certificate anywhere in the chain is enough, so leaf, intermediate and root are
    // each tried alone.
    void pins_data()
    {
        QTest::addColumn<QString>("pinned");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("leaf") << "leaf" << true;
        QTest::newRow("intermediate") << "intermediate" << true;
        QTest::newRow("root") << "root" << true;
        // An empty pin list has to refuse the connection; it does not mean that pinning is
        // switched off.
        QTest::newRow("nothing pinned") << "none" << false;
        QTest::newRow("another certificate") << "other" << false;
    }

    void pins()
    {
        QFETCH(QString, pinned);
        QFETCH(bool, accepted);
        ServiceTestBed bed;
        bed.service->configureClient(pinsNamed(*bed.service, pinned));
        auto result = QCoro::waitFor(ProxyClient::postWithRetries(bed.endpoint(QStringLiteral("/v2/sort")), "{}",
                                                                  ActionType::sort));
        // This comparison has to come before error() is read. QCOMPARE leaves the test on a
        // mismatch, so past the accepted branch the result is known to hold an error.
        QCOMPARE(bool(result), accepted);
        if (accepted) {
            QCOMPARE(bed.service->requests().size(), 1);
            return;
        }
        // Refused before any byte of the request: the service saw nothing, and
        // the session's error comes back unchanged, without retries.
        QVERIFY(result.error().isTransport());
        QCOMPARE(result.error().transportCode, QNetworkReply::SslHandshakeFailedError);
        QVERIFY(bed.service->requests().isEmpty());
        QVERIFY(bed.clock.waits().isEmpty());
    }

    // A matching pin does not replace the host name check.
    void pinnedButWrongHostName()
    {
        FakeHostedService::Options options;
        options.leafHosts = {QStringLiteral("wrong.example")};
        ServiceTestBed bed(options);
        // Both pins belong to the presented chain, leaving the name as the reason for the refusal.
        bed.service->configureClient(QStringList{bed.service->leafPin(), bed.service->intermediatePin()});
        auto result = QCoro::waitFor(ProxyClient::streamSort("{}", ActionType::sort));
        QVERIFY(!result);
        QVERIFY(result.error().isTransport());
        QVERIFY(bed.service->requests().isEmpty());
    }

    void untrustedChainIsRefusedEvenWhenPinned()
    {
        ServiceTestBed bed;
        // Starts from the bed's own settings so that the service address stays and just the
        // anchors and pins differ.
        ServiceConfig config = ServiceConfig::current();
        config.extraCaCertificates.clear(); // the test root is no anchor now
        config.pins = {bed.service->leafPin()};
        ServiceConfig::setCurrent(config);
        // A connection kept from the former settings could carry the request without a new
        // handshake, and the changed anchors would then go untested.
        PinnedSession::clearConnections();
        auto result = QCoro::waitFor(ProxyClient::postWithRetries(bed.endpoint(QStringLiteral("/v2/sort")), "{}",
                                                                  ActionType::sort));
        QVERIFY(!result);
        QVERIFY(result.error().isTransport());
        QVERIFY(bed.service->requests().isEmpty());
    }

    // A request given up while its connection is still in the handshake
    // leaves no connection behind that skipped the pin check: the handshake
    // that finishes with no request attached fails, and the next signed
    // request goes over a connection of its own, which is refused, so the
    // unpinned server never sees the credential.
    void abandonedHandshakeLeavesNoUncheckedConnection()
    {
        ServiceTestBed bed;
        RawTlsServer impostor;
        // The first call hands out a complete 200 answer and later calls nothing: std::exchange
        // returns the old false once, then true. A request that did get through would therefore
        // succeed, and the check that the second call fails would catch it. The lambda is mutable
        // because it changes its captured flag.
        impostor.setAnswer([sent = false]() mutable -> QByteArray {
            if (std::exchange(sent, true))
                return {};
            return "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nContent-Type: application/json\r\n\r\n{}";
        });
        impostor.configureClient(QStringList{bed.service->leafPin()}); // not the impostor's
        const QString endpoint = impostor.baseUrl() + QStringLiteral("/v2/sort");

        // Set before the request starts, so that the handshake is sure to be still open when the
        // token is cancelled.
        impostor.setHoldingHandshakes(true);
        CancellationToken first;
        // Two layers: the optional tells whether the coroutine has finished, the expected inside
        // it whether the request succeeded.
        std::optional<std::expected<ProxyClient::ChatResponse, ProxyError>> firstResult;
        // The coroutine reaches its captures through this lambda object, so the lambda is kept in
        // a named variable that lives as long as the call, as do the locals it refers to.
        auto post = [&]() -> QCoro::Task<void> {
            firstResult = co_await ProxyClient::postWithRetries(endpoint, "{}", ActionType::sort, first);
        };
        auto call = post();
        // Cancelling before the connection is accepted would test a request that never reached the
        // handshake.
        QTRY_COMPARE(impostor.connectionsAccepted(), 1);
        first.cancel();
        QTRY_VERIFY(firstResult.has_value());
        QVERIFY(!*firstResult && firstResult->error().isCancellation());

        // Released after the first call has ended, which is what makes the handshake finish with
        // no request attached.
        impostor.releaseHandshakes();
        // Waits for either outcome, so that a handshake wrongly completed shows up at once in the
        // next line instead of as a timeout.
        QTRY_COMPARE(impostor.handshakesDone() + impostor.handshakesFailed(), 1);
        QCOMPARE(impostor.handshakesFailed(), 1);

        auto second = QCoro::waitFor(ProxyClient::postWithRetries(endpoint, "{}", ActionType::sort));
        QVERIFY(!second);
        QCOMPARE(second.error().transportCode, QNetworkReply::SslHandshakeFailedError);
        QVERIFY(!impostor.received().contains("Authorization"));
        QVERIFY(impostor.received().isEmpty());
    }

    // For a 302 many HTTP clients turn a POST into a GET, while a 307 keeps method and body;
    // neither kind may be followed.
    void redirectIsNotFollowed_data()
    {
        QTest::addColumn<int>("status");
        QTest::newRow("302") << 302;
        QTest::newRow("307") << 307;
    }

    void redirectIsNotFollowed()
    {
        QFETCH(int, status);
        ServiceTestBed bed;
        // The target lies on the same pinned service, so certificate checks would let a second
        // request through. Its absence can come only from the client declining the redirect.
        bed.service->script(QStringLiteral("/v2/sort"),
                            {FakeReply::redirect(status, bed.endpoint(QStringLiteral("/v2/thread/title")))});
        auto result = QCoro::waitFor(ProxyClient::postWithRetries(bed.endpoint(QStringLiteral("/v2/sort")), "{}",
                                                                  ActionType::sort));
        QVERIFY(!result);
        QCOMPARE(result.error().description(), QStringLiteral("ProxyError.httpError(%1)").arg(status));
        // Only the original request went out; nothing carried the credential on.
        QCOMPARE(bed.service->requests().size(), 1);
        QCOMPARE(bed.service->requestCount(QStringLiteral("/v2/thread/title")), 0);
    }

    void noAddressFailsAtOnce()
    {
        ServiceTestBed bed;
        // A default configuration has no base address, although the service of the bed is still
        // running and would record a stray request.
        ServiceConfig::setCurrent(ServiceConfig{});
        // With no base address endpoint() gives back the bare path and reports nothing. The error
        // has to come from the request that is handed this path.
        QCOMPARE(ProxyClient::endpoint(QStringLiteral("/v2/sort")), QStringLiteral("/v2/sort"));
        auto stream = QCoro::waitFor(ProxyClient::streamSort("{}", ActionType::sort));
        auto post = QCoro::waitFor(ProxyClient::postWithRetries(ProxyClient::endpoint(QStringLiteral("/v2/sort")), "{}",
                                                                ActionType::sort));
        auto upload = QCoro::waitFor(ProxyClient::sendStt("a", QStringLiteral("audio/wav"), ActionType::voice));
        auto report = QCoro::waitFor(ProxyClient::sendBugReport(QStringLiteral("A"), QStringLiteral("B"), std::nullopt));
        for (const ProxyError &error : {stream.error(), post.error(), upload.error(), report.error()}) {
            QCOMPARE(error.kind, ProxyError::Kind::noServiceAddress);
            QCOMPARE(error.description(), QStringLiteral("no hosted service address is configured"));
        }
        QVERIFY(!QCoro::waitFor(ProxyClient::fetchLatestVersion()));
        auto socket = ProxyClient::makeSttStreamTask();
        // The outer result holds a value and the inner one is empty: a missing address means no
        // socket rather than an error. A missing credential is an error instead, as
        // speechSocketNeedsACredential checks.
        QVERIFY(socket && !*socket);
        QVERIFY(bed.service->requests().isEmpty());
        QVERIFY(bed.clock.waits().isEmpty());
    }

    void baseAddressIsAnHttpsOrigin_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("normalised");
        QTest::newRow("plain") << "https://api.example.com" << "https://api.example.com";
        // Paths such as /v2/sort bring their own slash, so one kept here would be doubled.
        QTest::newRow("trailing slash") << "https://api.example.com/" << "https://api.example.com";
        // The spaces around this address are trimmed and the port is kept.
        QTest::newRow("port") << " https://127.0.0.1:8443 " << "https://127.0.0.1:8443";
        QTest::newRow("http") << "http://api.example.com" << "";
        // A path is not cut off to rescue the address; the whole text is turned down, which shows
        // as an empty string.
        QTest::newRow("path") << "https://api.example.com/v2" << "";
        QTest::newRow("credentials") << "https://user:pw@api.example.com" << "";
        QTest::newRow("empty") << "" << "";
    }

    void baseAddressIsAnHttpsOrigin()
    {
        QFETCH(QString, text);
        QFETCH(QString, normalised);
        QCOMPARE(ServiceConfig::normalisedBaseUrl(text), normalised);
    }

    void speechSocketOpensOnlyWhenPinned_data()
    {
        QTest::addColumn<QString>("pinned");
        QTest::addColumn<bool>("opens");
        QTest::newRow("leaf") << "leaf" << true;
        QTest::newRow("intermediate") << "intermediate" << true;
        QTest::newRow("nothing") << "none" << false;
        QTest::newRow("another") << "other" << false;
    }

    void speechSocketOpensOnlyWhenPinned()
    {
        QFETCH(QString, pinned);
        QFETCH(bool, opens);
        ServiceTestBed bed;
        bed.service->configureClient(pinsNamed(*bed.service, pinned));
        auto made = ProxyClient::makeSttStreamTask();
        // Checks both layers before they are dereferenced: no error, and a socket was made.
        QVERIFY(made && *made);
        // The names refer into made, which therefore has to outlive the use of the socket.
        auto &[task, credential] = **made;
        QCOMPARE(credential, QString::fromLatin1(ServiceTestBed::kCredential));
        QCOMPARE(task.request.url().toString(),
                 QStringLiteral("wss://127.0.0.1:%1/v2/stt/stream").arg(bed.service->port()));
        // The spies are attached before resume() starts the connection, so no early signal is
        // missed.
        QSignalSpy connected(task.socket.get(), &QWebSocket::connected);
        QSignalSpy messages(task.socket.get(), &QWebSocket::textMessageReceived);
        // QWebSocket::error names both a getter and a signal; qOverload picks the signal.
        QSignalSpy failed(task.socket.get(), qOverload<QAbstractSocket::SocketError>(&QWebSocket::error));
        task.resume();
        if (!opens) {
            QTRY_VERIFY(!failed.isEmpty());
            QVERIFY(connected.isEmpty());
            QVERIFY(bed.service->requests().isEmpty());
            return;
        }
        // The service speaks first, so one message arrives before any audio is sent.
        QTRY_COMPARE(messages.size(), 1);
        QVERIFY(messages.first().first().toString().contains(QLatin1String("transcript.created")));
        const auto upgrades = bed.service->requests(QStringLiteral("/v2/stt/stream"));
        QCOMPARE(upgrades.size(), 1);
        QVERIFY(upgrades.first().signatureValid);
        QVERIFY(!upgrades.first().hasHeader("X-Quimo-Action-Type"));
        QCOMPARE(upgrades.first().header("User-Agent"), QByteArray("Quimo/1.0.0"));
        // Without a query string nothing secret can end up in the address.
        QVERIFY(!upgrades.first().target.contains(QLatin1Char('?')));

        task.socket->sendBinaryMessage(QByteArray(3200, '\0'));
        task.socket->sendTextMessage(QStringLiteral("{\"type\":\"audio.done\"}"));
        // Three counts the greeting from the start plus two messages that follow the end of the
        // audio.
        QTRY_COMPARE(messages.size(), 3);
        QVERIFY(messages.last().first().toString().contains(QLatin1String("transcript.done")));
        // Just the binary frame counts as audio; the text frame that ends it adds nothing to the
        // 3200.
        QCOMPARE(bed.service->speechAudioBytes(), 3200);
        task.socket->close();
    }

    // The ordinary verification, leaf first as presented, for an address or a
    // host name; the verified chain ends at its anchor.
    void chainVerification_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<bool>("rootIsAnchor");
        QTest::addColumn<bool>("verifies");
        QTest::newRow("address the leaf names") << "127.0.0.1" << true << true;
        QTest::newRow("host name the leaf names") << "localhost" << true << true;
        QTest::newRow("another address") << "127.0.0.2" << true << false;
        QTest::newRow("another host name") << "example.org" << true << false;
        QTest::newRow("root is no anchor") << "127.0.0.1" << false << false;
        // An empty host must fail, not skip the name check.
        QTest::newRow("no host") << "" << true << false;
    }

    void chainVerification()
    {
        QFETCH(QString, host);
        QFETCH(bool, rootIsAnchor);
        QFETCH(bool, verifies);
        LogCapture log;
        const TestPki pki;
        QVERIFY(pki.isValid());
        const QList<QSslCertificate> anchors = rootIsAnchor ? QList{pki.root()} : QList<QSslCertificate>{};
        const auto chain = PinnedCertificateValidator::verifiedChain(pki.presentedChain(), host, anchors);
        QCOMPARE(bool(chain), verifies);
        // The extra parentheses keep the commas of the braced list from being read as further
        // macro arguments.
        if (verifies)
            QCOMPARE(*chain, (QList{pki.leaf(), pki.intermediate(), pki.root()}));
        // The refused rows would also pass if the module had failed to load, so that reason is
        // ruled out here.
        QCOMPARE(log.count(QStringLiteral("could not be loaded")), 0);
    }

    // Chains are verified by a module loaded on first use. Without it (a
    // program with no module beside it) a connection is refused, never let
    // through unchecked, however well its chain is pinned.
    void connectionNeedsTheModule_data()
    {
        QTest::addColumn<bool>("moduleMissing");
        QTest::newRow("module loads") << false;
        QTest::newRow("module missing") << true;
    }

    void connectionNeedsTheModule()
    {
        QFETCH(bool, moduleMissing);
        // The missing-module row has to run where no module can be found. An ordinary run hands it
        // to runWithoutModules() and expects 0 back; the checks below apply to that row once
        // runsWithoutModules() is true.
        if (moduleMissing && !runsWithoutModules()) {
            QCOMPARE(runWithoutModules(), 0);
            return;
        }
        LogCapture log;
        ServiceTestBed bed;
        bed.service->configureClient(QStringList{bed.service->leafPin(), bed.service->rootPin()});
        const PinnedCertificateValidator validator;
        QCOMPARE(validator.accepts(bed.service->pki().presentedChain(), QStringLiteral("127.0.0.1")), !moduleMissing);

        QNetworkAccessManager manager;
        QNetworkRequest request{QUrl(bed.endpoint(QStringLiteral("/v2/sort")))};
        request.setSslConfiguration(validator.interruptingConfiguration());
        QNetworkReply *reply = manager.get(request);
        // Empty until the callback runs, which tells a check that was not made from one that
        // refused.
        std::optional<bool> accepted;
        // Attached before control returns to the event loop, so the handshake cannot reach the
        // check with nobody there to decide.
        validator.attach(reply, [&accepted](bool outcome) { accepted = outcome; });
        QTRY_VERIFY(reply->isFinished());
        QCOMPARE(accepted, std::optional(!moduleMissing));
        if (moduleMissing) {
            QVERIFY(reply->error() != QNetworkReply::NoError);
            QVERIFY(bed.service->requests().isEmpty());
        }
        reply->deleteLater();
        // The validator is asked twice, directly and for the reply, yet the missing module is
        // logged once.
        QCOMPARE(log.count(QStringLiteral("the cryptography module could not be loaded")), moduleMissing ? 1 : 0);
    }

    void speechSocketNeedsACredential()
    {
        ServiceTestBed bed;
        // The address and pins stay valid, so the missing credential is what makes the call fail.
        KeychainWrapper::remove(KeychainKey::serviceCredential);
        auto made = ProxyClient::makeSttStreamTask();
        QVERIFY(!made);
        QCOMPARE(made.error().kind, ProxyError::Kind::notSigned);
    }
};

// The guiless main supplies the event loop that the network code and QCoro::waitFor need, without
// a display.
QTEST_GUILESS_MAIN(TestTransportPinning)
#include "tst_transport_pinning.moc"
