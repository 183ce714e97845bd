// The dashboard of the real program over an onboarded temporary home: with
// `--dashboard` it is the screen of the window's first frame, and its inbox
// card lists ~/Downloads after that frame and again when the inbox watcher
// sees a download arrive. Its rows' actions are pressed the way an assistive
// tool presses them, over the desktop's accessibility bus.

#include "AccessibilityBus.h"
#include "MainRoadBed.h"

#include <QDir>
#include <QTest>

#include <signal.h>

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

        // Started on the dashboard: an option must not hide the windows from
        // the accessibility bus.
        QVERIFY(bed.startQuimoAccessible({QStringLiteral("--dashboard")}));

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

    // Two files land together and the Trash button of one is pressed on the
    // card: the other is left on the banner as a file of its own, waiting
    // for the person, and trashing it too closes its banner.
    void trashingAGroupMemberLeavesTheOtherOnTheBanner()
    {
        if (qEnvironmentVariable("DISPLAY").isEmpty())
            QSKIP("the accessibility bridge needs a display (run under a virtual X server)");
        MainRoadBed bed(QStringLiteral("wait"));
        QVERIFY(bed.startQuimoAccessible({QStringLiteral("--dashboard")}));
        QUIMO_ACCESSIBLE_APP(tree, app);
        QVERIFY2(waitFor([&] { return tree.find(*app, QStringLiteral("push button"), QStringLiteral("Dashboard")); }),
                 "the window is not on the accessibility bus");
        QTRY_VERIFY_WITH_TIMEOUT(bed.quimo->said("InboxWatcher: monitoring"), 10000);

        const QString staged = bed.H(QStringLiteral("staged"));
        QVERIFY(QDir().mkpath(staged));
        for (const char *name : {"g1.txt", "g2.txt"}) {
            QFile file(staged + u'/' + QLatin1String(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("a note\n");
        }
        // Both in one scan: the banner holds them as a group. The program is
        // held still meanwhile, as a loaded machine could let it look at the
        // folder between the two.
        QCOMPARE(::kill(pid_t(bed.quimo->pid()), SIGSTOP), 0);
        bool moved = true;
        for (const char *name : {"g1.txt", "g2.txt"})
            moved = QFile::rename(staged + u'/' + QLatin1String(name), bed.H(QStringLiteral("Downloads/")) + QLatin1String(name)) && moved;
        QCOMPARE(::kill(pid_t(bed.quimo->pid()), SIGCONT), 0);
        QVERIFY(moved);
        QTRY_VERIFY_WITH_TIMEOUT(bed.quimo->said("Banner: shows groupAwaitingChoice"), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(bed.quimo->said("STABLE — group member (2/2)"), 15000);

        const auto pressTrash = [&](const QString &name) {
            const auto button = tree.waitToFind(*app, QStringLiteral("push button"), QStringLiteral("Move \u2068%1\u2069 to Trash").arg(name));
            return button && tree.press(*button);
        };
        QVERIFY2(pressTrash(QStringLiteral("g2.txt")), "the inbox row of g2.txt offers no Move to Trash");
        QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(bed.H(QStringLiteral("Downloads/g2.txt"))), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(bed.quimo->said("group down to one file — shown alone"), 10000);
        const QByteArray log = bed.quimo->output();
        const qsizetype alone = log.indexOf("group down to one file — shown alone");
        QTRY_VERIFY_WITH_TIMEOUT(bed.quimo->output().indexOf("Banner: shows awaitingChoice", alone) > alone, 10000);
        QVERIFY2(bed.quimo->output().indexOf("Banner: dismissed", alone) < 0, bed.quimo->output().constData());
        QVERIFY(QFileInfo::exists(bed.H(QStringLiteral("Downloads/g1.txt"))));

        // The last one trashed closes its own banner.
        QVERIFY2(pressTrash(QStringLiteral("g1.txt")), "the inbox row of g1.txt offers no Move to Trash");
        QTRY_VERIFY_WITH_TIMEOUT(bed.quimo->output().indexOf("Banner: dismissed", alone) > alone, 10000);
        QVERIFY2(!bed.quimo->said(".qml:"), bed.quimo->output().constData());
    }
};

QTEST_GUILESS_MAIN(TestDashboardApp)
#include "tst_dashboardapp.moc"
