// Retry families of the service client: status sequences against the fake
// service, with every wait recorded by an injected clock (no real waiting).

#include "support/fakeservice/ServiceTestBed.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>

using namespace quimo;
using namespace quimo::test;

// QTest passes column values through the meta type system, so the list types used as columns are
// declared before the tests that need them.
Q_DECLARE_METATYPE(QList<int>)
Q_DECLARE_METATYPE(QList<double>)

namespace {

// One scripted answer per status; 429 answers carry the body the test names.
QList<FakeReply> repliesFor(const QList<int> &statuses, const QByteArray &body429 = "TOO_MANY_CONCURRENT")
{
    // The statuses 429, 503, 200 give four answers: the three named and a closing 418. No row
    // names 418, so an attempt too many shows in the outcome as well as in the count.
    QList<FakeReply> replies;
    for (int status : statuses) {
        // A stream that succeeds needs an event body, not plain text, hence the separate kind of
        // answer.
        if (status == 200)
            replies.append(FakeReply::events({R"({"type":"response.created"})"}));
        else
            replies.append(FakeReply::text(status, status == 429 ? body429 : QByteArray("failure")));
    }
    // A request beyond the script would get the last answer again; make it obvious.
    replies.append(FakeReply::text(418, "unexpected request"));
    return replies;
}

QString outcomeOf(const ProxyError &error)
{
    return error.description();
}

// A failed check in here is recorded but leaves just this helper; the test that called it runs on.
void compareWaits(const QList<double> &actual, const QList<double> &expected)
{
    // Compared first, so that the loop can index both lists by the length of one.
    QCOMPARE(actual.size(), expected.size());
    // The comparison is relative because computed waits need not match the literals to the last
    // bit. It does not suit an expected value of zero; the waits listed in the rows are positive.
    for (qsizetype i = 0; i < actual.size(); ++i)
        QVERIFY2(qFuzzyCompare(actual[i], expected[i]), qPrintable(QStringLiteral("wait %1: %2 != %3").arg(i).arg(actual[i]).arg(expected[i])));
}

} // namespace

// Scripts a list of answers for a path, makes one client call and compares three things: the final
// outcome, the number of requests that arrived and the waits asked of the clock. The three
// together pin down a retry rule, since a right outcome could still hide an extra attempt or a
// wrong delay. Streams, plain posts and uploads follow different rules, so each has a table of its
// own. Further tests cover signing per attempt, dropped connections and cancellation.
class TestTransportRetries : public QObject
{
    Q_OBJECT

private slots:
    // Two budgets work side by side. A busy 429 may be repeated until five attempts are used,
    // waiting 0.6 seconds and doubling; a 500, 502 or 503 gets one repeat after 1.0 second. With
    // retries off, the first failure is final.
    void streams_data()
    {
        QTest::addColumn<QList<int>>("statuses");
        QTest::addColumn<QByteArray>("body429");
        QTest::addColumn<bool>("retries");
        QTest::addColumn<int>("requests");
        QTest::addColumn<QList<double>>("waits");
        QTest::addColumn<QString>("outcome");

        const QByteArray busy = "{\"error\":\"TOO_MANY_CONCURRENT\"}";
        QTest::newRow("200 at once") << QList<int>{200} << busy << true << 1 << QList<double>{} << "ok";
        // Five requests have four waits between them: 0.6, 1.2, 2.4 and 4.8. The fifth refusal
        // ends the call without another wait.
        QTest::newRow("429 busy every time") << QList<int>{429, 429, 429, 429, 429} << busy << true << 5
                                             << QList<double>{0.6, 1.2, 2.4, 4.8} << "ProxyError.rateLimited";
        QTest::newRow("429 busy without retries") << QList<int>{429} << busy << false << 1 << QList<double>{}
                                                  << "ProxyError.rateLimited";
        // A 429 is repeated only if its body carries the busy marker. Other bodies give the same
        // error, but at once.
        QTest::newRow("429 other body") << QList<int>{429} << QByteArray("slow down") << true << 1 << QList<double>{}
                                        << "ProxyError.rateLimited";
        // The single upstream repeat is spent on the first 503, so the second one is final.
        QTest::newRow("503 twice") << QList<int>{503, 503} << busy << true << 2 << QList<double>{1.0}
                                   << "ProxyError.upstreamError";
        QTest::newRow("500 then 200") << QList<int>{500, 200} << busy << true << 2 << QList<double>{1.0} << "ok";
        QTest::newRow("502 without retries") << QList<int>{502} << busy << false << 1 << QList<double>{}
                                             << "ProxyError.upstreamError";
        // The busy wait depends on the number of the attempt, not on how many busy answers came
        // before. The 429 is the first one but arrives on attempt 2, so the wait is 1.2 and not
        // 0.6.
        QTest::newRow("upstream then busy waits by attempt") << QList<int>{503, 429, 200} << busy << true << 3
                                                             << QList<double>{1.0, 1.2} << "ok";
        // The last attempt answered 5xx with the upstream retry still unused:
        // its wait is made, then no attempt is left, so the service is busy.
        QTest::newRow("5xx on the last attempt") << QList<int>{429, 429, 429, 429, 503} << busy << true << 5
                                                 << QList<double>{0.6, 1.2, 2.4, 4.8, 1.0} << "ProxyError.rateLimited";
        // Here the 503 at the start has used up the upstream repeat. The 502 on attempt 5 is
        // therefore final at once: no closing wait of 1.0, and the error names the upstream
        // instead of a rate limit.
        QTest::newRow("5xx on the last attempt after the upstream retry")
            << QList<int>{503, 429, 429, 429, 502} << busy << true << 5 << QList<double>{1.0, 1.2, 2.4, 4.8}
            << "ProxyError.upstreamError";
        // Not one of the server errors that are repeated; it is passed on with its number.
        QTest::newRow("501") << QList<int>{501} << busy << true << 1 << QList<double>{} << "ProxyError.httpError(501)";
        // A stream needs exactly 200; another success status is an error here.
        QTest::newRow("204") << QList<int>{204} << busy << true << 1 << QList<double>{} << "ProxyError.httpError(204)";
        QTest::newRow("401") << QList<int>{401} << busy << true << 1 << QList<double>{} << "ProxyError.unauthorized";
    }

    void streams()
    {
        QFETCH(QList<int>, statuses);
        QFETCH(QByteArray, body429);
        QFETCH(bool, retries);
        QFETCH(int, requests);
        QFETCH(QList<double>, waits);
        QFETCH(QString, outcome);

        ServiceTestBed bed;
        bed.service->script(QStringLiteral("/v2/chat/stream"), repliesFor(statuses, body429));
        auto result = QCoro::waitFor(ProxyClient::streamResponses(bed.endpoint(QStringLiteral("/v2/chat/stream")),
                                                                  "{\"turn\":1}", ActionType::chat,
                                                                  QStringLiteral("chat-stream"), retries));
        QCOMPARE(result ? QStringLiteral("ok") : outcomeOf(result.error()), outcome);
        QCOMPARE(bed.service->requestCount(QStringLiteral("/v2/chat/stream")), requests);
        compareWaits(bed.clock.waits(), waits);
        // Repeats have to verify as well as the first request.
        for (const RecordedRequest &request : bed.service->requests())
            QVERIFY(request.signatureValid);
    }

    void staleThread_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("outcome");
        QTest::newRow("named") << QByteArray("{\"error\":{\"code\":\"STALE_THREAD\"}}") << "ProxyError.staleThread";
        // The marker is found anywhere in the text, so it need not be the value of a code field.
        QTest::newRow("inside a string") << QByteArray("{\"message\":\"thread is STALE_THREAD now\"}")
                                         << "ProxyError.staleThread";
        QTest::newRow("empty") << QByteArray() << "ProxyError.httpError(409)";
        // The marker is present, but a body that is not valid UTF-8 is not searched as text and
        // falls back to the plain status error.
        QTest::newRow("not UTF-8") << QByteArray("STALE_THREAD\xff\xfe") << "ProxyError.httpError(409)";
    }

    void staleThread()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, outcome);
        ServiceTestBed bed;
        bed.service->script(QStringLiteral("/v2/sort/stream"), {FakeReply::text(409, body)});
        auto result = QCoro::waitFor(ProxyClient::streamSort("{}", ActionType::sort));
        QVERIFY(!result);
        QCOMPARE(result.error().description(), outcome);
    }

    void eachAttemptIsSignedAfresh()
    {
        ServiceTestBed bed;
        double now = 1700000000.0;
        // Moves on by a second at every reading, so two signatures cannot share a timestamp merely
        // because the test runs fast. The function refers to the local variable now.
        RequestSigner::setTimeSource([&now] { return now += 1.0; });
        bed.service->script(QStringLiteral("/v2/sort/stream"), repliesFor({429, 503, 200}));
        auto result = QCoro::waitFor(ProxyClient::streamSort("{\"a\":1}", ActionType::sort));
        // Taken back before the first check. A failing QVERIFY leaves the test at once and would
        // otherwise leave the signer with a reference to a variable that is gone.
        RequestSigner::setTimeSource(nullptr);
        QVERIFY(result);
        const auto sent = bed.service->requests();
        QCOMPARE(sent.size(), 3);
        QSet<QByteArray> stamps, signatures;
        for (const RecordedRequest &request : sent) {
            QVERIFY(request.signatureValid);
            QCOMPARE(request.header("Authorization"), QByteArray("Bearer test-credential"));
            stamps.insert(request.header("X-Quimo-Timestamp"));
            signatures.insert(request.header("X-Quimo-Signature"));
        }
        // Sets drop duplicates, so a size of 3 proves that three different stamps, and below three
        // different signatures, were sent.
        QCOMPARE(stamps.size(), 3);
        QCOMPARE(signatures.size(), 3);
    }

    // Posts get three attempts. A 429 waits 2.0 and then 4.0 seconds, a 502 or 503 waits 1.0 each
    // time, and the third failure is returned without a wait.
    void plainPosts_data()
    {
        QTest::addColumn<QList<int>>("statuses");
        QTest::addColumn<int>("requests");
        QTest::addColumn<QList<double>>("waits");
        QTest::addColumn<QString>("outcome");
        QTest::addColumn<int>("notifications");

        QTest::newRow("200") << QList<int>{200} << 1 << QList<double>{} << "ok" << 1;
        QTest::newRow("429 429 200") << QList<int>{429, 429, 200} << 3 << QList<double>{2.0, 4.0} << "ok" << 1;
        QTest::newRow("429 thrice") << QList<int>{429, 429, 429} << 3 << QList<double>{2.0, 4.0}
                                    << "ProxyError.rateLimited" << 0;
        QTest::newRow("503 thrice") << QList<int>{503, 503, 503} << 3 << QList<double>{1.0, 1.0}
                                    << "ProxyError.upstreamError" << 0;
        QTest::newRow("502 then 200") << QList<int>{502, 200} << 2 << QList<double>{1.0} << "ok" << 1;
        // Unlike for streams, a 500 is not repeated for a post.
        QTest::newRow("500") << QList<int>{500} << 1 << QList<double>{} << "ProxyError.httpError(500)" << 0;
        // Success means 200 exactly, as it does for streams.
        QTest::newRow("201") << QList<int>{201} << 1 << QList<double>{} << "ProxyError.httpError(201)" << 0;
        QTest::newRow("401") << QList<int>{401} << 1 << QList<double>{} << "ProxyError.unauthorized" << 0;
    }

    void plainPosts()
    {
        QFETCH(QList<int>, statuses);
        QFETCH(int, requests);
        QFETCH(QList<double>, waits);
        QFETCH(QString, outcome);
        QFETCH(int, notifications);

        ServiceTestBed bed;
        QList<FakeReply> replies;
        // A refused 429 thus carries {"ok":false}, without the busy marker that streams ask for,
        // and the post is still repeated.
        for (int status : statuses)
            replies.append(FakeReply::json(status, {{"ok", status == 200}}));
        replies.append(FakeReply::text(418, "unexpected request"));
        bed.service->script(QStringLiteral("/v2/sort"), replies);
        // Made before the call because the notifier is a shared object; a new spy per row counts
        // the signals of that row alone.
        QSignalSpy success(&ProxyNotifications::instance(), &ProxyNotifications::apiSuccess);
        auto result = QCoro::waitFor(
            ProxyClient::postWithRetries(bed.endpoint(QStringLiteral("/v2/sort")), "{}", ActionType::sort));
        QCOMPARE(result ? QStringLiteral("ok") : outcomeOf(result.error()), outcome);
        QCOMPARE(bed.service->requestCount(QStringLiteral("/v2/sort")), requests);
        compareWaits(bed.clock.waits(), waits);
        // One signal for the call as a whole, however many attempts it took, and none when it
        // fails.
        QCOMPARE(success.count(), notifications);
        // The body has to be that of the final 200, not one of the refusals before it.
        if (result)
            QCOMPARE(result->body, QByteArray("{\"ok\":true}"));
    }

    // Uploads get three attempts, and 429 and 503 share one schedule: 0.5 seconds, doubling.
    void uploads_data()
    {
        QTest::addColumn<QList<int>>("statuses");
        QTest::addColumn<int>("requests");
        QTest::addColumn<QList<double>>("waits");
        QTest::addColumn<QString>("outcome");

        // There are as many waits as requests here: the third failure is also followed by its
        // wait, 2.0, before the error is returned.
        QTest::newRow("503 thrice") << QList<int>{503, 503, 503} << 3 << QList<double>{0.5, 1.0, 2.0}
                                    << "ProxyError.upstreamError";
        QTest::newRow("503 then 200") << QList<int>{503, 200} << 2 << QList<double>{0.5} << "ok";
        QTest::newRow("429 then 200") << QList<int>{429, 200} << 2 << QList<double>{0.5} << "ok";
        // Uploads take a 201 as success, unlike streams and posts.
        QTest::newRow("201 is success") << QList<int>{201} << 1 << QList<double>{} << "ok";
        QTest::newRow("401") << QList<int>{401} << 1 << QList<double>{} << "ProxyError.unauthorized";
        QTest::newRow("404") << QList<int>{404} << 1 << QList<double>{} << "ProxyError.httpError(404)";
    }

    void uploads()
    {
        QFETCH(QList<int>, statuses);
        QFETCH(int, requests);
        QFETCH(QList<double>, waits);
        QFETCH(QString, outcome);

        ServiceTestBed bed;
        QList<FakeReply> replies;
        for (int status : statuses)
            replies.append(FakeReply::json(status, {{"text", "hello"}}));
        replies.append(FakeReply::text(418, "unexpected request"));
        bed.service->script(QStringLiteral("/v2/stt"), replies);
        QSignalSpy success(&ProxyNotifications::instance(), &ProxyNotifications::apiSuccess);
        auto result = QCoro::waitFor(ProxyClient::sendStt("RIFF....WAVE", QStringLiteral("audio/wav"), ActionType::voice));
        QCOMPARE(result ? QStringLiteral("ok") : outcomeOf(result.error()), outcome);
        QCOMPARE(bed.service->requestCount(QStringLiteral("/v2/stt")), requests);
        compareWaits(bed.clock.waits(), waits);
        // Uploads do not announce success, not even in the rows that end well.
        QCOMPARE(success.count(), 0);
    }

    // A stand-in that reads each request and closes its connection without
    // an answer: the network layer must not send it again on its own. Each
    // attempt is one request, signed afresh; only the upload makes attempts
    // of its own (three), the others give the transport failure back at once.
    void droppedConnectionsSendOneRequestPerAttempt_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("attempts");
        QTest::addColumn<QList<double>>("waits");
        QTest::newRow("sort") << QStringLiteral("/v2/sort") << 1 << QList<double>{};
        QTest::newRow("sort stream") << QStringLiteral("/v2/sort/stream") << 1 << QList<double>{};
        QTest::newRow("chat stream") << QStringLiteral("/v2/chat/stream") << 1 << QList<double>{};
        QTest::newRow("bug report") << QStringLiteral("/v1/bug-report") << 1 << QList<double>{};
        QTest::newRow("file insight") << QStringLiteral("/v2/file-insight") << 1 << QList<double>{};
        QTest::newRow("speech upload") << QStringLiteral("/v2/stt") << 3 << QList<double>{0.5, 1.0, 2.0};
        QTest::newRow("version (no body)") << QStringLiteral("/v1/version") << 1 << QList<double>{};
    }

    void droppedConnectionsSendOneRequestPerAttempt()
    {
        QFETCH(QString, path);
        QFETCH(int, attempts);
        QFETCH(QList<double>, waits);
        ServiceTestBed bed;
        // One entry is enough for the upload's three attempts, because the service repeats its
        // last scripted answer.
        bed.service->script(path, {FakeReply::drop()});
        std::optional<ProxyError> failure;
        // The calls return results of different types. A generic lambda takes them all and keeps
        // just the error.
        auto keep = [&](const auto &result) {
            if (!result)
                failure = result.error();
        };
        if (path == u"/v2/sort")
            keep(QCoro::waitFor(ProxyClient::postWithRetries(bed.endpoint(path), "{}", ActionType::sort)));
        else if (path == u"/v2/sort/stream")
            keep(QCoro::waitFor(ProxyClient::streamSort("{}", ActionType::sort)));
        else if (path == u"/v2/chat/stream")
            keep(QCoro::waitFor(ProxyClient::streamResponses(bed.endpoint(path), "{}", ActionType::chat,
                                                             QStringLiteral("chat-stream"), true)));
        else if (path == u"/v1/bug-report")
            keep(QCoro::waitFor(ProxyClient::sendBugReport(QStringLiteral("Ada"), QStringLiteral("it broke"), std::nullopt)));
        else if (path == u"/v2/file-insight")
            keep(QCoro::waitFor(ProxyClient::signedDataRequest(bed.endpoint(path), QStringLiteral("DELETE"), "{}",
                                                               QStringLiteral("application/json"), ActionType::other,
                                                               QStringLiteral("label"))));
        else if (path == u"/v2/stt")
            keep(QCoro::waitFor(ProxyClient::sendStt("abc", QStringLiteral("audio/wav"), ActionType::voice)));
        else
            QVERIFY(!QCoro::waitFor(ProxyClient::fetchLatestVersion()));
        // The version query reports failure as an empty result with no error to look into; it has
        // already been checked in its own branch.
        if (path != u"/v1/version") {
            QVERIFY(failure);
            QVERIFY2(failure->isTransport(), qPrintable(failure->description()));
            // A connection closed by the service must not look like a call the user gave up.
            QVERIFY(!failure->isCancellation());
        }
        const QList<RecordedRequest> sent = bed.service->requests(path);
        QCOMPARE(sent.size(), attempts);
        QSet<QByteArray> signatures;
        for (const RecordedRequest &request : sent)
            signatures.insert(request.header("X-Quimo-Signature"));
        // The version query is unsigned, so there are no signatures to tell apart.
        if (path != u"/v1/version")
            QCOMPARE(signatures.size(), attempts);
        compareWaits(bed.clock.waits(), waits);
    }

    // The cause a person can act on of a connection that failed: closed,
    // before the answer or partway through it, or no way to the service; a
    // failure without such a cause (a certificate not pinned) has none, and
    // keeps the general words of the place that tells it.
    void failedConnectionsKeepTheirCause_data()
    {
        using Cause = ProxyError::Cause;
        QTest::addColumn<QString>("situation");
        QTest::addColumn<Cause>("cause");
        QTest::newRow("closed after the request was read") << "drop" << Cause::droppedBeforeAnswer;
        QTest::newRow("closed partway through the answer") << "drop partway" << Cause::droppedPartway;
        QTest::newRow("nothing listens at the address") << "refused" << Cause::refused;
        QTest::newRow("the address is not found") << "no such host" << Cause::addressNotFound;
        QTest::newRow("a certificate not pinned") << "unpinned" << Cause::none;
    }
    void failedConnectionsKeepTheirCause()
    {
        QFETCH(QString, situation);
        QFETCH(ProxyError::Cause, cause);
        ServiceTestBed bed;
        // Two situations change these settings and one replaces the pins; for the two drops they
        // are put back as they were.
        ServiceConfig config = ServiceConfig::current();
        if (situation == u"drop") {
            bed.service->script(QStringLiteral("/v2/sort/stream"), {FakeReply::drop()});
        } else if (situation == u"drop partway") {
            FakeReply reply = FakeReply::events({R"({"type":"response.created"})"});
            // The headers and one event go out before the connection closes. The call itself
            // therefore succeeds, and the failure appears while the body is read.
            reply.dropAfterPieces = true;
            bed.service->script(QStringLiteral("/v2/sort/stream"), {reply});
        } else if (situation == u"refused") {
            // A port that was free a moment ago, with nothing listening now.
            quint16 port = 0;
            {
                // The system picks a free port for the probe. Leaving the inner block destroys the
                // probe and closes the port, so a connection to it is refused.
                QTcpServer probe;
                QVERIFY(probe.listen(QHostAddress::LocalHost));
                port = probe.serverPort();
            }
            config.baseUrl = QStringLiteral("https://127.0.0.1:%1").arg(port);
        } else if (situation == u"no such host") {
            config.baseUrl = QStringLiteral("https://quimo-test.invalid"); // a name that never resolves
        } else {
            // The list holds a pin, so the refusal comes from a mismatch and not from an empty
            // list.
            config.pins = {QString::fromLatin1(QByteArray(32, 'x').toBase64())};
        }
        ServiceConfig::setCurrent(config);
        // A connection kept open from before would bypass the new address or pins.
        PinnedSession::clearConnections();
        std::optional<ProxyError> failure;
        auto answer = QCoro::waitFor(ProxyClient::streamSort("{}", ActionType::sort));
        // The failure can surface in two places: while the answer is awaited, or later while its
        // body is read. Both paths fill failure, which is then judged the same way.
        if (answer) {
            auto body = QCoro::waitFor(answer->body->readAll());
            QVERIFY(!body);
            failure = body.error();
        } else {
            failure = answer.error();
        }
        QVERIFY2(failure->isTransport() && !failure->isCancellation(), qPrintable(failure->description()));
        QCOMPARE(failure->cause, cause);
    }

    void singleRequestsDoNotRetry_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("outcome");
        // Here a status without content is a success, though streams turn the same 204 into an
        // error.
        QTest::newRow("204 is success") << 204 << "ok";
        // The number is kept; streams, posts and uploads turn a 401 into unauthorized.
        QTest::newRow("401") << 401 << "ProxyError.httpError(401)";
        QTest::newRow("429") << 429 << "ProxyError.httpError(429)";
        QTest::newRow("503") << 503 << "ProxyError.httpError(503)";
    }

    void singleRequestsDoNotRetry()
    {
        QFETCH(int, status);
        QFETCH(QString, outcome);
        ServiceTestBed bed;
        bed.service->script(QStringLiteral("/v2/file-insight"), {FakeReply::text(status, {})});
        QSignalSpy success(&ProxyNotifications::instance(), &ProxyNotifications::apiSuccess);
        auto result = QCoro::waitFor(ProxyClient::signedDataRequest(
            bed.endpoint(QStringLiteral("/v2/file-insight")), QStringLiteral("DELETE"), "{}",
            QStringLiteral("application/json"), ActionType::other, QStringLiteral("label")));
        QCOMPARE(result ? QStringLiteral("ok") : outcomeOf(result.error()), outcome);
        QCOMPARE(bed.service->requestCount(QStringLiteral("/v2/file-insight")), 1);
        QVERIFY(bed.clock.waits().isEmpty());
        // Not even the successful row sends the success signal.
        QCOMPARE(success.count(), 0);
    }

    void cancelledBeforeStartSendsNothing()
    {
        ServiceTestBed bed;
        CancellationToken token;
        // Cancelled before the first call, so the token has to be looked at before anything is
        // signed or sent, and not just during waits.
        token.cancel();
        auto stream = QCoro::waitFor(ProxyClient::streamSort("{}", ActionType::sort, token));
        auto post = QCoro::waitFor(ProxyClient::postWithRetries(bed.endpoint(QStringLiteral("/v2/sort")), "{}",
                                                                ActionType::sort, token));
        auto upload = QCoro::waitFor(ProxyClient::sendStt("a", QStringLiteral("audio/wav"), ActionType::voice, token));
        auto report = QCoro::waitFor(ProxyClient::sendBugReport(QStringLiteral("A"), QStringLiteral("B"), std::nullopt, token));
        for (const ProxyError &error : {stream.error(), post.error(), upload.error(), report.error()})
            QVERIFY(error.isCancellation());
        QVERIFY(bed.service->requests().isEmpty());
    }

    // Cancelling during a back-off ends the call with the cancellation and no
    // further request, for every retry family.
    void cancelDuringWait_data()
    {
        QTest::addColumn<QString>("family");
        QTest::newRow("stream") << "stream";
        QTest::newRow("post") << "post";
        QTest::newRow("upload") << "upload";
    }

    void cancelDuringWait()
    {
        QFETCH(QString, family);
        ServiceTestBed bed;
        // The clock now keeps its sleepers asleep, so a back-off lasts until it is cancelled.
        // Without this the wait would pass and a second request could go out first.
        bed.clock.setHolding(true);
        // The stream needs the busy marker to start a back-off at all; for the other two a 503 is
        // enough. Just the script of the family under test is used.
        bed.service->script(QStringLiteral("/v2/sort/stream"), {FakeReply::text(429, "TOO_MANY_CONCURRENT")});
        bed.service->script(QStringLiteral("/v2/sort"), {FakeReply::text(503, "down")});
        bed.service->script(QStringLiteral("/v2/stt"), {FakeReply::text(503, "down")});
        CancellationToken token;
        std::optional<ProxyError> error;
        // Written as a coroutine so that the test can act while the call is suspended. The lambda
        // keeps its name because the coroutine reads its captures through it.
        auto run = [&]() -> QCoro::Task<void> {
            if (family == QLatin1String("stream")) {
                auto r = co_await ProxyClient::streamSort("{}", ActionType::sort, token);
                error = r ? std::nullopt : std::optional(r.error());
            } else if (family == QLatin1String("post")) {
                auto r = co_await ProxyClient::postWithRetries(bed.endpoint(QStringLiteral("/v2/sort")), "{}",
                                                               ActionType::sort, token);
                error = r ? std::nullopt : std::optional(r.error());
            } else {
                auto r = co_await ProxyClient::sendStt("a", QStringLiteral("audio/wav"), ActionType::voice, token);
                error = r ? std::nullopt : std::optional(r.error());
            }
        };
        auto task = run();
        // Waits until the call has really begun its back-off; an earlier cancel would end the
        // request instead of the wait.
        QTRY_COMPARE(bed.clock.holdingSleepers(), 1);
        token.cancel();
        // Nothing releases the clock, so this returns only if the cancellation itself ends the
        // sleep.
        QCoro::waitFor(task);
        QVERIFY(error && error->isCancellation());
        // The one request is the attempt before the wait; a second would mean that the call went
        // on after the cancel.
        QCOMPARE(bed.service->requests().size(), 1);
    }
};

// No window system is needed; the main function provides the event loop in which the requests and
// QTRY checks run.
QTEST_GUILESS_MAIN(TestTransportRetries)
#include "tst_transport_retries.moc"
