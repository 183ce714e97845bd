// The dashboard of the real program over an onboarded temporary home: with
// `--dashboard` it is the screen of the window's first frame, and its inbox
// card lists ~/Downloads after that frame and again when the inbox watcher
// sees a download arrive. Its rows' actions are pressed the way an assistive
// tool presses them, over the desktop's accessibility bus.

#include "AccessibilityBus.h"
#include "MainRoadBed.h"

#include <QTest>

using namespace quimo;
using namespace quimo::test;

class TestDashboardApp : public QObject
{
    Q_OBJECT

private slots:
    void firstScreenFollowsTheInbox()
    {
        MainRoadBed bed(QStringLiteral("skip"));
        QFile file(bed.H(QStringLiteral("Downloads/statement.pdf")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("a statement\n");
        file.close();
        // Sorting is turned off, so that the download below stays put.
        UserDefaults::standard().setValue(QStringLiteral("watchingPaused"), true);

        QVERIFY(bed.startQuimo({}, {QStringLiteral("--dashboard")}));
        QTRY_VERIFY_WITH_TIMEOUT(bed.quimo->said("first frame shown"), 10000);
        // The home tab was chosen before the window drew its first frame.
        const QByteArray log = bed.quimo->output();
        QVERIFY2(log.contains("MainWindow: tab home") && log.indexOf("MainWindow: tab home") < log.indexOf("first frame shown"),
                 log.constData());
        // The card's listing lands after that frame.
        QTRY_VERIFY_WITH_TIMEOUT(bed.quimo->said("InboxCard: listed 1 of the inbox"), 10000);
        QVERIFY(bed.quimo->output().indexOf("first frame shown") < bed.quimo->output().indexOf("InboxCard: listed 1"));

        // A download that lands while the window is up shows without a poll:
        // the watcher's report makes the card list its folder again.
        bed.download(QStringLiteral("invoice.pdf"), QByteArray("%PDF-1.4\n").repeated(50));
        QTRY_VERIFY_WITH_TIMEOUT(bed.quimo->said("InboxCard: listed 2 of the inbox"), 10000);
        QVERIFY2(!bed.quimo->said(".qml:"), bed.quimo->output().constData());
        QVERIFY(bed.quimo->running());
    }
    void trashFromTheInboxCard()
    {
        if (qEnvironmentVariable("DISPLAY").isEmpty())
            QSKIP("the accessibility bridge needs a display (run under a virtual X server)");
        MainRoadBed bed(QStringLiteral("skip"));
        const QByteArray contents("a statement worth keeping\n");
        QFile file(bed.H(QStringLiteral("Downloads/statement.pdf")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(contents);
        file.close();
        UserDefaults::standard().setValue(QStringLiteral("watchingPaused"), true);

        QProcessEnvironment accessible;
        accessible.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
        // Started on the dashboard: an option must not hide the windows from
        // the accessibility bus.
        QVERIFY(bed.startQuimo(accessible, {QStringLiteral("--dashboard")}));

        QUIMO_ACCESSIBLE_APP(tree, app);
        QVERIFY2(waitFor([&] { return tree.find(*app, QStringLiteral("push button"), QStringLiteral("Dashboard")); }),
                 "the window is not on the accessibility bus");
        QTRY_VERIFY_WITH_TIMEOUT(bed.quimo->said("InboxCard: listed 1 of the inbox"), 10000);
        // The name in the button's name is isolated from the words around it.
        const auto trash = waitFor([&] {
            return tree.find(*app, QStringLiteral("push button"), QStringLiteral("Move \u2068statement.pdf\u2069 to Trash"));
        });
        QVERIFY2(trash, "the inbox row offers no Move to Trash");
        QVERIFY(tree.press(*trash));

        // Gone from the inbox into the Trash, with a copy in the vault and a
        // history row that links it.
        QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(bed.H(QStringLiteral("Downloads/statement.pdf"))), 10000);
        const QFileInfoList inTrash = QDir(qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/Trash/files")).entryInfoList(QDir::Files);
        QCOMPARE(inTrash.size(), 1);
        QFile trashed(inTrash.front().filePath());
        QVERIFY(trashed.open(QIODevice::ReadOnly));
        QCOMPARE(trashed.readAll(), contents);
        QList<MainRoadBed::HistoryRow> rows;
        QTRY_VERIFY_WITH_TIMEOUT(!(rows = bed.historyRows()).isEmpty(), 10000);
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.front().filename, QStringLiteral("statement.pdf"));
        QVERIFY(!rows.front().vaultFilename.isEmpty());
        QFile copy(bed.vaultFile(rows.front().vaultFilename));
        QVERIFY(copy.open(QIODevice::ReadOnly));
        QCOMPARE(copy.readAll(), contents);
        // And off the card.
        QTRY_VERIFY_WITH_TIMEOUT(!tree.find(*app, QStringLiteral("push button"), QStringLiteral("Move \u2068statement.pdf\u2069 to Trash")), 10000);
        QVERIFY2(!bed.quimo->said(".qml:"), bed.quimo->output().constData());
    }
};

QTEST_GUILESS_MAIN(TestDashboardApp)
#include "tst_dashboardapp.moc"
