// The History screen of the real program over a temporary home holding one
// sorted file, driven the way an assistive tool drives it: through the
// desktop's accessibility bus, pressing what a person would click (the
// sidebar's History, the file's line, its Undo). The file must be back where
// it came from, or, where the Undo is refused, stay and the line say why. A
// folder the project tree renamed is read out as a folder's line, with no
// file type; one renamed twice is told and undone rename by rename, clicked
// with the pointer.

#include "AccessibilityBus.h"
#include "OnboardedHome.h"
#include "SortedReport.h"
#include "support/BuildTree.h"
#include "XPointer.h"

#include "files/StoreFileServices.h"
#include "store/DataStore.h"

#include "model/ContainerFactory.h"
#include "model/HistoryEntry.h"
#include "model/ModelContainer.h"
#include "model/ModelContext.h"
#include "support/TempHome.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QFileInfo>
#include <QTest>

using namespace quimo;
using namespace quimo::test;

class TestHistoryApp : public QObject
{
    Q_OBJECT

    std::unique_ptr<TempHome> m_home;
    QString h;

    // A history record made now, as the program's store keeps it.
    static bool record(HistoryEntry::Init init)
    {
        auto container = ContainerFactory::makeContainer();
        if (!container)
            return false;
        init.id = QUuid::createUuid();
        init.timestamp = Instant::now();
        container->mainContext().insert(HistoryEntry(init));
        return bool(container->mainContext().save());
    }

    // The record of report.pdf, sorted from ~/Downloads into
    // ~/Documents/Invoices, where it is now.
    static bool recordSortedReport(const QString &h) { return record(sortedReportRecord(h)); }

    // The record the project folder tree writes when it renames Contracts
    // to Deals in ~/Documents/Invoices.
    static bool recordRenamedFolder(const QString &h)
    {
        HistoryEntry::Init init;
        init.filename = QStringLiteral("Deals");
        init.originalFilename = QStringLiteral("Contracts");
        init.sourcePath = h + QStringLiteral("/Documents/Invoices");
        init.destinationPath = init.sourcePath;
        init.trigger = RoutingTrigger::drop;
        init.action = HistoryAction::rename;
        init.ruleType = HistoryMark::folderTree;
        init.currentFilePath = h + QStringLiteral("/Documents/Invoices/Deals");
        return record(init);
    }

    // The folder tree's rename of `from` to `to` in `folder`: the folder
    // renamed on disk, then its record written as the tree writes it, which
    // notes where the folder is and what it is, so that a later look finds
    // it under a later name.
    static bool renameInTree(const QString &folder, const QString &from, const QString &to)
    {
        if (!QDir(folder).rename(from, to))
            return false;
        auto container = ContainerFactory::makeContainer();
        if (!container)
            return false;
        StoreFileServices::install();
        FileMoveRecord row;
        row.filename = to;
        row.originalFilename = from;
        row.sourcePath = folder;
        row.destinationPath = folder;
        row.trigger = RoutingTrigger::drop;
        row.action = HistoryAction::rename;
        row.ruleType = HistoryMark::folderTree;
        DataStore store(container);
        auto recording = store.recordFileMove(row);
        return bool(QCoro::waitFor(recording));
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
    // Every test drives the real program on a display, over a home of its
    // own onboarded with the skipped answers.
    void init()
    {
        if (qEnvironmentVariable("DISPLAY").isEmpty())
            QSKIP("the accessibility bridge needs a display (run under a virtual X server)");
        m_home = std::make_unique<TempHome>();
        h = m_home->home();
        prepareOnboardedHome(h, QStringLiteral("skip"));
    }
    void cleanup() { m_home.reset(); }

    void undoFromHistoryPutsTheFileBack()
    {
        // A download Quimo sorted into ~/Documents/Invoices, with its record.
        const QString sorted = h + QStringLiteral("/Documents/Invoices/report.pdf");
        QVERIFY(write(sorted));
        QVERIFY(recordSortedReport(h));

        AccessibleProgram quimo(test::builtFile("quimo"), {});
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
        QVERIFY(QDir().mkpath(h + QStringLiteral("/Documents/Invoices/Deals")));
        QVERIFY(write(h + QStringLiteral("/Documents/Invoices/report.pdf")));
        QVERIFY(recordRenamedFolder(h));
        QVERIFY(recordSortedReport(h));

        AccessibleProgram quimo(test::builtFile("quimo"), {});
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

    // Contracts renamed to Deals, then to Agreements, in the folder tree.
    // Each line tells its own rename; a rename's Undo reads plainly; the
    // older one, undone first, is refused with the reason, which goes once
    // the newer is undone; then the older brings back the first name, and
    // no line names a folder "Undone".
    void aFolderRenamedTwiceIsUndoneAsItHappened()
    {
        const QString folder = h + QStringLiteral("/Documents/Invoices");
        QVERIFY(QDir().mkpath(folder + QStringLiteral("/Contracts")));
        QVERIFY(write(folder + QStringLiteral("/Contracts/terms.pdf")));
        QVERIFY(renameInTree(folder, QStringLiteral("Contracts"), QStringLiteral("Deals")));
        QVERIFY(renameInTree(folder, QStringLiteral("Deals"), QStringLiteral("Agreements")));

        AccessibleProgram quimo(test::builtFile("quimo"), {});
        QVERIFY(quimo.waitToSay("MainWindow: shows main"));
        QUIMO_ACCESSIBLE_APP(tree, app);
        const auto historyTab = waitFor([&] { return tree.find(*app, QStringLiteral("push button"), QStringLiteral("History")); });
        QVERIFY2(historyTab && clickWhenReachable(tree, *historyTab), "no History in the sidebar to click");
        const auto line = [&](const QString &name) {
            return waitFor([&] { return tree.find(*app, QStringLiteral("list item"), QChar(0x2068) + name); });
        };
        // The older line names the rename it made, not the folder's name now.
        const auto older = line(QStringLiteral("Deals"));
        const auto newer = line(QStringLiteral("Agreements"));
        QVERIFY2(older, "the older rename's line does not name the folder it made");
        QVERIFY2(newer, "the newer rename's line is not on the History screen");
        QVERIFY2(tree.find(*app, QString(), QChar(0x2068) + QStringLiteral("Contracts")), "the older line does not name the first name");
        // A click on a line brings its buttons; its Undo, named by its help text.
        const auto undoOf = [&](const Node &row) -> std::optional<Node> {
            if (!clickWhenReachable(tree, row))
                return std::nullopt;
            return waitFor([&] { return tree.find(*app, QStringLiteral("push button"), QStringLiteral("Undo"), true, true); });
        };

        auto undo = undoOf(*older);
        QVERIFY2(undo, "the older rename's line offers no plain Undo");
        QVERIFY(clickWhenReachable(tree, *undo));
        const QString later = QStringLiteral("Not undone \u2014 it was changed again later: undo the newer change first");
        QVERIFY2(waitFor([&] { return tree.find(*app, QString(), later); }), "the refused Undo does not say why");
        QVERIFY(QFileInfo::exists(folder + QStringLiteral("/Agreements/terms.pdf")));

        undo = undoOf(*newer);
        QVERIFY2(undo, "the newer rename's line offers no plain Undo");
        QVERIFY(clickWhenReachable(tree, *undo));
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(folder + QStringLiteral("/Deals/terms.pdf")), 20000);
        // The older line's refusal goes with its cause, unclicked.
        QVERIFY2(waitFor([&]() -> std::optional<Node> {
                     return tree.find(*app, QString(), later) ? std::nullopt : std::optional(*app);
                 }),
                 "the older line still says it was changed again later");

        undo = undoOf(*line(QStringLiteral("Deals")));
        QVERIFY2(undo, "the older rename's line offers no Undo after the newer one went");
        QVERIFY(clickWhenReachable(tree, *undo));
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(folder + QStringLiteral("/Contracts/terms.pdf")), 20000);
        QVERIFY(!QFileInfo::exists(folder + QStringLiteral("/Deals")));
        QVERIFY(!QFileInfo::exists(folder + QStringLiteral("/Agreements")));
        // Both lines undone, each saying where the folder is: in Invoices.
        // The lines are drawn anew once the undo is recorded, after the
        // folder is back: each look waits for them, as the first line read
        // undone already before this undo.
        QVERIFY2(waitFor([&] { return tree.find(*app, QString(), QStringLiteral("UNDONE")); }), "no line reads undone");
        const QString place = QStringLiteral("in ") + QChar(0x2068) + QStringLiteral("~/Documents/Invoices");
        QVERIFY2(waitFor([&] { return tree.find(*app, QString(), place); }), "an undone line does not say where the folder is");
        QVERIFY2(!tree.find(*app, QString(), QStringLiteral("in ") + QChar(0x2068) + QStringLiteral("Undone")),
                 "an undone line names a folder \"Undone\"");
    }

    // The folder the file was sorted into is now a link out of the approved
    // folders: the Undo is refused, the line says why, and the file stays.
    void aRefusedUndoSaysWhyOnItsLine()
    {
        QVERIFY(QDir().mkpath(h + QStringLiteral("/Outside/Invoices")));
        QVERIFY(write(h + QStringLiteral("/Outside/Invoices/report.pdf")));
        QDir(h + QStringLiteral("/Documents/Invoices")).removeRecursively();
        QVERIFY(QFile::link(h + QStringLiteral("/Outside/Invoices"), h + QStringLiteral("/Documents/Invoices")));
        QVERIFY(recordSortedReport(h));

        AccessibleProgram quimo(test::builtFile("quimo"), {});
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
