// The fixed requests of the service client and the fake service's own
// signature check: header fields, bodies and how answers are read.

#include "support/fakeservice/ServiceTestBed.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>

using namespace quimo;
using namespace quimo::test;

// Calls one client method at a time against the fake service and compares the recorded request,
// down to header fields and body bytes, with what the service expects. Other tests script the
// answer and check how the client reads it, with success and failure often folded into one
// expected string. A fresh bed per test or data row starts the request list empty, so first() and
// size() speak of that test alone. JSON bodies are mostly compared as parsed values, which leaves
// key order and spacing free.
class TestTransportRequests : public QObject
{
    Q_OBJECT

private slots:
    void signedRequestsCarryTheIdentifyingFields()
    {
        ServiceTestBed bed;
        QVERIFY(QCoro::waitFor(ProxyClient::postWithRetries(bed.endpoint(QStringLiteral("/v2/voice-cleanup")),
                                                            "{\"t\":1}", ActionType::voice)));
        const RecordedRequest request = bed.service->requests().first();
        QCOMPARE(request.method, QByteArray("POST"));
        QCOMPARE(request.header("Content-Type"), QByteArray("application/json"));
        QCOMPARE(request.header("User-Agent"), QByteArray("Quimo/1.0.0"));
        QCOMPARE(request.header("X-Quimo-Bundle"), QByteArray("app.quimo.Quimo"));
        QCOMPARE(request.header("X-Quimo-Action-Type"), QByteArray("voice"));
        QCOMPARE(request.header("X-Quimo-Auth"), QByteArray("v2-p256"));
        QCOMPARE(request.header("Authorization"), QByteArray("Bearer test-credential"));
        // A plain post may leave Accept out or name some other type, but it must not ask for an
        // event stream.
        QVERIFY(!request.hasHeader("Accept") || request.header("Accept") != "text/event-stream");
        QCOMPARE(request.body, QByteArray("{\"t\":1}"));
        QVERIFY(request.signatureValid);
    }

    // Without a credential nothing is sent. One kept in Quimo's own private
    // file that does not read is said to be so, with that file, by every
    // kind of request; one that is absent is not.
    void noCredentialSendsNothing_data()
    {
        QTest::addColumn<bool>("damaged");
        QTest::newRow("absent") << false;
        QTest::newRow("in a damaged private file") << true;
    }
    void noCredentialSendsNothing()
    {
        QFETCH(bool, damaged);
        ServiceTestBed bed;
        // Stays empty in the row without damage, so the comparison of error.message below covers
        // both rows: a path for the damaged file, no text for an absent credential.
        QString file;
        // The text is JSON cut off before its closing bracket, so the file exists but cannot be
        // parsed.
        if (damaged)
            file = damageKeychain(bed.home, "[\"app.quimo\"");
        else
            KeychainWrapper::remove(KeychainKey::serviceCredential);
        auto stream = QCoro::waitFor(ProxyClient::streamSort("{}", ActionType::sort));
        auto post = QCoro::waitFor(ProxyClient::postWithRetries(bed.endpoint(QStringLiteral("/v2/sort")), "{}", ActionType::sort));
        auto upload = QCoro::waitFor(ProxyClient::sendStt("a", QStringLiteral("audio/wav"), ActionType::voice));
        auto report = QCoro::waitFor(ProxyClient::sendBugReport(QStringLiteral("A"), QStringLiteral("B"), std::nullopt));
        for (const ProxyError &error : {stream.error(), post.error(), upload.error(), report.error()}) {
            // Both rows share this kind; just the cause and the message tell a damaged file from
            // an absent credential.
            QCOMPARE(error.kind, ProxyError::Kind::notSigned);
            QCOMPARE(error.cause, damaged ? ProxyError::Cause::keychainDamaged : ProxyError::Cause::none);
            QCOMPARE(error.message, file);
        }
        QVERIFY(bed.service->requests().isEmpty());
        // A missing credential is not treated as a passing fault, so no back-off is started.
        QVERIFY(bed.clock.waits().isEmpty());
    }

    // The service knows a device by a public key together with a credential. The first half
    // registers a wrong key with the right credential, the second the right key with a wrong
    // credential; either mismatch has to be refused.
    void theFakeRefusesWrongSignatures()
    {
        ServiceTestBed bed;
        // Another device's key: signatures no longer verify.
        bed.service->registerDevice(QString::fromLatin1(QByteArray(1, '\x04').append(QByteArray(64, '\x01')).toBase64()),
                                    QString::fromLatin1(ServiceTestBed::kCredential));
        auto post = QCoro::waitFor(ProxyClient::postWithRetries(bed.endpoint(QStringLiteral("/v2/sort")), "{}", ActionType::sort));
        QCOMPARE(post.error().kind, ProxyError::Kind::unauthorized);
        // One request shows that a 401 is not tried again.
        QCOMPARE(bed.service->requests().size(), 1);
        // Checked but not valid: the refusal came from verifying the signature, not from a request
        // turned away earlier.
        QVERIFY(bed.service->requests().first().signatureChecked);
        QVERIFY(!bed.service->requests().first().signatureValid);

        // The right key with another credential is refused too.
        ServiceTestBed second;
        second.service->registerDevice(RequestSigner::devicePublicKeyBase64().value(), QStringLiteral("other"));
        // signedDataRequest reports the status as it is, so the 401 appears as httpError(401),
        // whereas postWithRetries above turned the same status into unauthorized.
        auto refused = QCoro::waitFor(ProxyClient::signedDataRequest(second.endpoint(QStringLiteral("/v2/file-insight")),
                                                                     QStringLiteral("DELETE"), "{}", QStringLiteral("application/json"),
                                                                     ActionType::other, QString()));
        QCOMPARE(refused.error().description(), QStringLiteral("ProxyError.httpError(401)"));
    }

    void threadTitleAndHandoff_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("answer");
        // Holds the expected text when the answer can be read and the description of the error
        // when it cannot.
        QTest::addColumn<QString>("outcome");
        // The blanks around the title have to survive; the client does not trim it.
        QTest::newRow("title") << "/v2/thread/title" << QByteArray("{\"title\":\"  Trip \"}") << "  Trip ";
        // An empty title is a valid answer, unlike one that is missing.
        QTest::newRow("empty title") << "/v2/thread/title" << QByteArray("{\"title\":\"\"}") << "";
        // A title of the wrong type and a body that is not JSON both end in the same decoding
        // error.
        QTest::newRow("title not text") << "/v2/thread/title" << QByteArray("{\"title\":3}")
                                        << "ProxyError.decodingError(thread title response missing .title)";
        QTest::newRow("title not JSON") << "/v2/thread/title" << QByteArray("nope")
                                        << "ProxyError.decodingError(thread title response missing .title)";
        QTest::newRow("handoff") << "/v2/thread/handoff" << QByteArray("{\"handoff\":\"Sum\"}") << "Sum";
        QTest::newRow("handoff missing") << "/v2/thread/handoff" << QByteArray("{}")
                                         << "ProxyError.decodingError(thread handoff response missing .handoff)";
    }

    void threadTitleAndHandoff()
    {
        QFETCH(QString, path);
        QFETCH(QByteArray, answer);
        QFETCH(QString, outcome);
        ServiceTestBed bed;
        bed.service->script(path, {FakeReply::text(200, answer, "application/json")});
        QString got;
        // The path picks the client method, and with it the request body to expect; a new row with
        // another ending would be run as a handoff.
        if (path.endsWith(QLatin1String("title"))) {
            auto r = QCoro::waitFor(ProxyClient::generateThreadTitle(QStringLiteral("hi"), QStringLiteral("hello")));
            got = r ? r->title : r.error().description();
            const json body = json::parse(bed.service->requests().first().body.toStdString());
            // Compared as parsed JSON, so the order in which the client writes the two keys does
            // not matter.
            QVERIFY(body == json({{"userMessage", "hi"}, {"assistantReply", "hello"}}));
        } else {
            auto r = QCoro::waitFor(ProxyClient::generateThreadHandoff(QStringLiteral("t")));
            got = r ? r->handoff : r.error().description();
            QVERIFY(json::parse(bed.service->requests().first().body.toStdString()) == json({{"transcript", "t"}}));
        }
        QCOMPARE(got, outcome);
        // Both helpers count as chat, though neither call names an action type.
        QCOMPARE(bed.service->requests().first().header("X-Quimo-Action-Type"), QByteArray("chat"));
    }

    void attachmentCleanup()
    {
        ServiceTestBed bed;
        // Duplicates and empty names are dropped before sending: a, a and an empty name leave the
        // one id a.
        QCoro::waitFor(ProxyClient::cleanupFileAttachments({QStringLiteral("a"), QStringLiteral("a"), QString()}, ActionType::sort));
        QCOMPARE(bed.service->requests().size(), 1);
        const RecordedRequest request = bed.service->requests().first();
        QCOMPARE(request.method, QByteArray("DELETE"));
        // The inner braces around "a" build an array of one element, so a bare string in its place
        // would not match.
        QVERIFY(json::parse(request.body.toStdString()) == json({{"attachment_ids", {"a"}}}));
        QVERIFY(request.signatureValid);
        // Once the empty names are dropped nothing is left to delete, so no request may go out.
        // The count below stays at 1 after this call and the next.
        QCoro::waitFor(ProxyClient::cleanupFileAttachments({QString(), QString()}, ActionType::sort));
        QCoro::waitFor(ProxyClient::cleanupFileAttachments({}, ActionType::sort));
        QCOMPARE(bed.service->requests().size(), 1);
        // Failures are swallowed.
        bed.service->script(QStringLiteral("/v2/file-insight"), {FakeReply::text(500, "no")});
        QCoro::waitFor(ProxyClient::cleanupFileAttachments({QStringLiteral("b")}, ActionType::sort));
        // The call returns nothing to inspect. The count going from 1 to 2 shows that the request
        // was made and that the 500 was not tried again.
        QCOMPARE(bed.service->requests().size(), 2);
    }

    void multipartBody()
    {
        // The whole body is compared because multipart framing depends on exact line ends: a blank
        // line closes the header of a part, and a line break comes before each later boundary.
        const QByteArray body = ProxyClient::multipartBody(QStringLiteral("B"), "WAV", QStringLiteral("audio/wav"));
        QCOMPARE(body, QByteArray("--B\r\nContent-Disposition: form-data; name=\"audio\"; filename=\"capture.wav\"\r\n"
                                  "Content-Type: audio/wav\r\n\r\nWAV\r\n--B\r\nContent-Disposition: form-data; "
                                  "name=\"language\"\r\n\r\nen\r\n--B--\r\n"));
        // Empty audio keeps its part. Two line breaks end the headers and a third leads to the
        // boundary, with no bytes between them.
        QVERIFY(ProxyClient::multipartBody(QStringLiteral("B"), {}, QStringLiteral("audio/wav"))
                    .contains("Content-Type: audio/wav\r\n\r\n\r\n--B\r\n"));
    }

    void uploadsUseFreshBoundaries()
    {
        ServiceTestBed bed;
        QVERIFY(QCoro::waitFor(ProxyClient::sendStt("one", QStringLiteral("audio/wav"), ActionType::voice)));
        QVERIFY(QCoro::waitFor(ProxyClient::sendStt("two", QStringLiteral("audio/wav"), ActionType::voice)));
        QStringList boundaries;
        for (const RecordedRequest &request : bed.service->requests()) {
            const QString type = QString::fromLatin1(request.header("Content-Type"));
            QVERIFY(type.startsWith(QLatin1String("multipart/form-data; boundary=QuimoAudioBoundary-")));
            // Takes everything after the first equals sign, which is the boundary alone.
            const QString boundary = type.section(QLatin1Char('='), 1);
            // The prefix QuimoAudioBoundary- has 19 characters, and 36 more follow it.
            QCOMPARE(boundary.size(), 19 + 36);
            // Puts the whole text in capitals and restores the prefix. The result equals the
            // original only if the part after the prefix holds no small letters.
            QCOMPARE(boundary, boundary.toUpper().replace(QLatin1String("QUIMOAUDIOBOUNDARY-"), QLatin1String("QuimoAudioBoundary-")));
            // The boundary announced in the header has to be the one used in the body, or the
            // service could not split the parts. The last one carries two more hyphens as the
            // closing mark.
            QVERIFY(request.body.startsWith("--" + boundary.toLatin1() + "\r\n"));
            QVERIFY(request.body.endsWith("--" + boundary.toLatin1() + "--\r\n"));
            QCOMPARE(request.header("X-Quimo-Action-Type"), QByteArray("voice"));
            boundaries.append(boundary);
        }
        QCOMPARE(boundaries.size(), 2);
        // A boundary is made per upload and not once per process.
        QVERIFY(boundaries[0] != boundaries[1]);
    }

    void versionAnswers_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("value");
        QTest::newRow("published") << 200 << QByteArray(R"({"published":true,"version":"2.1","download_url":"u","notes":"n","updated_at":17})") << true;
        // The flag is the one field an answer needs; the others may be absent.
        QTest::newRow("only published") << 200 << QByteArray(R"({"published":true})") << true;
        // A null counts as absent, not as a value of the wrong type.
        QTest::newRow("nulls") << 200 << QByteArray(R"({"published":true,"version":null,"updated_at":null})") << true;
        // A version number does not help when the flag is false.
        QTest::newRow("not published") << 200 << QByteArray(R"({"published":false,"version":"2.1"})") << false;
        QTest::newRow("no published") << 200 << QByteArray(R"({"version":"2.1"})") << false;
        // One field of the wrong type makes the whole answer unusable, although the flag is true.
        QTest::newRow("updated_at as text") << 200 << QByteArray(R"({"published":true,"updated_at":"17"})") << false;
        // The number is 2^64 - 1, above the qint64 maximum of 9223372036854775807. It has to be
        // refused, since a plain conversion would wrap it to -1.
        QTest::newRow("updated_at too big") << 200 << QByteArray(R"({"published":true,"updated_at":18446744073709551615})") << false;
        // These statuses come without a body, so there is no version to read and the caller gets
        // an empty result.
        QTest::newRow("204") << 204 << QByteArray() << false;
        QTest::newRow("304") << 304 << QByteArray() << false;
        QTest::newRow("not JSON") << 200 << QByteArray("<html>") << false;
    }

    void versionAnswers()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, value);
        ServiceTestBed bed;
        bed.service->script(QStringLiteral("/v1/version"), {FakeReply::text(status, body, "application/json")});
        const auto version = QCoro::waitFor(ProxyClient::fetchLatestVersion());
        QCOMPARE(version.has_value(), value);
        const RecordedRequest request = bed.service->requests().first();
        QCOMPARE(request.method, QByteArray("GET"));
        // The version query goes out unsigned and without the credential, so it works for a client
        // that has none.
        for (const char *field : {"Authorization", "X-Quimo-Signature", "X-Quimo-Bundle", "X-Quimo-Action-Type"})
            QVERIFY(!request.hasHeader(field));
        // currentDataTag() returns a character pointer; wrapping it in QByteArray makes this a
        // comparison of text, not of addresses.
        if (QByteArray(QTest::currentDataTag()) == "published") {
            QCOMPARE(version->version, std::optional<QString>(QStringLiteral("2.1")));
            QCOMPARE(version->downloadUrl, std::optional<QString>(QStringLiteral("u")));
            QCOMPARE(version->updatedAt, std::optional<qint64>(17));
        }
        if (QByteArray(QTest::currentDataTag()) == "only published")
            QVERIFY(!version->version && !version->downloadUrl && !version->notes && !version->updatedAt);
    }

    void bugReport()
    {
        ServiceTestBed bed;
        // The application version belongs to the whole process. It is emptied to bring out the
        // "unknown" fallback and then set for the second report.
        QCoreApplication::setApplicationVersion(QString());
        QVERIFY(QCoro::waitFor(ProxyClient::sendBugReport(QStringLiteral("Ada"), QStringLiteral("It broke"), std::nullopt)));
        QCoreApplication::setApplicationVersion(QStringLiteral("0.1.0"));
        const QByteArray png("\x89PNG\r\n\x1a\n", 8);
        QVERIFY(QCoro::waitFor(ProxyClient::sendBugReport(QStringLiteral("Ada"), QStringLiteral("Again"), png)));
        const auto sent = bed.service->requests(QStringLiteral("/v1/bug-report"));
        QCOMPARE(sent.size(), 2);
        const json first = json::parse(sent[0].body.toStdString());
        // Without a picture the key is left out altogether rather than sent as null.
        QVERIFY(!first.contains("imageBase64"));
        QVERIFY(first["firstName"] == "Ada");
        QVERIFY(first["appVersion"] == "unknown");
        QVERIFY(first["osVersion"].is_string());
        const json second = json::parse(sent[1].body.toStdString());
        // Decoding what arrived and comparing it with the original bytes shows that the picture
        // survives the trip through JSON.
        QCOMPARE(QByteArray::fromBase64(QByteArray::fromStdString(second["imageBase64"].get<std::string>())), png);
        QVERIFY(second["appVersion"] == "0.1.0");
        QVERIFY(!sent[0].hasHeader("X-Quimo-Action-Type"));
        QVERIFY(sent[0].signatureValid);

        bed.service->script(QStringLiteral("/v1/bug-report"), {FakeReply::text(201, {})});
        // A report accepts 200 alone, so even a 201 comes back as an error. The total of 3 below
        // shows that it is not sent again.
        auto created = QCoro::waitFor(ProxyClient::sendBugReport(QStringLiteral("A"), QStringLiteral("B"), std::nullopt));
        QCOMPARE(created.error().description(), QStringLiteral("ProxyError.httpError(201)"));
        QCOMPARE(bed.service->requestCount(QStringLiteral("/v1/bug-report")), 3);
    }

    void answerHeadersAreKeptAsText()
    {
        ServiceTestBed bed;
        FakeReply reply = FakeReply::json(200, {{"text", "x"}});
        // Sent with capitals and looked up in small letters below, so the lookup must ignore case.
        reply.headers.append(std::pair<QByteArray, QByteArray>("Server-Timing", "llm;dur=12"));
        bed.service->script(QStringLiteral("/v2/voice-cleanup"), {reply});
        auto answer = QCoro::waitFor(ProxyClient::postWithRetries(bed.endpoint(QStringLiteral("/v2/voice-cleanup")), "{}",
                                                                  ActionType::voice));
        QVERIFY(answer);
        QCOMPARE(answer->header(QStringLiteral("server-timing")), std::optional<QString>(QStringLiteral("llm;dur=12")));
    }
};

QTEST_GUILESS_MAIN(TestTransportRequests)
#include "tst_transport_requests.moc"
