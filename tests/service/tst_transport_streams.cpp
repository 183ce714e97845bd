// Streamed answers: event framing (split chunks, CRLF, over-long events) and
// streams read from the fake service as they arrive.

#include "support/fakeservice/ServiceTestBed.h"

#include "service/ServerSentEventDecoder.h"

#include <QTest>

using namespace quimo;
using namespace quimo::test;

namespace {

// Feeds the body to one decoder in steps of pieceSize bytes, which must be at least 1 or the loop
// would never advance. A failed feed() or finish() replaces whatever was decoded so far with the
// single entry "<error>", so the caller's comparison fails visibly.
std::vector<QString> decodeInPieces(const QByteArray &body, qsizetype pieceSize)
{
    ServerSentEventDecoder decoder;
    std::vector<QString> payloads;
    // qMin shortens the last piece, because sliced() must stay inside the view: 5 bytes in pieces
    // of 3 give sliced(0, 3) and sliced(3, 2). An empty body skips the loop and goes straight to
    // finish().
    for (qsizetype at = 0; at < body.size(); at += pieceSize)
        if (!decoder.feed(QByteArrayView(body).sliced(at, qMin(pieceSize, body.size() - at)), payloads))
            return {QStringLiteral("<error>")};
    if (!decoder.finish(payloads))
        return {QStringLiteral("<error>")};
    return payloads;
}

// Collects payloads until the stream ends. *error is written only when next() fails, and the
// events read before that are returned as well. The body is held by value so that it lives across
// suspensions; the object behind error must outlive the task.
QCoro::Task<std::vector<QString>> readEvents(std::shared_ptr<ByteStream> body, std::optional<ProxyError> *error)
{
    ServerSentEventDecoder decoder;
    std::vector<QString> payloads;
    for (;;) {
        // The result has two layers: the outer one holds a transport error, the inner one is empty
        // at the regular end. The outer check has to come first, since *chunk is valid only on
        // success.
        auto chunk = co_await body->next();
        if (!chunk) {
            *error = chunk.error();
            co_return payloads;
        }
        if (!*chunk) {
            (void)decoder.finish(payloads);
            co_return payloads;
        }
        (void)decoder.feed((*chunk)->data, payloads);
    }
}

} // namespace

class TestTransportStreams : public QObject
{
    Q_OBJECT

private slots:
    void framing_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QStringList>("payloads");

        QTest::newRow("two events") << QByteArray("data: {\"a\":1}\n\ndata:{\"b\":2}\n\n")
                                    << QStringList{"{\"a\":1}", "{\"b\":2}"};
        QTest::newRow("CRLF line ends") << QByteArray("data: {\"a\":1}\r\n\r\ndata: {\"b\":2}\r\n\r\n")
                                        << QStringList{"{\"a\":1}", "{\"b\":2}"};
        // CRLF followed by LF, and LF followed by CRLF, both make a blank line and so end the
        // event.
        QTest::newRow("mixed line ends") << QByteArray("data: x\r\n\ndata: y\n\r\n") << QStringList{"x", "y"};
        // Data lines of one event are joined with a newline, which JSON allows between tokens, so
        // the joined text still parses.
        QTest::newRow("two data lines joined") << QByteArray("data: {\"a\":\ndata: 1}\n\n") << QStringList{"{\"a\":\n1}"};
        // The first block holds no data line, so its blank line must yield no payload at all, not
        // an empty one.
        QTest::newRow("fields and comments ignored")
            << QByteArray(": keep-alive\nevent: delta\nid: 7\nretry: 100\n\ndata: z\n\n") << QStringList{"z"};
        QTest::newRow("blanks trimmed") << QByteArray("data:\t  [DONE] \t\n\n") << QStringList{"[DONE]"};
        QTest::newRow("last event without blank line") << QByteArray("data: a\n\ndata: b") << QStringList{"a", "b"};
        QTest::newRow("a lone CR ends a line") << QByteArray("data: a\rdata: b\n\n") << QStringList{"a\nb"};
        QTest::newRow("CR line ends") << QByteArray("data: x\r\rdata: y\r\r") << QStringList{"x", "y"};
        // The first CR ends the data line and the CRLF after it is the blank line. The second
        // event closes with a CR as the very last byte, where no LF can be awaited.
        QTest::newRow("CR then CRLF") << QByteArray("data: x\r\r\ndata: y\r\n\r") << QStringList{"x", "y"};
        // The bytes 0xff and 0xfe never occur in UTF-8. Only their line is lost; the decoder goes
        // on with the next one.
        QTest::newRow("invalid UTF-8 line dropped") << QByteArray("data: \xff\xfe\ndata: ok\n\n") << QStringList{"ok"};
        QTest::newRow("empty body") << QByteArray() << QStringList{};
    }

    void framing()
    {
        QFETCH(QByteArray, body);
        QFETCH(QStringList, payloads);
        // Every split of the body gives the same events.
        for (qsizetype pieceSize : {qsizetype(1), qsizetype(2), qsizetype(3), qsizetype(7), body.size() + 1}) {
            // With pieces of one byte each CRLF is torn apart, so the decoder has to remember a CR
            // from one feed() to the next. The last size, body.size() + 1, feeds the body whole.
            const auto decoded = decodeInPieces(body, qMax<qsizetype>(pieceSize, 1));
            QCOMPARE(QStringList(decoded.begin(), decoded.end()), payloads);
        }
        // And so does a body cut in two at every byte boundary.
        for (qsizetype cut = 0; cut <= body.size(); ++cut) {
            // A fresh decoder for each cut, as state left from the previous one would mix in. The
            // first and last cuts feed an empty view, which must neither fail nor end an event.
            ServerSentEventDecoder decoder;
            std::vector<QString> decoded;
            QVERIFY(decoder.feed(QByteArrayView(body).first(cut), decoded));
            QVERIFY(decoder.feed(QByteArrayView(body).sliced(cut), decoded));
            QVERIFY(decoder.finish(decoded));
            QCOMPARE(QStringList(decoded.begin(), decoded.end()), payloads);
        }
    }

    void overLongEventFailsTheStream()
    {
        ServerSentEventDecoder decoder;
        std::vector<QString> payloads;
        QVERIFY(decoder.feed("data: first\n\n", payloads));
        // No blank line follows these lines, so they all add to one event. Each brings a quarter
        // of the limit, so eight of them come to about twice the limit and one feed() on the way
        // has to fail.
        const QByteArray line(ServerSentEventDecoder::kMaxEventBytes / 4, 'x');
        bool failed = false;
        for (int i = 0; i < 8 && !failed; ++i)
            failed = !decoder.feed("data: " + line + "\n", payloads);
        QVERIFY(failed);
        // The event completed before the failure stays delivered, and nothing of the over-long one
        // is.
        QCOMPARE(payloads.size(), size_t(1));
        // One line that never ends fails the same way.
        ServerSentEventDecoder other;
        std::vector<QString> none;
        const auto result = other.feed(QByteArray(ServerSentEventDecoder::kMaxEventBytes + 1, 'y'), none);
        QVERIFY(!result);
        QCOMPARE(result.error().kind, ProxyError::Kind::decodingError);
    }

    // The pieces are cut at awkward places: between CR and LF, and in the middle of a JSON string.
    // The block with only a comment must not appear among the events.
    void streamArrivesPieceByPiece()
    {
        ServiceTestBed bed;
        // Events split across chunk boundaries, CRLF line ends, small delays.
        bed.service->script(QStringLiteral("/v2/chat/stream"),
                            {FakeReply::stream({{0, "data: {\"type\":\"response.created\"}\r"},
                                                {20, "\n\r\ndata: {\"type\":\"response.output_"},
                                                {20, "text.delta\",\"delta\":\"Hi\"}\r\n"},
                                                {20, "\r\n: comment\r\n\r\ndata: [DONE]\r\n\r\n"}})});
        auto answer = QCoro::waitFor(ProxyClient::streamResponses(bed.endpoint(QStringLiteral("/v2/chat/stream")), "{}",
                                                                  ActionType::chat, QStringLiteral("chat-stream"), true));
        QVERIFY(answer);
        QCOMPARE(answer->answer.status, 200);
        const RecordedRequest sent = bed.service->requests().first();
        QCOMPARE(sent.header("Accept"), QByteArray("text/event-stream"));
        QCOMPARE(sent.header("X-Quimo-Action-Type"), QByteArray("chat"));
        std::optional<ProxyError> error;
        const auto events = QCoro::waitFor(readEvents(answer->body, &error));
        QVERIFY(!error);
        // The parentheses around the expected list keep its commas from splitting the macro
        // argument.
        QCOMPARE(QStringList(events.begin(), events.end()),
                 (QStringList{"{\"type\":\"response.created\"}",
                              "{\"type\":\"response.output_text.delta\",\"delta\":\"Hi\"}", "[DONE]"}));
    }

    void droppedStreamEndsWithTheTransportError()
    {
        ServiceTestBed bed;
        FakeReply reply = FakeReply::events({"{\"type\":\"response.created\"}"});
        reply.dropAfterPieces = true;
        bed.service->script(QStringLiteral("/v2/sort/stream"), {reply});
        // The call itself succeeds, since the reply has begun; the drop shows only while the body
        // is read.
        auto answer = QCoro::waitFor(ProxyClient::streamSort("{}", ActionType::sort));
        QVERIFY(answer);
        std::optional<ProxyError> error;
        const auto events = QCoro::waitFor(readEvents(answer->body, &error));
        QCOMPARE(events.size(), size_t(1));
        QVERIFY(error && error->isTransport());
    }

    // The idle time-out counts from the last data: a stream that stops
    // delivering fails after 60 s without data, on the injected clock.
    void idleStreamTimesOut()
    {
        ServiceTestBed bed;
        ManualClock idle;
        PinnedSession::setIdleClock(&idle);
        FakeReply reply = FakeReply::events({"{\"type\":\"response.created\"}"});
        reply.stallAfterPieces = true;
        bed.service->script(QStringLiteral("/v2/sort/stream"), {reply});
        auto answer = QCoro::waitFor(ProxyClient::streamSort("{}", ActionType::sort));
        QVERIFY(answer);
        std::optional<ProxyError> error;
        bool done = false;
        std::vector<QString> events;
        // The captures live in the closure and not in the coroutine frame, so the lambda is named
        // and has to outlive the running task.
        auto read = [&]() -> QCoro::Task<void> {
            events = co_await readEvents(answer->body, &error);
            done = true;
        };
        auto reader = read();
        // Lets the first event arrive in real time before the clock moves, because the idle time
        // counts from the last data. Then 59 s stays under the limit of 60 s, and 59 + 2 = 61 s
        // passes it.
        QTest::qWait(50);
        idle.advance(std::chrono::seconds(59));
        QTest::qWait(50);
        QVERIFY(!done);
        idle.advance(std::chrono::seconds(2));
        QTRY_VERIFY(done);
        QCOMPARE(events.size(), size_t(1));
        QVERIFY(error);
        QCOMPARE(error->transportCode, QNetworkReply::TimeoutError);
    }

    void stalledRequestTimesOutWithoutRetry()
    {
        ServiceTestBed bed;
        ManualClock idle;
        PinnedSession::setIdleClock(&idle);
        bed.service->script(QStringLiteral("/v2/sort"), {FakeReply::stall()});
        // The optional tells "not finished yet" from "finished with an error", which the expected
        // inside it holds.
        std::optional<std::expected<ProxyClient::ChatResponse, ProxyError>> result;
        auto post = [&]() -> QCoro::Task<void> {
            result = co_await ProxyClient::postWithRetries(bed.endpoint(QStringLiteral("/v2/sort")), "{}", ActionType::sort);
        };
        auto call = post();
        // The request must have reached the service before the clock is advanced, or the time-out
        // might not be running yet.
        QTRY_COMPARE(bed.service->requestCount(QStringLiteral("/v2/sort")), 1);
        idle.advance(std::chrono::seconds(31));
        QTRY_VERIFY(result.has_value());
        QVERIFY(!*result);
        QCOMPARE(result->error().transportCode, QNetworkReply::TimeoutError);
        // Still one request: a time-out must not be sent again.
        QCOMPARE(bed.service->requestCount(QStringLiteral("/v2/sort")), 1);
    }

    void cancellingWhileReadingEndsTheStream()
    {
        ServiceTestBed bed;
        FakeReply reply = FakeReply::events({"{\"type\":\"response.created\"}"});
        reply.stallAfterPieces = true;
        bed.service->script(QStringLiteral("/v2/chat/stream"), {reply});
        CancellationToken token;
        auto answer = QCoro::waitFor(ProxyClient::streamResponses(bed.endpoint(QStringLiteral("/v2/chat/stream")), "{}",
                                                                  ActionType::chat, QString(), false, token));
        QVERIFY(answer);
        std::optional<ProxyError> error;
        bool done = false;
        auto read = [&]() -> QCoro::Task<void> {
            co_await readEvents(answer->body, &error);
            done = true;
        };
        auto reader = read();
        // Gives the reader time to take the only event and wait on the stalled stream, so that
        // cancel() has to wake a pending read.
        QTest::qWait(20);
        token.cancel();
        QTRY_VERIFY(done);
        QVERIFY(error && error->isCancellation());
    }
};

QTEST_GUILESS_MAIN(TestTransportStreams)
#include "tst_transport_streams.moc"
