#include "agent/TurnValues.h"
#include "support/LogCapture.h"

#include <QFloat16>
#include <QTest>
#include <QTimeZone>

using namespace quimo;
using namespace quimo::agent;

class TestTurnValues : public QObject
{
    Q_OBJECT
private slots:
    void emptyObjectTakesEveryDefault()
    {
        const QDateTime before = QDateTime::currentDateTimeUtc();
        const auto m = ChatMessage::fromJson(json::object());
        QVERIFY(m);
        QVERIFY(!m->id.isNull());
        QCOMPARE(m->role, ChatRole::assistant);
        QCOMPARE(m->content, QString());
        QVERIFY(!m->structured);
        QVERIFY(m->toolCalls.isEmpty() && m->attachedFiles.isEmpty());
        QVERIFY(m->timestamp >= before.addSecs(-1));
        QCOMPARE(m->turnDuration, std::nullopt);
        QCOMPARE(m->toolCallCount, 0);
        QVERIFY(!m->flowBadges && !m->guideArtifact);
        QVERIFY(!ChatMessage::fromJson(json::array()));
        QVERIFY(ChatMessage::fromJson(json::object())->id != m->id); // a new id each time
    }

    // Each key falls back on its own; the rest of the message still loads.
    void badFieldsFallBackAlone_data()
    {
        QTest::addColumn<QString>("object");
        QTest::addColumn<QString>("expectedRole");
        QTest::addColumn<qint64>("toolCallCount");
        QTest::newRow("system role") << R"({"role":"system","content":"hi"})" << "assistant" << qint64(0);
        QTest::newRow("upper-case role") << R"({"role":"USER","content":"hi"})" << "assistant" << qint64(0);
        QTest::newRow("user role") << R"({"role":"user","content":"hi","toolCallCount":3})" << "user" << qint64(3);
        QTest::newRow("wrong types") << R"({"role":1,"content":"hi","toolCalls":"x","toolCallCount":"3","timestamp":5})"
                                     << "assistant" << qint64(0);
        QTest::newRow("null fields") << R"({"id":null,"content":"hi","attachedFiles":null,"turnDuration":null})"
                                     << "assistant" << qint64(0);
    }
    void badFieldsFallBackAlone()
    {
        QFETCH(QString, object);
        QFETCH(QString, expectedRole);
        QFETCH(qint64, toolCallCount);
        const auto m = ChatMessage::fromJson(json::parse(object.toStdString()));
        QVERIFY(m);
        QCOMPARE(rawValue(m->role), expectedRole);
        QCOMPARE(m->content, QString("hi"));
        QCOMPARE(m->toolCallCount, toolCallCount);
        QVERIFY(m->toolCalls.isEmpty());
    }

    void undecodableStructuredAnswerIsDroppedAndLogged()
    {
        test::LogCapture log;
        const auto m = ChatMessage::fromJson(json::parse(R"({"content":"kept","structured":{"moved":3}})"));
        QVERIFY(m);
        QCOMPARE(m->content, QString("kept"));
        QVERIFY(!m->structured);
        QCOMPARE(log.count("persisted structured payload DROPPED (undecodable)"), 1);
    }

    void userMessageWritesOnlyItsKeys()
    {
        ChatMessage m;
        m.role = ChatRole::user;
        m.content = "file my invoices";
        const json object = m.toJson();
        for (const char *absent : {"structured", "turnDuration", "flowBadges", "guideArtifact"})
            QVERIFY2(!object.contains(absent), absent);
        QCOMPARE(object["toolCalls"], json::array());
        QCOMPARE(object["attachedFiles"], json::array());
        QCOMPARE(object["toolCallCount"], json(0));
        QCOMPARE(object["role"], json("user"));
    }

    void roundTripKeepsEveryField()
    {
        ChatMessage m;
        m.role = ChatRole::assistant;
        m.content = "Done.";
        QuimoResponse structured;
        structured.voice = "Filed it.";
        structured.moved = QList<MovedFile>{{"a.pdf", "~/Inbox", "~/Taxes", std::nullopt, std::nullopt}};
        m.structured = structured;
        m.toolCalls = {"Routing to Taxes..."};
        m.attachedFiles = {"/home/me/a.pdf"};
        m.timestamp = QDateTime(QDate(2025, 3, 4), QTime(10, 11, 12, 345), QTimeZone::utc());
        m.turnDuration = 2.5;
        m.toolCallCount = 4;
        m.flowBadges = QList<FlowBadge>{{QString("tray"), "Clean up"}, {std::nullopt, "Downloads"}};
        m.guideArtifact = "arrival";
        const json object = m.toJson();
        QCOMPARE(object["timestamp"], json("2025-03-04T10:11:12.345Z"));
        QCOMPARE(object["flowBadges"][1], json({{"label", "Downloads"}}));
        const auto back = ChatMessage::fromJson(json::parse(object.dump()));
        QVERIFY(back);
        QCOMPARE(back->id, m.id);
        QCOMPARE(back->role, m.role);
        QCOMPARE(back->content, m.content);
        QCOMPARE(back->structured, m.structured);
        QCOMPARE(back->toolCalls, m.toolCalls);
        QCOMPARE(back->attachedFiles, m.attachedFiles);
        QCOMPARE(back->timestamp, m.timestamp);
        QCOMPARE(back->turnDuration, m.turnDuration);
        QCOMPARE(back->toolCallCount, m.toolCallCount);
        QCOMPARE(back->flowBadges, m.flowBadges);
        QCOMPARE(back->guideArtifact, m.guideArtifact);
        // A date written without fractional seconds reads too.
        QCOMPARE(threadDateFromText("2025-03-04T10:11:12Z"),
                 std::optional<QDateTime>(QDateTime(QDate(2025, 3, 4), QTime(10, 11, 12), QTimeZone::utc())));
    }
};

QTEST_GUILESS_MAIN(TestTurnValues)
#include "tst_turnvalues.moc"
