// The History screen of the real program over a temporary home holding one
// sorted file, driven the way an assistive tool drives it: through the
// desktop's accessibility bus, pressing what a person would click (the
// sidebar's History, the file's line, its Undo). The file must be back where
// it came from.

#include "AccessibilityBus.h"
#include "OnboardedHome.h"

#include "model/ContainerFactory.h"
#include "model/HistoryEntry.h"
#include "model/ModelContainer.h"
#include "model/ModelContext.h"
#include "support/TempHome.h"

#include <QFileInfo>
#include <QTest>

using namespace quimo;
using namespace quimo::test;

class TestHistoryApp : public QObject
{
    Q_OBJECT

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
        {
            QFile file(sorted);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("%PDF-1.4 the quarterly report");
        }
        {
            auto container = ContainerFactory::makeContainer();
            QVERIFY(container);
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
            QVERIFY(container->mainContext().save());
        }

        AccessibleProgram quimo(QStringLiteral(QUIMO_BINARY), {});
        QVERIFY(quimo.waitToSay("MainWindow: shows main"));

        QUIMO_ACCESSIBLE_APP(tree, app);

        const auto historyTab = waitFor([&] { return tree.find(*app, QStringLiteral("push button"), QStringLiteral("History")); });
        QVERIFY2(historyTab, "no History in the sidebar");
        QVERIFY(tree.press(*historyTab));

        const auto row = waitFor([&] { return tree.find(*app, QStringLiteral("list item"), QStringLiteral("\u2068report.pdf")); });
        QVERIFY2(row, "the sorted file's line is not on the History screen");
        QVERIFY(tree.press(*row));
        // Its Undo, shown now that the line is chosen (its help text follows "Undo").
        const auto undo = waitFor([&] { return tree.find(*app, QStringLiteral("push button"), QStringLiteral("Undo")); });
        QVERIFY2(undo, "the line offers no Undo");
        QVERIFY(tree.press(*undo));

        const QString back = h + QStringLiteral("/Downloads/report.pdf");
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(back), 20000);
        QVERIFY(!QFileInfo::exists(sorted));
        QFile file(back);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("%PDF-1.4 the quarterly report"));
    }
};

QTEST_GUILESS_MAIN(TestHistoryApp)
#include "tst_historyapp.moc"
