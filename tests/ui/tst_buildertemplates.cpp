// Placeholder segments, template roles and the drawn folder tree of a plan.

#include "ui/builder/ProjectBuilderPlanRows.h"
#include "ui/builder/ProjectBuilderTemplateClassification.h"

#include "core/Json.h"

#include <QTest>

using namespace quimo;
using namespace quimo::builderui;

namespace {

// Joins kind and name into one string so a table row can state a whole role. A role with no name
// gives the kind alone, with no trailing space, which is why static rows expect exactly
// "staticFolder".
QString describe(const ProjectBuilderTemplateRole &role)
{
    return role.kindName() + (role.name.isEmpty() ? QString() : QLatin1Char(' ') + role.name);
}

// Wraps each path in an object with a single "path" key, keeping the input order. That order
// matters where a test checks folderIndex, since the index is the position in this list.
QList<JSONValue> folders(const QStringList &paths)
{
    QList<JSONValue> out;
    for (const QString &path : paths)
        out << JSONValue::object({{QStringLiteral("path"), JSONValue::string(path)}});
    return out;
}

// "path: prefix" per row, the prefix spelled as units: | bar, _ blank, L last, T tee.
QStringList drawn(const QStringList &paths)
{
    QStringList out;
    for (const ProjectBuilderTreeRow &row : ProjectBuilderTreeLayout::build(paths)) {
        QString units = ProjectBuilderTreeLayout::prefix(row);
        // The bar unit has to be replaced before the blank one. A bar followed by a blank unit is
        // a bar and seven spaces; taking four spaces first would eat into the bar's own padding,
        // and neither unit would be recognised.
        units.replace(QStringLiteral("\u2502   "), QStringLiteral("|"))
            .replace(QStringLiteral("    "), QStringLiteral("_"))
            .replace(QStringLiteral("\u2514\u2500\u2500 "), QStringLiteral("L"))
            .replace(QStringLiteral("\u251c\u2500\u2500 "), QStringLiteral("T"));
        out << row.path + QStringLiteral(": ") + units;
    }
    return out;
}

} // namespace

// Qt Test pairs each slot with the one of the same name plus "_data": the data slot fills the
// table, then the test slot runs once per row. The names and types given to addColumn must match
// those in QFETCH, or the fetch fails at run time.
class TestBuilderTemplates : public QObject
{
    Q_OBJECT

private slots:
    void tokens_data()
    {
        QTest::addColumn<QString>("segment");
        QTest::addColumn<QString>("name");
        QTest::newRow("named") << "{client}" << "client";
        QTest::newRow("one letter") << "{x}" << "x";
        // Empty braces give the same empty name as a segment that is no placeholder, so callers
        // can't tell the two apart. The role table relies on this: "Clients/{}/Invoices" stays
        // static all the way down.
        QTest::newRow("empty braces") << "{}" << "";
        // Only the first and last characters are taken off, so inner braces stay in the name:
        // "{a}{b}" gives "a}{b".
        QTest::newRow("two inside") << "{a}{b}" << "a}{b";
        QTest::newRow("spaces kept") << "{ name }" << " name ";
        QTest::newRow("not at start") << "Client {name}" << "";
        QTest::newRow("not closed") << "{client" << "";
        // The name must come back as the same two code points, a letter and its combining accent.
        // QString compares code units, so a composed form would not match.
        QTest::newRow("accent is one character") << "{e\u0301}" << "e\u0301";
    }
    void tokens()
    {
        QFETCH(QString, segment);
        QFETCH(QString, name);
        QCOMPARE(ProjectBuilderTemplateClassifier::tokenName(segment), name);
    }

    void roles_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("role");
        QTest::newRow("plain") << "Clients" << "staticFolder";
        QTest::newRow("template root") << "Clients/{client}" << "templateRoot client";
        QTest::newRow("member") << "Clients/{client}/Invoices" << "templateMember client";
        QTest::newRow("deep member") << "Clients/{client}/Invoices/2024" << "templateMember client";
        // The second placeholder on a path starts a sub-template, and the role takes the name of
        // the nearest placeholder, here project and not client.
        QTest::newRow("sub-template root") << "Clients/{client}/Projects/{project}" << "subTemplateRoot project";
        QTest::newRow("sub-template member") << "Clients/{client}/Projects/{project}/Drafts" << "subTemplateMember project";
        // Depth beyond two adds no further kind: the third placeholder is a subTemplateRoot like
        // the second, under its own name c.
        QTest::newRow("three deep") << "{a}/{b}/{c}" << "subTemplateRoot c";
        QTest::newRow("inside three") << "{a}/{b}/{c}/x" << "subTemplateMember c";
        // Empty segments are dropped before classifying, so this path reads as Clients, then
        // {client}.
        QTest::newRow("stray slashes") << "/Clients//{client}/" << "templateRoot client";
        QTest::newRow("empty braces") << "Clients/{}/Invoices" << "staticFolder";
        QTest::newRow("not a whole segment") << "Clients/Client {name}/Docs" << "staticFolder";
        QTest::newRow("empty") << "" << "staticFolder";
        QTest::newRow("lone slash") << "/" << "staticFolder";
    }
    void roles()
    {
        QFETCH(QString, path);
        QFETCH(QString, role);
        QCOMPARE(describe(ProjectBuilderTemplateClassifier::classify(path)), role);
    }

    void pills_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("pill");
        QTest::addColumn<QString>("leaf");
        // A root's pill puts a label before the name, a member's pill is the bare name, and a
        // static folder's pill is empty.
        QTest::newRow("template root") << "Clients/{client}" << "TEMPLATE: client" << "{client}";
        QTest::newRow("member") << "Clients/{client}/Invoices/" << "client" << "Invoices";
        QTest::newRow("sub root") << "A/{a}/{b}" << "SUB-TEMPLATE: b" << "{b}";
        QTest::newRow("static") << "Archive" << "" << "Archive";
        // With no segment to show, the leaf falls back to the path itself, so the row still has a
        // text.
        QTest::newRow("no segment") << "/" << "" << "/";
    }
    void pills()
    {
        QFETCH(QString, path);
        QFETCH(QString, pill);
        QFETCH(QString, leaf);
        QCOMPARE(ProjectBuilderTemplateClassifier::classify(path).pillText(), pill);
        QCOMPARE(ProjectBuilderTemplateClassifier::displayLeaf(path), leaf);
    }

    void names_data()
    {
        QTest::addColumn<QStringList>("paths");
        QTest::addColumn<QStringList>("templates");
        QTest::addColumn<QStringList>("subTemplates");
        // The first placeholder on a path counts as a template and the later ones as
        // sub-templates. {project} occurs under both {client} and {vendor} but is listed once.
        QTest::newRow("example") << QStringList{"Clients/{client}", "Clients/{client}/Projects/{project}",
                                                "Vendors/{vendor}/Projects/{project}/{year}", "Archive"}
                                 << QStringList{"client", "vendor"} << QStringList{"project", "year"};
        QTest::newRow("three deep") << QStringList{"{a}/{b}/{c}/x"} << QStringList{"a"} << QStringList{"b", "c"};
        // The lists are filled independently: {a} is first on one path and second on the other, so
        // its name belongs in both.
        QTest::newRow("in both lists") << QStringList{"{a}", "{b}/{a}"} << QStringList{"a", "b"} << QStringList{"a"};
        // Sorting is by character code and not by alphabet: "Z" (0x5A) comes before "a" (0x61), so
        // Zeta precedes alpha.
        QTest::newRow("plain order, once each") << QStringList{"{alpha}", "{Zeta}", "{alpha}/x"} << QStringList{"Zeta", "alpha"}
                                                << QStringList{};
    }
    void names()
    {
        QFETCH(QStringList, paths);
        QFETCH(QStringList, templates);
        QFETCH(QStringList, subTemplates);
        QList<JSONValue> list = folders(paths);
        // Entries without a text path add nothing.
        list << JSONValue::string(QStringLiteral("{loose}")) << JSONValue::object({{QStringLiteral("path"), JSONValue::integer(3)}});
        QCOMPARE(ProjectBuilderTemplateClassifier::templateNames(list), templates);
        QCOMPARE(ProjectBuilderTemplateClassifier::subTemplateNames(list), subTemplates);
    }

    void layout_data()
    {
        QTest::addColumn<QStringList>("paths");
        QTest::addColumn<QStringList>("rows");
        // Each ancestor adds one unit, a bar if it has a later sibling and a blank if it is last;
        // the row's own connector follows. For A/x/1, A is followed by B (bar), x is an only child
        // (blank) and 1 is last (L), giving "|_L". Top-level rows have no connector, so their
        // prefix is empty.
        QTest::newRow("nested") << QStringList{"A", "A/x", "A/x/1", "B"} << QStringList{"A: ", "A/x: |L", "A/x/1: |_L", "B: "};
        QTest::newRow("unsorted") << QStringList{"Clients/{client}/Invoices", "Clients", "Clients/{client}", "Archive", "Clients/{client}/Projects"}
                                  << QStringList{"Archive: ", "Clients: ", "Clients/{client}: _L", "Clients/{client}/Invoices: __T",
                                                 "Clients/{client}/Projects: __L"};
        // An ancestor with no row of its own is drawn as a bar. Nothing follows A at the top
        // level, yet both rows start with one.
        QTest::newRow("missing ancestors") << QStringList{"A/x/1", "A/y"} << QStringList{"A/x/1: ||L", "A/y: |L"};
        // Level by level: a folder is drawn right below its parent.
        QTest::newRow("space before slash") << QStringList{"a/c", "a b", "a"} << QStringList{"a: ", "a/c: |L", "a b: "};
        // Input order has no say in the drawing: "V" sorts before "{", so the late Vendors row
        // takes the tee and {client} stays last.
        QTest::newRow("added at the end by a revision")
            << QStringList{"Clients", "Clients/{client}", "Archive", "Clients/Vendors"}
            << QStringList{"Archive: ", "Clients: ", "Clients/Vendors: _T", "Clients/{client}: _L"};
        QTest::newRow("duplicates") << QStringList{"A", "A"} << QStringList{"A: ", "A: "};
        // The row keeps its path as written, slash included, but still counts as the ancestor of
        // Clients/x. Without that match the first unit would be a bar, as for a missing ancestor.
        QTest::newRow("trailing slash ancestor") << QStringList{"Clients/", "Clients/x"} << QStringList{"Clients/: ", "Clients/x: _L"};
        QTest::newRow("one") << QStringList{"Solo"} << QStringList{"Solo: "};
        QTest::newRow("none") << QStringList{} << QStringList{};
    }
    void layout()
    {
        QFETCH(QStringList, paths);
        QFETCH(QStringList, rows);
        QCOMPARE(drawn(paths), rows);
    }

    void duplicatesAreBothLastSiblings()
    {
        // The drawn form can't show this, because top-level rows have an empty prefix whichever
        // flag they carry, so the flags are read directly.
        const auto rows = ProjectBuilderTreeLayout::build({QStringLiteral("A"), QStringLiteral("A")});
        QCOMPARE(rows.size(), 2);
        QVERIFY(rows[0].isLastSibling && rows[1].isLastSibling);
    }

    // The rows follow the tree, each below its parent, and name their
    // folder's place in the document; each takes the prefix of its own
    // path; an entry with no path comes last.
    void planRowsFollowTheTree()
    {
        const auto rows = ProjectBuilderPlanRows::rowsOf(
            ProjectBuilderPlanRows::Source::review,
            folders({"Clients/{client}/Invoices", "Clients", "Clients/{client}"}) << JSONValue::string(QStringLiteral("stray")));
        QCOMPARE(rows.size(), 4);
        QCOMPARE(rows[0].name, QStringLiteral("Clients"));
        // Indexes refer to the unsorted input: Invoices is 0, Clients 1, {client} 2 and the stray
        // string 3. The sorted rows therefore read 1, 2, 0, 3.
        QCOMPARE(rows[0].folderIndex, 1);
        QCOMPARE(rows[0].prefix, QString());
        QCOMPARE(rows[1].pill, QStringLiteral("TEMPLATE: client"));
        QCOMPARE(rows[1].folderIndex, 2);
        QVERIFY(rows[1].isRoot);
        QCOMPARE(rows[2].name, QStringLiteral("Invoices"));
        QCOMPARE(rows[2].folderIndex, 0);
        // This is the raw prefix, without the shorthand of drawn(): two blank units of four
        // spaces, as Clients and {client} are both last siblings, then the connector.
        QCOMPARE(rows[2].prefix, QStringLiteral("        \u2514\u2500\u2500 "));
        QCOMPARE(rows[3].name, QStringLiteral("(unknown)"));
        QCOMPARE(rows[3].folderIndex, 3);
        QVERIFY(!rows[3].hasPath);
    }

    void lockedPlanChips()
    {
        // A locked plan names its folder under "folder_path", not "path". Its three rules cover a
        // value of the wrong type, an empty text and an entry that is no object at all.
        const json plan = json::array({{{"folder_path", "A"},
                                        {"description", "Docs"},
                                        {"rules", json::array({{{"rule_type", "extension"}, {"extensions", json::array({1})}},
                                                               {{"rule_type", "pattern"}, {"pattern", ""}}, 7})}}});
        QList<JSONValue> list;
        for (const json &entry : plan)
            list << JSONValue::from(entry);
        const auto rows = ProjectBuilderPlanRows::rowsOf(ProjectBuilderPlanRows::Source::lockedPlan, list);
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0].description, QStringLiteral("Docs"));
        // The bare 7 counts as a rule too, so the count agrees with the number of chips.
        QCOMPARE(rows[0].ruleCount, 3);
        const QVariantList chips = rows[0].chips;
        QCOMPARE(chips.size(), 3);
        // The extension list holds only a number and no text, so the chip shows the pending
        // wording and sets the flag.
        QCOMPARE(chips[0].toMap().value("value").toString(), QStringLiteral("pending answer"));
        QVERIFY(chips[0].toMap().value("pending").toBool());
        // An empty pattern is still a text that was given: it is shown as it stands and must not
        // be marked pending.
        QCOMPARE(chips[1].toMap().value("value").toString(), QString());
        QVERIFY(!chips[1].toMap().value("pending").toBool());
        // The entry 7 has no keys to read, so its type is empty and a dash stands in for the
        // value.
        QCOMPARE(chips[2].toMap().value("type").toString(), QString());
        QCOMPARE(chips[2].toMap().value("value").toString(), QStringLiteral("\u2014"));
    }
};

// The guiless main creates a QCoreApplication only, so tests added here can't open windows or use
// anything that needs a QGuiApplication. The moc include below is needed because the Q_OBJECT
// class is defined in this source file.
QTEST_GUILESS_MAIN(TestBuilderTemplates)
#include "tst_buildertemplates.moc"
