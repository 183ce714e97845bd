// The orphaned-rules banner: which rules lost their folder, asked of the disk
// (renamed and deleted outside Quimo, links, deep folders, a missing root),
// the groups and texts it shows, its repairs through the store, and the view
// drawn offscreen with any QML warning failing.

#include "ProjectsFixture.h"
#include "support/QuickItems.h"

#include "ui/design/SymbolImageProvider.h"
#include "ui/rules/OrphanedRulesModel.h"

#include <QCoreApplication>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>
#include <QtQml/qqmlextensionplugin.h>

#include <fcntl.h>
#include <unistd.h>

// Qt Test cases that check OrphanedRulesModel and its QML banner against real folders and a real
// store. The model tests that need a project lay out directories through a ProjectsFixture, add
// rules, hand the model its services and project, and then wait with QTRY macros for the expected
// orphans. The purely textual rules (count sentence, type labels, summaries) and the folder lookup
// are static and need no project. The last test loads the banner into a window and drives it by
// its object names. Warnings gathered in g_warnings are cleared before each run, so that test
// judges only its own.
Q_IMPORT_QML_PLUGIN(Quimo_DesignPlugin)
Q_IMPORT_QML_PLUGIN(Quimo_ProjectsPlugin)
Q_IMPORT_QML_PLUGIN(Quimo_RulesPlugin)

using namespace quimo;
using namespace quimo::test;
using namespace quimo::rulesui;

namespace {

// Note rules of the project, one per folder given, in that order.
QList<QUuid> addNotes(const ProjectsFixture &f, const QUuid &projectId, const QStringList &folders)
{
    // Each folder gets a separate addRules call with a single note, so a folder listed twice
    // yields two rules rather than one.
    for (const QString &folder : folders) {
        RuleSnapshot note;
        note.notes = "note of " + folder;
        f.addRules(projectId, folder, {note});
    }
    QList<QUuid> ids;
    auto context = ModelContext::create(*f.container);
    // The fetch has no filter, so the ids cover every rule in the store. The result matches the
    // given folders only while the store held no rules before the call.
    auto rules = (*context)->fetch<FileRule>();
    for (const FileRule &rule : *rules)
        ids << rule.id();
    return ids;
}

// Flat list of folders in the model's own order, with duplicates kept, so comparing it checks
// order and count as well as membership.
QStringList orphanFolders(const OrphanedRulesModel &model)
{
    QStringList out;
    for (const auto &orphan : model.orphans())
        out << orphan.rule.targetFolder;
    return out;
}

// Builds the map that setProject() and the view's project property take. The root is passed on as
// written: some tests give "~/Work/Alpha", others an absolute path.
QVariantMap projectMap(const QUuid &id, const QString &root)
{
    return {{"id", id.toString(QUuid::WithoutBraces)}, {"rootPath", root}};
}

} // namespace

// Each test that touches the disk or store builds its own fixture, so data rows don't see each
// other's folders or rules.
class OrphanedRulesTest : public QObject
{
    Q_OBJECT

private slots:
    // The handler in place before is kept so cleanupTestCase() can put it back.
    void initTestCase() { g_previous = qInstallMessageHandler(recordWarnings); }
    void cleanupTestCase() { qInstallMessageHandler(g_previous); }
    // Qt Test calls init() before every data row too, not just once per test function.
    void init() { g_warnings.clear(); }

    // Which folders of the rules exist below the project root.
    void folderExists_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("exists");
        QTest::newRow("direct") << "Clients" << true;
        QTest::newRow("eight levels deep") << "a/b/c/d/e/f/g/h" << true;
        QTest::newRow("renamed away") << "Invoices" << false;
        // Must be false even on a file system that ignores letter case, where a plain existence
        // check would find "Clients".
        QTest::newRow("letter case") << "clients" << false;
        // This row and the next three spell paths that aren't in plain form. "Clients/",
        // "./Clients" and "a/../Clients" all lead to a folder that exists, yet only the exact text
        // "Clients" counts.
        QTest::newRow("trailing slash") << "Clients/" << false;
        QTest::newRow("double slash") << "a//b" << false;
        QTest::newRow("dot") << "./Clients" << false;
        QTest::newRow("up and back") << "a/../Clients" << false;
        // Work/Beta is created by the test, so the answer is false because the path leaves the
        // root, not because the folder is missing.
        QTest::newRow("outside the root") << "../Beta" << false;
        QTest::newRow("absolute") << "/tmp" << false;
        QTest::newRow("a file") << "Clients/readme.txt" << false;
        // Linked points at Work/Elsewhere, which really contains "inside". Both link rows would be
        // true if links were followed.
        QTest::newRow("a link to a folder") << "Linked" << false;
        QTest::newRow("through a link") << "Linked/inside" << false;
    }
    void folderExists()
    {
        QFETCH(QString, path);
        QFETCH(bool, exists);
        ProjectsFixture f;
        mkdirs(f.H("Work/Alpha/Clients"));
        mkdirs(f.H("Work/Alpha/a/b/c/d/e/f/g/h"));
        mkdirs(f.H("Work/Beta"));
        mkdirs(f.H("Work/Elsewhere/inside"));
        QFile file(f.H("Work/Alpha/Clients/readme.txt"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        QVERIFY(QFile::link(f.H("Work/Elsewhere"), f.H("Work/Alpha/Linked")));
        QCOMPARE(OrphanedRulesModel::existingFolders(f.H("Work/Alpha"), {path}).contains(path), exists);
    }

    // Folders renamed or deleted outside Quimo lose their rules; a folder
    // deeper than the tree walks does not; a missing root loses all but the
    // root's own rules.
    void orphansAfterChangesOnDisk_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QStringList>("orphans");
        QTest::newRow("nothing changed") << "" << QStringList{};
        // Renaming the parent takes Invoices/2026 away as well, so both rules are orphaned by one
        // change.
        QTest::newRow("folder renamed") << "rename" << QStringList{"Invoices", "Invoices/2026"};
        QTest::newRow("folder deleted") << "delete" << QStringList{"Receipts"};
        // The order is that of the addNotes() call, not alphabetical. The rule with the empty
        // folder belongs to the root itself and stays out of the list even though the root is
        // gone.
        QTest::newRow("root moved") << "root" << QStringList{"Invoices", "Receipts", "Invoices/2026", "a/b/c/d/e/f/g/h"};
    }
    void orphansAfterChangesOnDisk()
    {
        QFETCH(QString, change);
        QFETCH(QStringList, orphans);
        ProjectsFixture f;
        const QUuid id = f.addProjects({"Alpha"}).front();
        mkdirs(f.H("Work/Alpha/Invoices/2026"));
        mkdirs(f.H("Work/Alpha/Receipts"));
        mkdirs(f.H("Work/Alpha/a/b/c/d/e/f/g/h"));
        addNotes(f, id, {"", "Invoices", "Receipts", "Invoices/2026", "a/b/c/d/e/f/g/h"});
        OrphanedRulesModel model;
        model.setServices(&f.services);
        model.setProject(projectMap(id, "~/Work/Alpha"));
        QTRY_COMPARE(model.orphans().size(), size_t(0));
        if (change == QLatin1String("rename"))
            QVERIFY(QDir().rename(f.H("Work/Alpha/Invoices"), f.H("Work/Alpha/Bills")));
        else if (change == QLatin1String("delete"))
            QVERIFY(QDir(f.H("Work/Alpha/Receipts")).removeRecursively());
        else if (change == QLatin1String("root"))
            QVERIFY(QDir().rename(f.H("Work/Alpha"), f.H("Work/Alpha moved")));
        // The change was made behind the model's back, so the test asks for a new look at the disk
        // explicitly.
        model.refresh();
        QTRY_COMPARE(orphanFolders(model), orphans);
    }

    // Groups sorted by the missing folder's text, capitals first; rules keep
    // the project's order inside a group.
    void groups()
    {
        ProjectsFixture f;
        const QUuid id = f.addProjects({"Alpha"}).front();
        // None of these folders is created, so all five rules are orphans. The two "B/x" notes
        // share one group, giving four groups for five rules.
        addNotes(f, id, {"B/x", "alpha", "Zeta", "B/x", "A"});
        OrphanedRulesModel model;
        model.setServices(&f.services);
        model.setProject(projectMap(id, "~/Work/Alpha"));
        QTRY_COMPARE(model.count(), 5);
        QStringList folders;
        for (const QVariant &group : model.groups())
            folders << group.toMap().value("missingFolder").toString();
        // Order by character code: "A" (65), "B/x" (66), "Zeta" (90), "alpha" (97). A sort that
        // ignored case would put "alpha" before "B/x".
        QCOMPARE(folders, (QStringList{"A", "B/x", "Zeta", "alpha"}));
        QCOMPARE(model.groups().at(1).toMap().value("rules").toList().size(), 2);
        QCOMPARE(model.countSentence(), QString("5 rules lost their folder"));
    }

    void countSentence_data()
    {
        QTest::addColumn<int>("n");
        QTest::addColumn<QString>("sentence");
        QTest::newRow("one") << 1 << "1 rule lost its folder";
        QTest::newRow("two") << 2 << "2 rules lost their folder";
    }
    void countSentence()
    {
        QFETCH(int, n);
        QTEST(OrphanedRulesModel::countSentence(n), "sentence");
    }

    void labelsAndSummaries_data()
    {
        // The type travels as an int and is cast back to RuleType in the test.
        QTest::addColumn<int>("type");
        QTest::addColumn<RuleFields>("fields");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("summary");
        RuleFields none;
        RuleFields x;
        x.extensions = QStringList{".pdf", ".doc"};
        QTest::newRow("extension") << int(RuleType::extension) << x << "ext" << ".pdf, .doc";
        QTest::newRow("extension absent") << int(RuleType::extension) << none << "ext" << "";
        // Reset between rows, because a field left from the row before would otherwise travel
        // along in the copy.
        x = {};
        x.keyword = "tax, vat";
        QTest::newRow("keyword") << int(RuleType::keyword) << x << "keyword" << "tax, vat";
        x = {};
        x.pattern = "scan_*";
        QTest::newRow("pattern") << int(RuleType::pattern) << x << "pattern" << "scan_*";
        x = {};
        x.sourceDomains = QStringList{"a.example", "b.example"};
        QTest::newRow("source") << int(RuleType::source) << x << "source" << "a.example, b.example";
        x = {};
        // A description that is set but empty still beats the examples, so the summary is empty
        // and not "E.pdf".
        x.namingDescription = "";
        x.namingExamples = QStringList{"E.pdf"};
        QTest::newRow("naming, empty description wins") << int(RuleType::namingScheme) << x << "naming" << "";
        // Only the description is unset here. The examples stay from the row above, and the first
        // one becomes the summary.
        x.namingDescription.reset();
        QTest::newRow("naming, first example") << int(RuleType::namingScheme) << x << "naming" << "E.pdf";
        QTest::newRow("date") << int(RuleType::dateRange) << none << "date" << "date range";
        QTest::newRow("size") << int(RuleType::sizeThreshold) << none << "size" << "size threshold";
        QTest::newRow("chrono") << int(RuleType::chronological) << none << "chrono" << "chronological mode";
        QTest::newRow("note absent") << int(RuleType::folderNote) << none << "note" << "folder note";
        x = {};
        x.notes = "Receipts";
        QTest::newRow("note") << int(RuleType::folderNote) << x << "note" << "Receipts";
    }
    void labelsAndSummaries()
    {
        QFETCH(int, type);
        QFETCH(RuleFields, fields);
        RuleSnapshot rule;
        // Assigning through the base reference replaces just the RuleFields part of the snapshot.
        // The type lies outside what the row's fields set here, so it is given separately.
        static_cast<RuleFields &>(rule) = fields;
        rule.type = RuleType(type);
        QTEST(OrphanedRulesModel::ruleTypeLabel(rule.type), "label");
        QTEST(OrphanedRulesModel::ruleSummary(rule), "summary");
    }

    // The repairs reach the store and the banner follows it.
    void repairs_data()
    {
        // The column is either a keyword (root, delete, move, nested) or, for any other value such
        // as "Kept", the target folder itself.
        QTest::addColumn<QString>("repair");
        QTest::addColumn<QStringList>("orphans");
        QTest::addColumn<QString>("error");
        // Only the first rule is repaired, so "Gone/deep" must remain an orphan.
        QTest::newRow("to the root") << "root" << QStringList{"Gone/deep"} << "";
        QTest::newRow("to a folder") << "Kept" << QStringList{"Gone/deep"} << "";
        QTest::newRow("deleted") << "delete" << QStringList{"Gone/deep"} << "";
        QTest::newRow("project moved") << "move" << QStringList{} << "";
        // A refused move leaves both rules orphaned and shows its reason in errorMessage().
        QTest::newRow("onto another project") << "nested" << QStringList{"Gone", "Gone/deep"}
                                              << "You can't pick this — it's already inside “Beta”.";
    }
    void repairs()
    {
        QFETCH(QString, repair);
        QFETCH(QStringList, orphans);
        QFETCH(QString, error);
        ProjectsFixture f;
        const auto ids = f.addProjects({"Alpha", "Beta"});
        mkdirs(f.H("Work/Alpha/Kept"));
        // The new root already holds Gone and Gone/deep, so moving the project there heals both
        // rules without touching them.
        mkdirs(f.H("Work/Moved/Gone/deep"));
        mkdirs(f.H("Work/Beta/inner"));
        const QList<QUuid> rules = addNotes(f, ids[0], {"Gone", "Gone/deep"});
        OrphanedRulesModel model;
        model.setServices(&f.services);
        model.setProject(projectMap(ids[0], f.H("Work/Alpha")));
        QTRY_COMPARE(model.count(), 2);
        const QString first = rules[0].toString(QUuid::WithoutBraces);
        // An empty target folder means the project root. The move is given as a file URL and the
        // nested case as a plain path, so reassignProjectFolder() is exercised with both forms.
        if (repair == QLatin1String("root"))
            model.reassignRule(first, "");
        else if (repair == QLatin1String("delete"))
            model.deleteRule(first);
        else if (repair == QLatin1String("move"))
            model.reassignProjectFolder(QUrl::fromLocalFile(f.H("Work/Moved")).toString());
        else if (repair == QLatin1String("nested"))
            model.reassignProjectFolder(f.H("Work/Beta/inner"));
        else
            model.reassignRule(first, repair);
        if (repair == QLatin1String("move")) {
            // The host hands the moved root on once the store took it.
            QTRY_VERIFY(f.stored().front().rootPath == f.H("Work/Moved"));
            model.setProject(projectMap(ids[0], f.H("Work/Moved")));
        }
        QTRY_COMPARE(orphanFolders(model), orphans);
        QTRY_COMPARE(model.errorMessage(), error);
    }

    void drawn()
    {
        ProjectsFixture f;
        const QUuid id = f.addProjects({"Alpha"}).front();
        mkdirs(f.H("Work/Alpha/Clients"));
        // Clients exists on disk and the other folders don't, so three of the four notes get a
        // row.
        addNotes(f, id, {"Invoices", "Invoices", "Photos/2024", "Clients"});
        // Declared after the fixture, so the window, component and engine are destroyed before the
        // services they use.
        QQmlEngine engine;
        installDesignSystem(engine);
        QQmlComponent component(&engine);
        component.setData(R"(
            import QtQuick
            import QtQuick.Window
            import Quimo.Projects
            import Quimo.Rules
            Window {
                id: w
                required property ProjectsServices services
                required property var project
                width: 600; height: 400; visible: true; color: "#161618"
                OrphanedRulesView { objectName: "banner"; width: parent.width; services: w.services; project: w.project; validPaths: ["Clients"] }
            })",
                          QUrl(QStringLiteral("qrc:/orphans.qml")));
        QVERIFY2(component.isReady(), qPrintable(component.errorString()));
        // Required properties must have values at creation, so they are passed here and not set
        // afterwards.
        std::unique_ptr<QObject> root(component.createWithInitialProperties(
            {{"services", QVariant::fromValue(&f.services)}, {"project", projectMap(id, f.H("Work/Alpha"))}}));
        auto *window = qobject_cast<QQuickWindow *>(root.get());
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QTRY_COMPARE(itemsNamed(window, "orphanRow").size(), 3);
        QCOMPARE(itemsNamed(window, "orphanCount").value(0)->property("text").toString(), QString("3 rules lost their folder"));
        saveScreenshot(window, "orphaned rules");

        // A change of the tree that leaves the same rules without their
        // folders keeps the banner as it is: its rows are not made again.
        QQuickItem *banner = itemsNamed(window, "banner").value(0);
        auto *model = banner->property("model").value<OrphanedRulesModel *>();
        QSignalSpy changed(model, &OrphanedRulesModel::changed);
        const QList<QQuickItem *> before = itemsNamed(window, "orphanRow");
        // A QPointer turns null when its item is destroyed. Comparing raw pointers alone could
        // miss a row that was rebuilt at the same address.
        QList<QPointer<QQuickItem>> rows(before.begin(), before.end());
        // Adds a path no rule points at, then takes it away again. Neither step changes which
        // rules are orphaned.
        for (const QStringList &paths : {QStringList{"Clients", "Clients/2026"}, QStringList{"Clients"}}) {
            banner->setProperty("validPaths", paths);
            // Lets work on the global pool finish and then delivers its queued results, so a late
            // changed signal is counted before the check below.
            QThreadPool::globalInstance()->waitForDone();
            QCoreApplication::processEvents();
        }
        QVERIFY(changed.isEmpty());
        QCOMPARE(itemsNamed(window, "orphanRow"), before);
        QVERIFY(std::all_of(rows.begin(), rows.end(), [](const QPointer<QQuickItem> &row) { return !row.isNull(); }));

        // The signal is raised by name, so no mouse position is involved.
        QMetaObject::invokeMethod(itemsNamed(window, "reassignRule").value(0), "clicked");
        QTRY_COMPARE(itemsNamed(window, "pickerEntry").size(), 2);
        saveScreenshot(window, "orphaned rules picker");
        QMetaObject::invokeMethod(itemsNamed(window, "pickerEntry").value(1), "clicked");
        // One rule moves, not its whole group: the other "Invoices" row and "Photos/2024" remain.
        QTRY_COMPARE(itemsNamed(window, "orphanRow").size(), 2);
        // Checked last, so it covers loading, the path changes, the picker and the repair.
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join('\n')));
    }
};

// Supplies the main function with an application object. The moc include after it is needed
// because the Q_OBJECT class is defined in this .cpp file.
QTEST_MAIN(OrphanedRulesTest)
#include "tst_orphanedrules.moc"
