// The dashboard of the real program over an onboarded temporary home: with
// `--dashboard` it is the screen of the window's first frame, and its inbox
// card lists ~/Downloads after that frame and again when the inbox watcher
// sees a download arrive.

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
};

QTEST_GUILESS_MAIN(TestDashboardApp)
#include "tst_dashboardapp.moc"
