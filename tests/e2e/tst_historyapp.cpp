// The History screen of the real program over a temporary home holding one
// sorted file, driven the way an assistive tool drives it: through the
// desktop's accessibility bus, pressing what a person would click (the
// sidebar's History, the file's line, its Undo). The file must be back where
// it came from, or, where the Undo is refused, stay and the line say why. A
// folder the project tree renamed is read out as a folder's line, with no
// file type.

#include "AccessibilityBus.h"
#include "OnboardedHome.h"

#include "model/ContainerFactory.h"
#include "model/HistoryEntry.h"
#include "model/ModelContainer.h"
#include "model/ModelContext.h"
#include "support/TempHome.h"

#include <QDir>
#include <QFileInfo>
#include <QTest>

using namespace quimo;
using namespace quimo::test;

class TestHistoryApp : public QObject
{
    Q_OBJECT

    // The record of report.pdf, sorted from ~/Downloads into
    // ~/Documents/Invoices, where it is now.
    static bool recordSortedReport(const QString &h)
    {
        const QString sorted = h + QStringLiteral("/Documents/Invoices/report.pdf");
        auto container = ContainerFactory::makeContainer();
        if (!container)
            return false;
        HistoryEntry::Init init;
        init.id = QUuid::createUuid();
        init.filename = QStringLiteral("report.pdf");
        init.fileExtension = QStringLiteral("pdf");
        init.fileSize = QFileInfo(sorted).size();
        init.sourcePath = QStringLiteral("~/Downloads");
        init.destinationPath = QStringLiteral("~/Documents/Invoices");
        init.trigger = RoutingTrigger::rule;
        init.action = HistoryAction::move;
        init.ruleType = QStringLiteral("extension");
        init.currentFilePath = sorted;
        init.timestamp = Instant::now();
        container->mainContext().insert(HistoryEntry(init));
        return bool(container->mainContext().save());
    }

    // The record the project folder tree writes when it renames Contracts
    // to Deals in ~/Documents/Invoices.
    static bool recordRenamedFolder(const QString &h)
    {
        auto container = ContainerFactory::makeContainer();
        if (!container)
            return false;
        HistoryEntry::Init init;
        init.id = QUuid::createUuid();
        init.filename = QStringLiteral("Deals");
        init.originalFilename = QStringLiteral("Contracts");
        init.sourcePath = h + QStringLiteral("/Documents/Invoices");
        init.destinationPath = init.sourcePath;
        init.trigger = RoutingTrigger::drop;
        init.action = HistoryAction::rename;
        init.ruleType = HistoryMark::folderTree;
        init.currentFilePath = h + QStringLiteral("/Documents/Invoices/Deals");
        init.timestamp = Instant::now();
        container->mainContext().insert(HistoryEntry(init));
        return bool(container->mainContext().save());
    }

    static bool write(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write("%PDF-1.4 the quarterly report") > 0;
    }

    // The sidebar's History, pressed as a person presses it.
    static void openHistory(AccessibleTree &tree, const Node &app)
    {
        const auto historyTab = waitFor([&] { return tree.find(app, QStringLiteral("push button"), QStringLiteral("History")); });
        QVERIFY2(historyTab, "no History in the sidebar");
        QVERIFY(tree.press(*historyTab));
    }

    // The sidebar's History, the file's line, its Undo: pressed as a person
    // presses them.
    static void pressUndoOfReport(AccessibleTree &tree, const Node &app)
    {
        openHistory(tree, app);
        if (QTest::currentTestFailed())
            return;
        const auto row = waitFor([&] { return tree.find(app, QStringLiteral("list item"), QStringLiteral("\u2068report.pdf")); });
        QVERIFY2(row, "the sorted file's line is not on the History screen");
        QVERIFY(tree.press(*row));
        // Its Undo, shown now that the line is chosen (its help text follows "Undo").
        const auto undo = waitFor([&] { return tree.find(app, QStringLiteral("push button"), QStringLiteral("Undo")); });
        QVERIFY2(undo, "the line offers no Undo");
        QVERIFY(tree.press(*undo));
    }

private slots:
    void undoFromHistoryPutsTheFileBack()
    {
        if (qEnvironmentVariable("DISPLAY").isEmpty())
            QSKIP("the accessibility bridge needs a display (run under a virtual X server)");
        TempHome home;
        const QString h = home.home();
        prepareOnboardedHome(h, QStringLiteral("skip"));
        // A download Quimo sorted into ~/Documents/Invoices, with its record.
        const QString sorted = h + QStringLiteral("/Documents/Invoices/report.pdf");
        QVERIFY(write(sorted));
        QVERIFY(recordSortedReport(h));

        AccessibleProgram quimo(QStringLiteral(QUIMO_BINARY), {});
        QVERIFY(quimo.waitToSay("MainWindow: shows main"));
        QUIMO_ACCESSIBLE_APP(tree, app);
        pressUndoOfReport(tree, *app);
        if (QTest::currentTestFailed())
            return;

        const QString back = h + QStringLiteral("/Downloads/report.pdf");
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(back), 20000);
        QVERIFY(!QFileInfo::exists(sorted));
        QFile file(back);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("%PDF-1.4 the quarterly report"));
    }

    // A folder the project tree renamed shows as a folder, not as a file of
    // no known type; the file sorted beside it shows its type.
    void aRenamedFolderShowsAsAFolder()
    {
        if (qEnvironmentVariable("DISPLAY").isEmpty())
            QSKIP("the accessibility bridge needs a display (run under a virtual X server)");
        TempHome home;
        const QString h = home.home();
        prepareOnboardedHome(h, QStringLiteral("skip"));
        QVERIFY(QDir().mkpath(h + QStringLiteral("/Documents/Invoices/Deals")));
        QVERIFY(write(h + QStringLiteral("/Documents/Invoices/report.pdf")));
        QVERIFY(recordRenamedFolder(h));
        QVERIFY(recordSortedReport(h));

        AccessibleProgram quimo(QStringLiteral(QUIMO_BINARY), {});
        QVERIFY(quimo.waitToSay("MainWindow: shows main"));
        QUIMO_ACCESSIBLE_APP(tree, app);
        openHistory(tree, *app);
        if (QTest::currentTestFailed())
            return;
        QVERIFY2(waitFor([&] { return tree.find(*app, QStringLiteral("list item"), QStringLiteral("\u2068Deals")); }),
                 "the renamed folder's line is not on the History screen");
        QVERIFY2(waitFor([&] { return tree.find(*app, QString(), QStringLiteral("pdf file"), true, true); }),
                 "the sorted file's line shows no type");
        // A type chip with no type would be named " file".
        QVERIFY2(!tree.find(*app, QString(), QStringLiteral(" file"), true, true), "the folder's line shows a file of no type");
    }

    // The folder the file was sorted into is now a link out of the approved
    // folders: the Undo is refused, the line says why, and the file stays.
    void aRefusedUndoSaysWhyOnItsLine()
    {
        if (qEnvironmentVariable("DISPLAY").isEmpty())
            QSKIP("the accessibility bridge needs a display (run under a virtual X server)");
        TempHome home;
        const QString h = home.home();
        prepareOnboardedHome(h, QStringLiteral("skip"));
        QVERIFY(QDir().mkpath(h + QStringLiteral("/Outside/Invoices")));
        QVERIFY(write(h + QStringLiteral("/Outside/Invoices/report.pdf")));
        QDir(h + QStringLiteral("/Documents/Invoices")).removeRecursively();
        QVERIFY(QFile::link(h + QStringLiteral("/Outside/Invoices"), h + QStringLiteral("/Documents/Invoices")));
        QVERIFY(recordSortedReport(h));

        AccessibleProgram quimo(QStringLiteral(QUIMO_BINARY), {});
        QVERIFY(quimo.waitToSay("MainWindow: shows main"));
        QUIMO_ACCESSIBLE_APP(tree, app);
        pressUndoOfReport(tree, *app);
        if (QTest::currentTestFailed())
            return;

        const QString why = QStringLiteral("Not undone \u2014 the file is now outside your approved folders");
        QVERIFY(quimo.waitToSay("refused: " + why.toUtf8()));
        QVERIFY2(waitFor([&] { return tree.find(*app, QString(), why); }), "the line does not say why the Undo was refused");
        QVERIFY(QFileInfo::exists(h + QStringLiteral("/Outside/Invoices/report.pdf")));
        QVERIFY(!QFileInfo::exists(h + QStringLiteral("/Downloads/report.pdf")));
    }
};

QTEST_GUILESS_MAIN(TestHistoryApp)
#include "tst_historyapp.moc"
