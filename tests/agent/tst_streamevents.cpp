/*
 * Runs event-stream text through Reader and single payloads through parse, then compares the
 * outcome as plain strings. describe turns an Event into one line, so a whole stream can be
 * checked against a list such as kRecordedEvents. A stream case calls feed for its pieces and then
 * finish, and append gathers what those calls return in arrival order. Two further cases cover a
 * stream that grows too long and the lookup of service headers.
 */
#include "agent/RunFiles.h"
#include "agent/StreamEvents.h"

#include <QTest>

using namespace quimo;
using namespace quimo::agent::StreamEvents;

namespace {

// Absent optional fields print as "-", which keeps a missing id or code apart from an empty one.
// An alternative not named here reaches the last branch, which compiles only if it has a type
// member.
QString describe(const Event &event)
{
    return std::visit(
        [](const auto &e) -> QString {
            using T = std::decay_t<decltype(e)>;
            // T has lost its const and reference through decay_t; without that no comparison would
            // match and each event would land in the last branch.
            if constexpr (std::is_same_v<T, ResponseCreated>)
                return "created " + e.id;
            else if constexpr (std::is_same_v<T, TextDelta>)
                return "text " + e.text;
            else if constexpr (std::is_same_v<T, FunctionCallAdded>)
                return "added " + e.callId + " " + e.name;
            else if constexpr (std::is_same_v<T, FunctionCallArgsDelta>)
                return "args " + e.itemId + " " + e.delta;
            else if constexpr (std::is_same_v<T, FunctionCallDone>)
                return "done " + e.callId + " " + e.name + " " + e.arguments;
            else if constexpr (std::is_same_v<T, ResponseCompleted>)
                return QStringLiteral("completed %1 %2/%3/%4")
                    .arg(e.id.value_or("-"))
                    .arg(e.inputTokens)
                    .arg(e.outputTokens)
                    .arg(e.cacheReadTokens);
            else if constexpr (std::is_same_v<T, StreamError>)
                return "error " + e.message + " " + e.code.value_or("-");
            else
                return "unknown " + e.type;
        },
        event);
}

QStringList described(const std::vector<Event> &events)
{
    QStringList out;
    for (const Event &e : events)
        out << describe(e);
    return out;
}

// Takes the result by value so that its events can be moved out. The check comes first because
// dereferencing an expected that holds an error is undefined.
void append(std::vector<Event> &events, std::expected<std::vector<Event>, ProxyError> more)
{
    QVERIFY(more.has_value());
    for (Event &e : *more)
        events.push_back(std::move(e));
}

// A recorded chat answer: a response, text, one function call with its
// arguments in two pieces, a keep-alive comment, an error, the end marker.
QByteArray recorded(const QByteArray &lineEnd)
{
    // The pieces cover separate rules: one data line has no space after its colon, the arguments
    // event spans two data lines that form one JSON text, and "[DONE]" and "not json" add no
    // event. The last event has no blank line after it, so its end is known only at finish.
    QByteArray body =
        ": keep-alive\n"
        "event: response.created\n"
        "data: {\"type\":\"response.created\",\"response\":{\"id\":\"resp_1\"}}\n\n"
        "data: {\"type\":\"response.output_text.delta\",\"delta\":\"Filing \\u00e9\"}\n\n"
        "data:{\"type\":\"response.output_item.added\",\"item\":{\"type\":\"function_call\",\"call_id\":\"c1\",\"name\":\"move_file\"}}\n\n"
        "data: {\"type\":\"response.function_call_arguments.delta\",\"item_id\":\"it1\",\"call_id\":\"x\",\n"
        "data: \"delta\":\"{\\\"src\"}\n\n"
        "data: {\"type\":\"response.output_item.done\",\"item\":{\"type\":\"function_call\",\"call_id\":\"c1\",\"name\":\"move_file\",\"arguments\":\"{}\"}}\n\n"
        "data: [DONE]\n\n"
        "data: not json\n\n"
        "data: {\"type\":\"error\",\"error\":{\"message\":\"slow down\",\"code\":\"rate\"}}\n\n"
        "data: {\"type\":\"response.completed\",\"response\":{\"id\":\"resp_1\",\"usage\":{\"input_tokens\":100,\"output_tokens\":20,\"input_tokens_details\":{\"cached_tokens\":30}}}}";
    // The JSON holds no raw line feed, so this changes line ends and the blank lines between
    // events, and nothing inside a payload.
    body.replace("\n", lineEnd);
    return body;
}

// The arguments event carries both item_id "it1" and call_id "x", and the item id is the one
// reported. Cached tokens are taken out of the input count: 100 - 30 gives 70, followed by 20
// output and 30 cached.
const QStringList kRecordedEvents = {
    "created resp_1",
    QString::fromUtf8("text Filing \xc3\xa9"),
    "added c1 move_file",
    "args it1 {\"src",
    "done c1 move_file {}",
    "error slow down rate",
    "completed resp_1 70/20/30",
};

} // namespace

class TestStreamEvents : public QObject
{
    Q_OBJECT
private slots:
    // The same recorded stream, cut in two at every byte boundary and fed a
    // byte at a time, gives the same events, whatever its line ends.
    void recordedStreamAtEveryBoundary_data()
    {
        QTest::addColumn<QByteArray>("lineEnd");
        QTest::newRow("LF") << QByteArray("\n");
        QTest::newRow("CRLF") << QByteArray("\r\n");
        QTest::newRow("CR") << QByteArray("\r");
    }
    void recordedStreamAtEveryBoundary()
    {
        QFETCH(QByteArray, lineEnd);
        const QByteArray body = recorded(lineEnd);
        // Both ends are included, so an empty first piece and an empty second piece are fed as
        // well. With CRLF some cuts fall between the two bytes of one line end, which must still
        // count as one. Each cut needs a new Reader, since a reader keeps unfinished input between
        // calls.
        for (qsizetype cut = 0; cut <= body.size(); ++cut) {
            Reader reader;
            std::vector<Event> events;
            append(events, reader.feed(QByteArrayView(body).first(cut)));
            append(events, reader.feed(QByteArrayView(body).sliced(cut)));
            append(events, reader.finish());
            QCOMPARE(described(events), kRecordedEvents);
        }
        Reader bytewise;
        std::vector<Event> events;
        for (qsizetype i = 0; i < body.size(); ++i)
            append(events, bytewise.feed(QByteArrayView(body).sliced(i, 1)));
        append(events, bytewise.finish());
        QCOMPARE(described(events), kRecordedEvents);
    }

    void overLongEventEndsTheStream()
    {
        Reader reader;
        const QByteArray chunk(1024 * 1024, 'x');
        // The first event is complete and accepted. The second stays open without a line end, so
        // the chunks below extend that one event, and the failure must come within nine of them, 9
        // MiB.
        QVERIFY(reader.feed("data: {\"type\":\"response.created\"}\n\ndata: \"").has_value());
        bool failed = false;
        for (int i = 0; i < 9 && !failed; ++i)
            failed = !reader.feed(chunk).has_value();
        QVERIFY(failed);
        // The failure lasts: finish after a refused feed reports an error too.
        QVERIFY(!reader.finish().has_value());
    }

    void serviceHeadersInAnyCase()
    {
        const QMap<QString, QString> headers = {{"x-quimo-trace-id", "t1"}, {"X-QUIMO-Region", "eu"},
                                                {"Server-Timing", "db;dur=3"}, {"X-Other", "no"}};
        // The kept entries retain the spelling of their keys; only the match on the prefix ignores
        // case.
        QCOMPARE(agent::quimoHeaders(headers),
                 (QMap<QString, QString>{{"x-quimo-trace-id", "t1"}, {"X-QUIMO-Region", "eu"}}));
        QCOMPARE(agent::headerValue(headers, "X-Quimo-Trace-Id"), std::optional<QString>("t1"));
        QCOMPARE(agent::headerValue(headers, "server-timing"), std::optional<QString>("db;dur=3"));
        QCOMPARE(agent::headerValue(headers, "X-Missing"), std::nullopt);
    }

    void payloads_data()
    {
        QTest::addColumn<QString>("payload");
        QTest::addColumn<QString>("event"); // empty: none
        QTest::newRow("done marker") << " [DONE] " << "";
        QTest::newRow("array") << "[1,2]" << "";
        // The id is normally inside "response"; one at the top level is used when that object is
        // missing.
        QTest::newRow("created, top-level id") << R"({"type":"response.created","id":"r2"})" << "created r2";
        QTest::newRow("created, no id") << R"({"type":"response.created"})" << "created ";
        QTest::newRow("delta without text") << R"({"type":"response.output_text.delta"})" << "text ";
        QTest::newRow("added, message item") << R"({"type":"response.output_item.added","item":{"type":"message"}})"
                                             << "unknown response.output_item.added/non-function";
        // A finished call without arguments is not passed on as a call, even though its item type
        // is function_call.
        QTest::newRow("done, no arguments")
            << R"({"type":"response.output_item.done","item":{"type":"function_call","call_id":"c","name":"n"}})"
            << "unknown response.output_item.done/non-function";
        QTest::newRow("usage, prompt names") << R"({"type":"response.done","usage":{"prompt_tokens":10,"completion_tokens":5}})"
                                             << "completed - 10/5/0";
        // 10 input tokens less 30 cached would be -20; the count stops at 0 while the cached
        // figure stays 30.
        QTest::newRow("cache above input")
            << R"({"type":"response.completed","response":{"usage":{"input_tokens":10,"input_tokens_details":{"cached_tokens":30}}}})"
            << "completed - 0/0/30";
        QTest::newRow("no usage") << R"({"type":"response.completed"})" << "completed - 0/0/0";
        QTest::newRow("error, nothing") << R"({"type":"error"})" << "error Unknown stream error -";
        // With "error" a string instead of an object, the top-level message is used. The code 7 is
        // not a string, so it is reported as absent.
        QTest::newRow("error text, top-level message, numeric code")
            << R"({"type":"response.error","error":"bad","message":"m2","code":7})" << "error m2 -";
        QTest::newRow("failed") << R"({"type":"response.failed"})" << "unknown response.failed";
        QTest::newRow("no type") << R"({"a":1})" << "unknown ";
    }
    void payloads()
    {
        QFETCH(QString, payload);
        QFETCH(QString, event);
        const auto parsed = parse(payload);
        // An event's description starts with a word such as "created", so the empty string can
        // stand for no event.
        QCOMPARE(parsed ? describe(*parsed) : QString(), event);
    }
};

QTEST_GUILESS_MAIN(TestStreamEvents)
#include "tst_streamevents.moc"
