/*
 * Checks how a JSON answer becomes a sort plan, and how a user's message is read for an intent,
 * months and a destination folder. The plan checks use real files in a temporary home: a list of
 * paths becomes members with ids such as f1 and f2, and a plan is then judged against those
 * members. The message checks hand plain text to QueryDecomposer and need no files. A refused plan
 * or member list comes back as an empty optional, so the rows state a refusal as an empty string
 * or as false.
 */
#include "support/TempHome.h"

#include "core/Json.h"
#include "tools/QueryDecomposer.h"
#include "tools/SortPlan.h"

#include <QDir>
#include <QFile>
#include <QTest>

using namespace quimo;
using namespace quimo::test;

// Qt Test runs a slot once for each row of the _data slot that shares its name, with init() before
// and cleanup() after every row, so a row can leave files behind without changing the next one.
class TestPlans : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<TempHome> m_home;
    // The ids follow the order of the list given to SortPlan::members: a.pdf is f1 and b is f2.
    // The rows of validate_data() rely on that order.
    QList<SortPlan::Member> m_members;

    // Gives back the absolute path of a one-byte file in the temporary home. The byte is flushed
    // when f is destroyed at the return, so the file is complete by the time the caller uses the
    // path.
    QString touch(const QString &name)
    {
        const QString path = m_home->home() + "/" + name;
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write("x");
        return path;
    }

private slots:
    void init()
    {
        m_home = std::make_unique<TempHome>();
        m_members = *SortPlan::members({touch("a.pdf"), touch("b")});
    }
    void cleanup() { m_home.reset(); }

    // Apart from the rows about accepted plans, a row takes a plan that would pass and spoils one
    // thing in it, so that a refusal can be put down to that one thing.
    void validate_data()
    {
        QTest::addColumn<QString>("plan");
        QTest::addColumn<bool>("allowFolders");
        // A third value, "-", stands for a plan that is accepted but has no move whose path could
        // be compared.
        QTest::addColumn<QString>("expected"); // "" refused, else f1's expected path
        const QString v = "\"voice\":\"Done\"";
        QTest::newRow("move and defer")
            << "{\"items\":[{\"source_id\":\"f1\",\"destination_folder\":\"~/Docs\"}],\"deferred\":[{\"source_id\":\"f2\",\"reason\":\"unsure\"}]," + v + "}"
            << false << "~/Docs/a.pdf";
        // The extension is compared without regard to case, so .PDF may replace .pdf, and the path
        // keeps the spelling of the new name.
        QTest::newRow("new name, case of extension")
            << "{\"items\":[{\"source_id\":\"f1\",\"destination_folder\":\"/x\",\"new_name\":\"Bill.PDF\"},{\"source_id\":\"f2\",\"destination_folder\":\"/y\"}],\"deferred\":[]," + v + "}"
            << false << "/x/Bill.PDF";
        // The spaces around the subfolder's name are kept: " New " under /x gives "/x/ New
        // /a.pdf".
        QTest::newRow("subfolder") << "{\"items\":[{\"source_id\":\"f1\",\"destination_folder\":\"/x\",\"create_subfolder\":\" New \"}],\"deferred\":[{\"source_id\":\"f2\",\"reason\":\"r\"}]," + v + "}"
                                   << true << "/x/ New /a.pdf";
        QTest::newRow("reference") << "{\"items\":[{\"source_id\":\"f1\",\"destination_folder\":\"@1\"}],\"deferred\":[{\"source_id\":\"f2\",\"reason\":\"r\"}]," + v + "}"
                                   << false << "/ref/a.pdf";
        // An empty list of moves is fine as long as both members are deferred. The "-" keeps
        // validate() from calling first() on that empty list.
        QTest::newRow("all deferred") << "{\"items\":[],\"deferred\":[{\"source_id\":\"f1\",\"reason\":\"r\"},{\"source_id\":\"f2\",\"reason\":\"r\"}]," + v + "}"
                                      << false << "-";
        // f2 is neither moved nor deferred, and a plan has to account for both members.
        QTest::newRow("one short") << "{\"items\":[],\"deferred\":[{\"source_id\":\"f1\",\"reason\":\"r\"}]," + v + "}" << false << "";
        // Two entries for two members, so a bare count would let this pass, yet f1 stands in both
        // lists and f2 in neither.
        QTest::newRow("same id twice") << "{\"items\":[{\"source_id\":\"f1\",\"destination_folder\":\"/x\"}],\"deferred\":[{\"source_id\":\"f1\",\"reason\":\"r\"}]," + v + "}"
                                       << false << "";
        QTest::newRow("id beyond the members") << "{\"items\":[{\"source_id\":\"f3\",\"destination_folder\":\"/x\"}],\"deferred\":[{\"source_id\":\"f2\",\"reason\":\"r\"}]," + v + "}"
                                               << false << "";
        QTest::newRow("relative destination") << "{\"items\":[{\"source_id\":\"f1\",\"destination_folder\":\"Docs\"}],\"deferred\":[{\"source_id\":\"f2\",\"reason\":\"r\"}]," + v + "}"
                                              << false << "";
        // The map given in validate() holds @1 and nothing else, so @9 leads nowhere.
        QTest::newRow("unknown reference") << "{\"items\":[{\"source_id\":\"f1\",\"destination_folder\":\"@9\"}],\"deferred\":[{\"source_id\":\"f2\",\"reason\":\"r\"}]," + v + "}"
                                           << false << "";
        QTest::newRow("extension changed") << "{\"items\":[{\"source_id\":\"f1\",\"destination_folder\":\"/x\",\"new_name\":\"a.txt\"}],\"deferred\":[{\"source_id\":\"f2\",\"reason\":\"r\"}]," + v + "}"
                                           << false << "";
        QTest::newRow("extension alone") << "{\"items\":[{\"source_id\":\"f1\",\"destination_folder\":\"/x\",\"new_name\":\".pdf\"}],\"deferred\":[{\"source_id\":\"f2\",\"reason\":\"r\"}]," + v + "}"
                                         << false << "";
        QTest::newRow("blank stem") << "{\"items\":[{\"source_id\":\"f1\",\"destination_folder\":\"/x\",\"new_name\":\"  .pdf\"}],\"deferred\":[{\"source_id\":\"f2\",\"reason\":\"r\"}]," + v + "}"
                                    << false << "";
        // Stem and extension are in order here; the leading dot is what gets it refused, because
        // a.pdf was not hidden before.
        QTest::newRow("hidden new name") << "{\"items\":[{\"source_id\":\"f1\",\"destination_folder\":\"/x\",\"new_name\":\".bill.pdf\"}],\"deferred\":[{\"source_id\":\"f2\",\"reason\":\"r\"}]," + v + "}"
                                         << false << "";
        QTest::newRow("name with slash") << "{\"items\":[{\"source_id\":\"f1\",\"destination_folder\":\"/x\",\"new_name\":\"a/b.pdf\"}],\"deferred\":[{\"source_id\":\"f2\",\"reason\":\"r\"}]," + v + "}"
                                         << false << "";
        // A null is not the same as a missing key: the first row leaves new_name out and passes.
        QTest::newRow("null new name") << "{\"items\":[{\"source_id\":\"f1\",\"destination_folder\":\"/x\",\"new_name\":null}],\"deferred\":[{\"source_id\":\"f2\",\"reason\":\"r\"}]," + v + "}"
                                       << false << "";
        // The same shape as the accepted "subfolder" row, but with allowFolders false.
        QTest::newRow("subfolder not allowed") << "{\"items\":[{\"source_id\":\"f1\",\"destination_folder\":\"/x\",\"create_subfolder\":\"N\"}],\"deferred\":[{\"source_id\":\"f2\",\"reason\":\"r\"}]," + v + "}"
                                               << false << "";
        QTest::newRow("empty voice") << "{\"items\":[],\"deferred\":[{\"source_id\":\"f1\",\"reason\":\"r\"},{\"source_id\":\"f2\",\"reason\":\"r\"}],\"voice\":\"\"}"
                                     << false << "";
        QTest::newRow("voice of 501") << "{\"items\":[],\"deferred\":[{\"source_id\":\"f1\",\"reason\":\"r\"},{\"source_id\":\"f2\",\"reason\":\"r\"}],\"voice\":\""
                                             + QString(501, 'v') + "\"}"
                                      << false << "";
        // One slash and 4096 letters make 4097 characters.
        QTest::newRow("destination of 4097") << "{\"items\":[{\"source_id\":\"f1\",\"destination_folder\":\"/" + QString(4096, 'd')
                                                    + "\"}],\"deferred\":[{\"source_id\":\"f2\",\"reason\":\"r\"}]," + v + "}"
                                             << false << "";
    }
    void validate()
    {
        QFETCH(QString, plan);
        QFETCH(bool, allowFolders);
        QFETCH(QString, expected);
        // A syntax error in a row would throw here, before the validator is reached, so even the
        // refused plans must be well-formed JSON.
        const json value = json::parse(plan.toStdString());
        const auto result = SortPlan::validate(value, m_members, {{"@1", "/ref"}}, allowFolders);
        QCOMPARE(result.has_value(), !expected.isEmpty());
        if (result && expected != "-") {
            QString want = expected;
            // mid(1) drops the tilde and keeps the slash, so "~/Docs/a.pdf" becomes the home path
            // followed by "/Docs/a.pdf".
            if (want.startsWith("~/"))
                want = m_home->home() + want.mid(1);
            QCOMPARE(result->moves.first().expectedPath(), want);
        }
    }

    // A file that was hidden may keep a hidden name, still with a stem.
    void newNameOfAHiddenFile_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("hidden, with a stem") << ".plan.txt" << true;
        QTest::newRow("visible") << "plan.txt" << true;
        // The name could be read as a hidden file called "txt", but it is taken as an extension
        // without a stem and refused.
        QTest::newRow("extension alone") << ".txt" << false;
    }
    void newNameOfAHiddenFile()
    {
        QFETCH(QString, name);
        QFETCH(bool, accepted);
        // A member list of its own with one file, so f1 is the hidden file and the plan may leave
        // "deferred" empty.
        const auto members = SortPlan::members({touch(".notes.txt")});
        QVERIFY(members);
        // The extra pair of braces round the item makes "items" an array holding one object;
        // without it the three pairs would become the object itself.
        const json plan = {{"items", {{{"source_id", "f1"}, {"destination_folder", "/x"}, {"new_name", name.toStdString()}}}},
                           {"deferred", json::array()},
                           {"voice", "Done"}};
        QCOMPARE(SortPlan::validate(plan, *members, {}, false).has_value(), accepted);
    }

    void members()
    {
        QStringList thirteen;
        for (int i = 0; i < 13; ++i)
            thirteen << touch(QStringLiteral("m%1").arg(i));
        // Thirteen files are one too many: the same list cut to twelve is accepted on the next
        // line.
        QVERIFY(!SortPlan::members(thirteen));
        QVERIFY(SortPlan::members(thirteen.mid(0, 12)));
        // Both spellings name the a.pdf made in init(), so the pair is refused although the
        // strings differ.
        QVERIFY(!SortPlan::members({"~/a.pdf", m_home->home() + "/a.pdf"}));
        QDir().mkpath(m_home->home() + "/dir");
        QVERIFY(!SortPlan::members({m_home->home() + "/dir"}));
        QFile::link(m_home->home() + "/a.pdf", m_home->home() + "/link.pdf");
        // The link is refused even though it points at a.pdf, which is accepted under its own
        // name.
        QVERIFY(!SortPlan::members({m_home->home() + "/link.pdf"}));
        // The limit lies between 255 and 256 characters; 255 bytes is also the usual longest file
        // name on Linux.
        QVERIFY(SortPlan::creationName(QString(255, 'n')));
        QVERIFY(!SortPlan::creationName(QString(256, 'n')));
        QVERIFY(!SortPlan::creationName("   "));
    }

    void intent_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("intent");
        // Both "find" and "rename" occur, and the move is chosen although "find" comes first.
        QTest::newRow("move wins") << "find it and rename it" << "move";
        QTest::newRow("save") << "please save this" << "move";
        QTest::newRow("find") << "where is my lease" << "find";
        QTest::newRow("show is find") << "show my invoices" << "find";
        QTest::newRow("list") << "whats new" << "list";
        // "find" is the sixth word, and it no longer counts: the answer is "other".
        QTest::newRow("sixth word unseen") << "hi there could you please find it" << "other";
        QTest::newRow("empty") << "" << "other";
    }
    void intent()
    {
        QFETCH(QString, message);
        QFETCH(QString, intent);
        QCOMPARE(rawValue(QueryDecomposer::detectIntent(message)), intent);
    }

    void months_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QList<int>>("months");
        QTest::addColumn<QString>("dateMap");
        QTest::newRow("two months") << "March and April invoices" << QList<int>{3, 4} << "-03-=March | -04-=April";
        // The verb "may" is taken for the month as well, and "sept" and "september" together give
        // a single 9.
        QTest::newRow("may and sept") << "may I see sept and september" << QList<int>{5, 9}
                                      << "-05-=May | -09-=September";
        QTest::newRow("digits never") << "2024-03 files" << QList<int>{} << "";
    }
    void months()
    {
        QFETCH(QString, message);
        QFETCH(QList<int>, months);
        QFETCH(QString, dateMap);
        QCOMPARE(QueryDecomposer::monthsInQuery(message), months);
        // An absent line is read as an empty string, which is how the row without months states
        // it.
        QCOMPARE(QueryDecomposer::dateMappingLine(months).value_or(QString()), dateMap);
    }

    void subTargets()
    {
        const auto targets = QueryDecomposer::monthSubTargets({3, 5}, "March and May invoices");
        QCOMPARE(targets.size(), 2);
        // The outer parentheses are needed because the preprocessor would otherwise split the
        // macro's arguments at the commas inside the braces.
        QCOMPARE(targets[0], (QueryDecomposer::SubTarget{"March invoice", {"-03-", "_03_", "/03/", "march", "mar"}}));
        // May has four patterns where March has five, since its short form is the same word as the
        // full one.
        QCOMPARE(targets[1], (QueryDecomposer::SubTarget{"May invoice", {"-05-", "_05_", "/05/", "may"}}));
    }

    void destination_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("destination");
        QTest::newRow("my folder") << "move it to my Taxes folder." << "Taxes";
        QTest::newRow("nested") << "save this into Projects/2024" << "Projects/2024";
        // The article decides here: "the trash" is a destination, while the bare "trash" of the
        // next row gives none.
        QTest::newRow("the trash") << "put it in the trash" << "the trash";
        QTest::newRow("bare trash") << "move it to trash" << "";
        QTest::newRow("second pattern") << "please file it in my Receipts folder" << "Receipts";
        // "sort later" contains a verb of its own, so it is not taken for a folder's name.
        QTest::newRow("verb inside") << "put it in sort later" << "";
        QTest::newRow("one character") << "move it to x" << "";
    }
    void destination()
    {
        QFETCH(QString, message);
        QFETCH(QString, destination);
        QCOMPARE(QueryDecomposer::detectExplicitDestination(message).value_or(QString()), destination);
    }
};

QTEST_GUILESS_MAIN(TestPlans)
#include "tst_plans.moc"
