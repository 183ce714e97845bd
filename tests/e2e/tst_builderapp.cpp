// The Project Builder of the real program against the stand-in service,
// driven the way an assistive tool drives it: opened from the Projects
// screen, an idea typed and sent, the review saved. The store then holds
// what the review showed: one project with its template (the designed
// structure) and each folder's note and file types; on disk the project's
// own folder was made (inside the approved ~/Documents, so nothing was
// asked) with the design's static folders, none of the template's.

#include "AccessibilityBus.h"
#include "BuilderSteps.h"
#include "MainRoadBed.h"
#include "../ui/BuilderPlans.h"

#include <QTest>

using namespace quimo;
using namespace quimo::test;

namespace {

// One query's rows from the store's file, each row's columns joined by "|".
QStringList storeRows(const char *sql)
{
    QStringList rows;
    const QByteArray store = QFile::encodeName(qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/Quimo/quimo.store"));
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(store.constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_busy_timeout(db, 2000);
        sqlite3_stmt *statement = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK) {
            while (sqlite3_step(statement) == SQLITE_ROW) {
                QStringList columns;
                for (int i = 0; i < sqlite3_column_count(statement); ++i)
                    columns << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(statement, i)));
                rows << columns.join(u'|');
            }
        }
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return rows;
}

} // namespace

class TestBuilderApp : public QObject
{
    Q_OBJECT

private slots:
    void designedProjectIsSavedWithItsTemplate()
    {
        if (qEnvironmentVariable("DISPLAY").isEmpty())
            QSKIP("the accessibility bridge needs a display (run under a virtual X server)");
        MainRoadBed bed(QStringLiteral("skip"));
        const json draft = studioDraft(QStringLiteral("~/Documents/Studio"));
        const json scenario = {
            {"credential", MainRoadBed::kCredential},
            {"endpoints",
             {{"/v2/project-builder/folder_pass", json::array({{{"json", builderMetrics({{"payload", studioFolderPass()}})}}})},
              {"/v2/project-builder/rules_pass", json::array({{{"json", builderMetrics({{"payload", studioRulesPass()}})}}})},
              {"/v2/project-builder/apply", json::array({{{"json", builderMetrics({{"draft", draft}})}}})}}}};
        QVERIFY(bed.startService(bed.writeScenario(scenario)));
        // The program keeps its own data below the home folder too; the
        // user's folders are what must stay as they are.
        const QStringList before = foldersBelow(bed.H(QStringLiteral("Documents")));

        QVERIFY(bed.startQuimoAccessible());
        QUIMO_ACCESSIBLE_APP(tree, app);
        const QString button = QStringLiteral("push button");
        const QString designed = designWithTheAssistant(tree, *app, QStringLiteral("A small studio"));
        QVERIFY2(designed.isEmpty(), qPrintable(designed));

        // The three passes run and the review shows; saving stores the design.
        QVERIFY2(tree.pressWhenReady(*app, button, QStringLiteral("Save project & template")), "the review offers no save");
        QTRY_COMPARE_WITH_TIMEOUT(storeRows("SELECT name, rootPath, projectNotes FROM Project"),
                                  QStringList{QStringLiteral("Studio|~/Documents/Studio|A small studio.")}, 20000);
        const QStringList templates = storeRows("SELECT name, templateKindRaw, structureJson FROM Template");
        QCOMPARE(templates.size(), 1);
        const QStringList fields = templates.front().split(u'|');
        QCOMPARE(fields.value(0), QStringLiteral("Studio template"));
        QCOMPARE(fields.value(1), QStringLiteral("hybrid"));
        QVERIFY(json::parse(fields.mid(2).join(u'|').toStdString(), nullptr, false) == draft);
        QCOMPARE(storeRows("SELECT targetFolder, type, extensions FROM FileRule WHERE type = 'extension' ORDER BY targetFolder"),
                 (QStringList{QStringLiteral("Archive|extension|[\".pdf\"]"), QStringLiteral("Clients|extension|[\".pdf\"]"),
                              QStringLiteral("Clients/{client}|extension|[\".pdf\"]"),
                              QStringLiteral("Clients/{client}/Invoices|extension|[\".pdf\"]")}));
        QCOMPARE(storeRows("SELECT COUNT(*) FROM FileRule WHERE type = 'folderNote'"), QStringList{QStringLiteral("4")});
        // The project's folder with the static folders; the template's
        // folders are made one instance at a time from the project's tree.
        QStringList after = before;
        after << bed.H(QStringLiteral("Documents/Studio")) << bed.H(QStringLiteral("Documents/Studio/Archive"))
              << bed.H(QStringLiteral("Documents/Studio/Clients"));
        after.sort();
        QCOMPARE(foldersBelow(bed.H(QStringLiteral("Documents"))), after);
        QVERIFY(!QFileInfo::exists(bed.H(QStringLiteral("Projects"))));
        // One press of Continue, one run of the passes.
        QCOMPARE(bed.requestCount(QStringLiteral("/v2/project-builder/folder_pass")), 1);
        QCOMPARE(bed.requestCount(QStringLiteral("/v2/project-builder/apply")), 1);
        // The wizard closed into the ordinary chat.
        QTRY_VERIFY_WITH_TIMEOUT(!tree.find(*app, button, QStringLiteral("Save project & template")), 10000);
        QVERIFY(bed.quimo->running());
        QVERIFY2(!bed.quimo->said(".qml:"), bed.quimo->output().constData());
    }
};

QTEST_GUILESS_MAIN(TestBuilderApp)
#include "tst_builderapp.moc"
