/*
 * Runs a table of tool calls through ToolNarration and compares the label and bucket it returns,
 * then checks how a long status is cut and that the bucket holds still while the label varies. The
 * wording is picked by a callback that returns an index, so the tests fix that index at 0 or step
 * it from 0 to 3 instead of leaving it to chance.
 */
#include "agent/DurableSortMove.h"
#include "agent/RuleHooks.h"
#include "ToolNarrationCases.h"

#include "agent/Narration.h"
#include "support/TempHome.h"

#include <QTest>

using namespace quimo;
using namespace quimo::agent;

class TestNarration : public QObject
{
    Q_OBJECT
private slots:
    void narrations_data()
    {
        QTest::addColumn<QString>("tool");
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("bucket");
        for (const NarrationCase &c : narrationCases())
            QTest::newRow(c.name) << c.tool << c.input << c.label << c.bucket;
    }
    // With the first wording drawn every time.
    void narrations()
    {
        QFETCH(QString, tool);
        QFETCH(QString, input);
        QFETCH(QString, label);
        QFETCH(QString, bucket);
        test::TempHome home;
        const agent::ToolCommandReader reader;
        const auto got = ToolNarration::narrate(tool, json::parse(input.toStdString()), &reader, [](int) { return 0; });
        // A call without a narration compares as a default Narration, so a row can expect that
        // case too.
        QCOMPARE(got.value_or(Narration{}), (Narration{label, bucket}));
    }

    void longStatusIsShortened_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("shown");
        const QString a65(65, 'a');
        // 65 + 1 + 14 makes 80 characters. A cut at 72 would fall among the b's, so the text goes
        // back to the space and keeps the 65 a's.
        QTest::newRow("cut at the last space") << a65 + " " + QString(14, 'b') << a65 + QString::fromUtf8("…");
        // The limit itself still fits: no cut and no ellipsis.
        QTest::newRow("exactly 72") << QString(72, 'c') << QString(72, 'c');
        // Without a space to go back to, 72 characters stay and the ellipsis comes on top.
        QTest::newRow("no space") << QString(90, 'd') << QString(72, 'd') + QString::fromUtf8("…");
    }
    void longStatusIsShortened()
    {
        QFETCH(QString, status);
        QFETCH(QString, shown);
        QCOMPARE(ToolNarration::narratedStatus(json{{"status", status.toStdString()}}), std::optional<QString>(shown));
    }

    // The bucket never depends on the wording drawn.
    void wordingsVaryBucketsDoNot()
    {
        test::TempHome home;
        const json input = {{"path", "~/Docs/Tax"}};
        QSet<QString> labels;
        for (int i = 0; i < 4; ++i) {
            const auto n = ToolNarration::describeToolCall("list_folder", input, nullptr, [i](int) { return i; });
            QCOMPARE(n->bucket, QString("list-folder:Tax"));
            labels.insert(n->label);
        }
        // The set drops equal labels, so 4 means that the four indexes gave four different
        // wordings.
        QCOMPARE(labels.size(), 4);
    }
};

QTEST_GUILESS_MAIN(TestNarration)
#include "tst_narration.moc"
