// `quimo FILE…` from a terminal takes the file manager's road: the files
// named (relative to the folder the command ran in) are listed in the main
// window's "Sort these files?" sheet, and nothing moves before the answer.
// Both when the command starts Quimo and when Quimo was running already.
// Read the way an assistive tool reads the window: over the desktop's
// accessibility bus.

#include "AccessibilityBus.h"
#include "OnboardedHome.h"

#include "support/TempHome.h"

#include <QTest>

using namespace quimo;
using namespace quimo::test;

class TestOpenFilesApp : public QObject
{
    Q_OBJECT

private slots:
    void filesOnTheCommandLineAreOfferedForSorting_data()
    {
        QTest::addColumn<bool>("alreadyRunning");
        QTest::newRow("the command starts Quimo") << false;
        QTest::newRow("Quimo is running") << true;
    }
    void filesOnTheCommandLineAreOfferedForSorting()
    {
        QFETCH(bool, alreadyRunning);
        if (qEnvironmentVariable("DISPLAY").isEmpty())
            QSKIP("the accessibility bridge needs a display (run under a virtual X server)");
        TempHome home;
        const QString h = home.home();
        prepareOnboardedHome(h, QStringLiteral("wait"));
        const QString documents = h + QStringLiteral("/Documents");
        const QString notes = home.writeFile(QStringLiteral("Documents/notes.txt"), "notes\n");
        const QString plan = home.writeFile(QStringLiteral("Documents/plan.txt"), "plan\n");

        const QStringList files{QStringLiteral("notes.txt"), QStringLiteral("plan.txt")};
        AccessibleProgram quimo(QStringLiteral(QUIMO_BINARY), alreadyRunning ? QStringList() : files, documents);
        QVERIFY(quimo.waitToSay("MainWindow: shows main"));
        if (alreadyRunning) {
            QProcess second;
            second.setWorkingDirectory(documents);
            second.setProcessEnvironment(accessibleEnvironment());
            second.start(QStringLiteral(QUIMO_BINARY), files);
            QVERIFY(second.waitForFinished(30000));
            QCOMPARE(second.exitCode(), 0);
        }

        QUIMO_ACCESSIBLE_APP(tree, app);
        QVERIFY2(tree.waitToFind(*app, QString(), QStringLiteral("Sort these files?")), "no confirmation sheet");
        QVERIFY2(tree.waitToFind(*app, QString(), QStringLiteral("2 files")), "the sheet does not list both files");
        QVERIFY(QFile::exists(notes));
        QVERIFY(QFile::exists(plan));
        QVERIFY(QDir(h + QStringLiteral("/Downloads")).isEmpty());
        QVERIFY(quimo.running());
        QVERIFY2(!quimo.said(".qml:"), quimo.log().constData());
    }
};

QTEST_GUILESS_MAIN(TestOpenFilesApp)
#include "tst_openfilesapp.moc"
