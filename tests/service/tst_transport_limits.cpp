// Answers of a broken or hostile server: bodies past their endpoint's cap,
// lengths that announce more than the cap, header sections that never end,
// and event streams faster than their reader.

#include "support/fakeservice/RawTlsServer.h"
#include "support/fakeservice/ServiceTestBed.h"

#include "service/AnswerLimits.h"
#include "service/ServerSentEventDecoder.h"

#include <QTest>

using namespace quimo;
using namespace quimo::test;

namespace {

// The head once, then the same piece again and again until `limit` bytes
// have gone out; then nothing more, the connection left open.
RawTlsServer::Feed endless(QByteArray head, QByteArray piece, qint64 limit)
{
    return [head = std::move(head), piece = std::move(piece), limit, sent = qint64(0)]() mutable -> QByteArray {
        if (sent >= limit)
            return {};
        const QByteArray next = sent == 0 ? head : piece;
        sent += next.size();
        return next;
    };
}

using ChatResult = std::optional<std::expected<ProxyClient::ChatResponse, ProxyError>>;

// Asks the server for a thread title; `result` is set once the call ends.
QCoro::Task<void> postTitle(const RawTlsServer &server, ChatResult *result)
{
    *result = co_await ProxyClient::postWithRetries(server.baseUrl() + QStringLiteral("/v2/thread/title"), "{}",
                                                    ActionType::chat);
}

QByteArray chunk(qsizetype size, char fill)
{
    return QByteArray::number(size, 16) + "\r\n" + QByteArray(size, fill) + "\r\n";
}

} // namespace

class TestTransportLimits : public QObject
{
    Q_OBJECT

private slots:
    void bodiesPastTheCapAreRefused_data()
    {
        QTest::addColumn<QByteArray>("head");
        QTest::addColumn<QByteArray>("piece");
        QTest::addColumn<int>("status");

        const QByteArray chunked = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n";
        QTest::newRow("endless chunked body") << chunked << chunk(64 * 1024, 'a') << 200;
        QTest::newRow("huge Content-Length")
            << QByteArray("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 2147483648\r\n\r\n")
            << QByteArray(64 * 1024, 'b') << 200;
        QTest::newRow("no length, never ends")
            << QByteArray("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n\r\n")
            << QByteArray(64 * 1024, 'c') << 200;
        QTest::newRow("error answer past the error cap")
            << QByteArray("HTTP/1.1 400 Bad Request\r\nContent-Type: text/plain\r\nTransfer-Encoding: chunked\r\n\r\n")
            << chunk(16 * 1024, 'd') << 400;
    }

    // The title endpoint takes at most kTextReply: what goes past it ends the
    // call with a clear error, long before the server stops sending.
    void bodiesPastTheCapAreRefused()
    {
        QFETCH(QByteArray, head);
        QFETCH(QByteArray, piece);
        ServiceTestBed bed;
        RawTlsServer server;
        const qint64 serverLimit = 256 * AnswerLimits::kMiB;
        server.setAnswer(endless(head, piece, serverLimit));
        server.configureClient();
        ChatResult result;
        auto call = postTitle(server, &result);
        QTRY_VERIFY_WITH_TIMEOUT(result.has_value(), 15000);
        QVERIFY(!*result);
        QCOMPARE(result->error().kind, ProxyError::Kind::answerTooLarge);
        QVERIFY(server.bytesWritten() < serverLimit / 4);
        QVERIFY(bed.clock.waits().isEmpty()); // no retry
    }

    // Header bytes are no progress: a header section that never ends fails
    // the call when the time allowed for the answer's head has passed, even
    // though bytes keep arriving.
    void endlessHeaderSectionTimesOut()
    {
        ServiceTestBed bed;
        ManualClock idle;
        PinnedSession::setIdleClock(&idle);
        RawTlsServer server;
        server.setAnswer(endless("HTTP/1.1 200 OK\r\n", "X-Padding: " + QByteArray(1000, 'h') + "\r\n",
                                 64 * AnswerLimits::kMiB));
        server.configureClient();
        ChatResult result;
        auto call = postTitle(server, &result);
        QTRY_VERIFY(server.bytesWritten() > 4 * AnswerLimits::kMiB);
        idle.advance(std::chrono::seconds(31));
        QTRY_VERIFY_WITH_TIMEOUT(result.has_value(), 10000);
        QVERIFY(!*result);
        QCOMPARE(result->error().transportCode, QNetworkReply::TimeoutError);
    }

    // A stream read slowly holds the server back instead of piling up in
    // memory: while nothing is read, the server gets only a bounded amount
    // out; once reading resumes, the events come through in order.
    void streamFasterThanItsReaderIsHeldBack()
    {
        ServiceTestBed bed;
        RawTlsServer server;
        int sequence = 0;
        server.setAnswer([&sequence, sentHead = false]() mutable -> QByteArray {
            if (!std::exchange(sentHead, true))
                return "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nTransfer-Encoding: chunked\r\n\r\n";
            QByteArray events;
            for (int i = 0; i < 64; ++i)
                events += "data: {\"n\":" + QByteArray::number(sequence++) + ",\"pad\":\"" + QByteArray(900, 'e')
                          + "\"}\n\n";
            return QByteArray::number(events.size(), 16) + "\r\n" + events + "\r\n";
        });
        server.configureClient();
        auto answer = QCoro::waitFor(ProxyClient::streamSort("{}", ActionType::sort));
        QVERIFY(answer);
        // Nothing is read: the server's output comes to a halt, at the window,
        // the read buffer and the sockets' own buffers on loopback.
        qint64 written = -1;
        for (int i = 0; i < 30 && server.bytesWritten() != written; ++i) {
            written = server.bytesWritten();
            QTest::qWait(300);
            if (server.bytesWritten() > 64 * AnswerLimits::kMiB)
                break;
        }
        QVERIFY2(server.bytesWritten() == written, qPrintable(QString::number(server.bytesWritten())));
        QVERIFY2(written < 24 * AnswerLimits::kMiB, qPrintable(QString::number(written)));

        // Reading resumes: every event arrives, in order.
        ServerSentEventDecoder decoder;
        std::vector<QString> events;
        int expected = 0;
        while (expected < 20000) {
            auto piece = QCoro::waitFor(answer->body->next());
            QVERIFY(piece && *piece);
            QVERIFY(decoder.feed((**piece).data, events));
            for (const QString &event : events)
                QVERIFY(event.startsWith(QStringLiteral("{\"n\":%1,").arg(expected++)));
            events.clear();
        }
        answer->body->cancel();
    }
};

QTEST_GUILESS_MAIN(TestTransportLimits)
#include "tst_transport_limits.moc"
