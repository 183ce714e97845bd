// The main road through the real program: a download lands in ~/Downloads,
// the stand-in service sorts it into ~/Documents/Invoices, and what the move
// leaves behind (the file, its vault copy, the history row, the signed
// requests, the log) is read from outside the program.

#include "MainRoadBed.h"
#include "support/BuildTree.h"

#include "core/UserDefaults.h"

#include <QDir>
#include <QFloat16>
#include <QRegularExpression>
#include <QTest>

using namespace quimo;
using namespace quimo::test;

namespace {

const QByteArray kInvoice = QByteArray("%PDF-1.4\n% an invoice from ACME, number 2041, total 120 EUR\n").repeated(40);

} // namespace

Q_DECLARE_METATYPE(MainRoadBed::Home)

class TestMainRoad : public QObject
{
    Q_OBJECT

private slots:
    // A second launch with --settings hands its request to the running
    // program, which brings its window forward on the settings screen, and
    // leaves.
    void secondLaunchOpensTheSettings()
    {
        MainRoadBed bed(QStringLiteral("skip"));
        QVERIFY(bed.startService(test::sourceFile("tests/e2e/scenarios/try-it.json")));
        QVERIFY(bed.startQuimo());
        QVERIFY(!bed.quimo->said("App: settings requested"));
        QVERIFY(bed.command({QStringLiteral("--settings")}));
        QTRY_VERIFY_WITH_TIMEOUT(bed.quimo->said("App: settings requested"), 10000);
        // The window's router switched to the settings screen.
        QTRY_VERIFY_WITH_TIMEOUT(bed.quimo->said("MainWindow: tab settings"), 10000);
        QVERIFY(bed.quimo->running());
    }

    // The feed publishes a newer version: the start-up check of the running
    // program finds it, and the header offers the update. Without
    // --developer the developer tab is not listed; with it, it is.
    void publishedUpdateIsFound_data()
    {
        QTest::addColumn<bool>("developer");
        QTest::newRow("user") << false;
        QTest::newRow("developer") << true;
    }
    void publishedUpdateIsFound()
    {
        QFETCH(bool, developer);
        MainRoadBed bed(QStringLiteral("skip"));
        const json scenario = {{"credential", MainRoadBed::kCredential},
                               {"endpoints",
                                {{"/v1/version",
                                  {{{"json",
                                     {{"published", true},
                                      {"version", "99.0.1"},
                                      {"notes", "## Faster\n- Sorting is quicker."},
                                      {"download_url", "https://127.0.0.1:9/quimo_99.0.1.deb"}}}}}}}}};
        QVERIFY(bed.startService(bed.writeScenario(scenario)));
        QVERIFY(bed.startQuimo({}, developer ? QStringList{QStringLiteral("--developer")} : QStringList{}));
        QTRY_VERIFY_WITH_TIMEOUT(bed.quimo->said("Updates: version 99.0.1 is published"), 20000);
        QVERIFY(bed.requestCount(QStringLiteral("/v1/version")) >= 1);
        QCOMPARE(bed.quimo->said("MainWindow: developer tab listed"), developer);
        QVERIFY(bed.quimo->running());
        QVERIFY2(!bed.quimo->said(".qml:"), bed.quimo->output().constData());
    }

    // Skip mode: the download is sorted as soon as it has settled, by the
    // scenario the README's "try it" section uses; in a home reached through
    // a symbolic link (as where /home links to another disk) as in any home.
    void downloadIsSortedIntoItsFolder_data()
    {
        QTest::addColumn<MainRoadBed::Home>("home");
        QTest::newRow("home folder") << MainRoadBed::Home::folder;
        QTest::newRow("home reached through a link") << MainRoadBed::Home::throughLink;
    }
    void downloadIsSortedIntoItsFolder()
    {
        QFETCH(MainRoadBed::Home, home);
        MainRoadBed bed(QStringLiteral("skip"), home);
        QCOMPARE(QFileInfo(qEnvironmentVariable("HOME")).isSymLink(), home == MainRoadBed::Home::throughLink);
        QVERIFY(bed.startService(test::sourceFile("tests/e2e/scenarios/try-it.json")));
        QVERIFY(bed.startQuimo());

        bed.download(QStringLiteral("invoice.pdf"), kInvoice);

        const QString destination = bed.H(QStringLiteral("Documents/Invoices/invoice.pdf"));
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(destination), 30000);
        QCOMPARE(contentsOf(destination), kInvoice);
        QVERIFY(!QFileInfo::exists(bed.H(QStringLiteral("Downloads/invoice.pdf"))));
        QVERIFY(!QFileInfo::exists(bed.H(QStringLiteral("Downloads/invoice.pdf.crdownload"))));

        // The banner reached its result once the sort had answered.
        QTRY_VERIFY_WITH_TIMEOUT(bed.quimo->said("Banner: shows done"), 10000);
        // Every sort request went out signed by this device and named the file.
        const QList<ServiceRequest> sorts = [&bed] {
            QList<ServiceRequest> out;
            for (const ServiceRequest &request : bed.requests())
                if (request.path.startsWith(QLatin1String("/v2/sort")))
                    out.append(request);
            return out;
        }();
        QCOMPARE(sorts.size(), 3);
        for (const ServiceRequest &request : sorts) {
            QVERIFY(request.signatureValid);
            QVERIFY(request.body.contains("invoice.pdf"));
        }

        // The move is in the history, closed, with its backup of the original
        // in the vault.
        QTRY_VERIFY_WITH_TIMEOUT(!bed.historyRows().isEmpty(), 10000);
        const auto rows = bed.historyRows();
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.first().filename, QStringLiteral("invoice.pdf"));
        QVERIFY(rows.first().destination.endsWith(QLatin1String("Documents/Invoices")));
        QVERIFY(!rows.first().pending);
        QVERIFY(!rows.first().vaultFilename.isEmpty());
        QCOMPARE(contentsOf(bed.vaultFile(rows.first().vaultFilename)), kInvoice);

        QVERIFY(bed.quimo->stop());
        QVERIFY(bed.quimo->said("App: quit"));
    }

    // A service that asks for forty folders in one round gets the round's
    // share made and an answer it can read for the rest; the download is
    // still filed by the next round.
    void aSortAskingForFortyFoldersMakesItsShare()
    {
        MainRoadBed bed(QStringLiteral("skip"));
        json folders = json::array();
        for (int i = 0; i < 40; ++i)
            folders.push_back(call("f" + std::to_string(i), "make_folder",
                                   {{"parent", "~/Documents"}, {"name", "Folder " + std::to_string(i)}}));
        const json move = json::array(
            {call("m1", "move_file", {{"source", "~/Downloads/invoice.pdf"}, {"destination", "~/Documents/Invoices/invoice.pdf"}})});
        const json done = json::array({call("r1", "respond", {{"voice", "Filed it."}})});
        const json scenario = sortScenario({folders, move, done}, MainRoadBed::kCredential);
        QVERIFY(bed.startService(bed.writeScenario(scenario)));
        QVERIFY(bed.startQuimo());

        bed.download(QStringLiteral("invoice.pdf"), kInvoice);
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(bed.H(QStringLiteral("Documents/Invoices/invoice.pdf"))), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(bed.quimo->said("Banner: shows done"), 10000);

        QStringList made = QDir(bed.H(QStringLiteral("Documents"))).entryList({QStringLiteral("Folder *")}, QDir::Dirs);
        made.sort();
        QStringList expected;
        for (int i = 0; i < 8; ++i)
            expected << QStringLiteral("Folder %1").arg(i);
        expected.sort();
        QCOMPARE(made, expected);
        // The second request carried a refusal for each call past the share.
        QList<QByteArray> sorts;
        for (const ServiceRequest &request : bed.requests())
            if (request.path.startsWith(QLatin1String("/v2/sort")))
                sorts.append(request.body);
        QCOMPARE(sorts.size(), 3);
        QCOMPARE(sorts[1].count("Folder refused: this turn has made as many new folders as one turn may (8); this request may still make 8 "
                                 "more in later turns."),
                 32);
        QVERIFY(bed.quimo->stop());
    }

    // A download whose name holds a line break: the service knows it only by
    // its name escaped onto one line, and names it so; the file itself is
    // sorted, under its own name, and a file literally named as the escape
    // stays where it is.
    void aNameWithALineBreakIsSorted()
    {
        MainRoadBed bed(QStringLiteral("skip"));
        const json move = json::array({call("m1", "move_file", {{"source", "~/Downloads/inv\\noice.pdf"},
                                                                {"destination", "~/Documents/Invoices/inv\\noice.pdf"}})});
        const json done = json::array({call("r1", "respond", {{"voice", "Filed it."}})});
        QVERIFY(bed.startService(bed.writeScenario(sortScenario({move, done}, MainRoadBed::kCredential))));
        QVERIFY(bed.startQuimo());

        bed.download(QStringLiteral("inv\noice.pdf"), kInvoice);
        const QString destination = bed.H(QStringLiteral("Documents/Invoices/inv\noice.pdf"));
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(destination), 30000);
        QCOMPARE(contentsOf(destination), kInvoice);
        QVERIFY(!QFileInfo::exists(bed.H(QStringLiteral("Downloads/inv\noice.pdf"))));
        QVERIFY(!QFileInfo::exists(bed.H(QStringLiteral("Documents/Invoices/inv\\noice.pdf"))));
        QTRY_VERIFY_WITH_TIMEOUT(bed.quimo->said("Banner: shows done"), 10000);
        // The service was shown the name escaped, never a line break.
        bool escaped = false;
        for (const ServiceRequest &request : bed.requests())
            if (request.path.startsWith(QLatin1String("/v2/sort")))
                escaped = escaped || request.body.contains("Current location: ~/Downloads/inv\\\\noice.pdf");
        QVERIFY(escaped);
        QVERIFY(bed.quimo->stop());
    }

    // The download folder renamed away while the program runs, and made
    // again by a browser that saves into it at once: the download is offered
    // and sorted, the approval of the path having followed the new folder.
    void downloadIntoARemadeInboxIsSorted()
    {
        MainRoadBed bed(QStringLiteral("skip"));
        QVERIFY(bed.startService(test::sourceFile("tests/e2e/scenarios/try-it.json")));
        QVERIFY(bed.startQuimo());
        QVERIFY(QDir(bed.h).rename(QStringLiteral("Downloads"), QStringLiteral("Downloads.old")));
        QTRY_VERIFY_WITH_TIMEOUT(bed.quimo->said("InboxWatcher: inbox folder gone"), 20000);
        QVERIFY(QDir(bed.h).mkdir(QStringLiteral("Downloads")));
        bed.download(QStringLiteral("invoice.pdf"), kInvoice);

        const QString destination = bed.H(QStringLiteral("Documents/Invoices/invoice.pdf"));
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(destination), 30000);
        QCOMPARE(contentsOf(destination), kInvoice);
        QVERIFY(bed.quimo->said("the inbox folder was made again; its approval follows it"));
        QVERIFY(bed.quimo->stop());
    }

    // Wait mode with nobody answering: after the wait the banner goes and the
    // download stays where it landed, untouched, and nothing was asked of the
    // service.
    void unansweredWaitLeavesTheDownload()
    {
        MainRoadBed bed(QStringLiteral("wait"));
        QVERIFY(bed.startService(test::sourceFile("tests/e2e/scenarios/try-it.json")));
        QProcessEnvironment shortWait;
        shortWait.insert(QStringLiteral("QUIMO_ARRIVAL_WAIT_SECONDS"), QStringLiteral("2"));
        QVERIFY(bed.startQuimo(shortWait));

        bed.download(QStringLiteral("invoice.pdf"), kInvoice);
        const QString download = bed.H(QStringLiteral("Downloads/invoice.pdf"));
        const QDateTime modified = QFileInfo(download).lastModified();

        QTRY_VERIFY_WITH_TIMEOUT(bed.quimo->said("Banner: shows awaitingChoice"), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(bed.quimo->said("Banner: dismissed"), 15000);
        QCOMPARE(contentsOf(download), kInvoice);
        QCOMPARE(QFileInfo(download).lastModified(), modified);
        QVERIFY(!QFileInfo::exists(bed.H(QStringLiteral("Documents/Invoices/invoice.pdf"))));
        QCOMPARE(bed.requestCount(QStringLiteral("/v2/sort/stream")), 0);
        QVERIFY(bed.historyRows().isEmpty());
        QVERIFY(bed.quimo->stop());
    }

    // A thousand files land at once: every one is on the banner, in the
    // queue or known beyond it, as the program's own log accounts for them.
    void burstOfAThousandIsAllAccountedFor()
    {
        MainRoadBed bed(QStringLiteral("wait"));
        QProcessEnvironment longWait;
        longWait.insert(QStringLiteral("QUIMO_ARRIVAL_WAIT_SECONDS"), QStringLiteral("600"));
        QVERIFY(bed.startQuimo(longWait));
        for (int i = 0; i < 1000; ++i) {
            QFile file(bed.H(QStringLiteral("Downloads/scan-%1.pdf").arg(i, 4, 10, QLatin1Char('0'))));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("%PDF-1.4\n");
        }
        // The last count each line gave: the banner's group, the queue and
        // the files beyond it.
        const auto accounted = [&bed] {
            qint64 group = 0, queued = 0, beyond = 0;
            static const QRegularExpression groupLine(QStringLiteral("group of (\\d+) on the banner"));
            static const QRegularExpression queueLine(QStringLiteral("\\(pending: (\\d+)\\)"));
            static const QRegularExpression beyondLine(QStringLiteral("wait beyond it \\((\\d+) in all\\)"));
            for (const QByteArray &line : bed.quimo->output().split('\n')) {
                const QString text = QString::fromUtf8(line);
                if (const auto m = groupLine.match(text); m.hasMatch())
                    group = m.captured(1).toLongLong();
                if (const auto m = queueLine.match(text); m.hasMatch())
                    queued = m.captured(1).toLongLong();
                if (const auto m = beyondLine.match(text); m.hasMatch())
                    beyond = m.captured(1).toLongLong();
            }
            return group + queued + beyond;
        };
        QTRY_COMPARE_WITH_TIMEOUT(accounted(), qint64(1000), 30000);
        QVERIFY(!bed.quimo->said("QUEUE CAP HIT"));
        QVERIFY(bed.quimo->stop());
    }

    // Two downloads sorted in one run; the service stalls after the first
    // move and the program is killed outright. Started again, it finds every
    // file whole at its source or its destination, no move left open in the
    // journal and the history matching the disk, and it sorts nothing again.
    void killedBetweenMovesLosesNothing()
    {
        MainRoadBed bed(QStringLiteral("skip"));
        QVERIFY(bed.startService(test::sourceFile("tests/e2e/scenarios/stall-between-moves.json")));
        QVERIFY(bed.startQuimo());

        const QByteArray first = kInvoice + "first";
        const QByteArray second = kInvoice + "second";
        touch(bed.H(QStringLiteral("Downloads/receipt-1.pdf")), first);
        touch(bed.H(QStringLiteral("Downloads/receipt-2.pdf")), second);

        const QString firstDestination = bed.H(QStringLiteral("Documents/Invoices/receipt-1.pdf"));
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(firstDestination), 30000);
        // The round after the first move has been asked for and is not answered.
        QTRY_VERIFY_WITH_TIMEOUT(bed.requestCount(QStringLiteral("/v2/sort")) + bed.requestCount(QStringLiteral("/v2/sort/stream")) >= 2,
                                 15000);
        bed.quimo->killHard();

        QVERIFY(bed.startQuimo());
        // The recovery runs before the inbox is watched again.
        const QStringList places[] = {
            {bed.H(QStringLiteral("Downloads/receipt-1.pdf")), firstDestination},
            {bed.H(QStringLiteral("Downloads/receipt-2.pdf")), bed.H(QStringLiteral("Documents/Invoices/receipt-2.pdf"))},
        };
        const QByteArray contents[] = {first, second};
        for (int i = 0; i < 2; ++i) {
            const bool atSource = QFileInfo::exists(places[i].at(0));
            const bool atDestination = QFileInfo::exists(places[i].at(1));
            QVERIFY2(atSource != atDestination, qPrintable(places[i].join(QLatin1String(" / "))));
            QCOMPARE(contentsOf(atSource ? places[i].at(0) : places[i].at(1)), contents[i]);
        }
        QVERIFY(QFileInfo::exists(firstDestination));
        QVERIFY(QFileInfo::exists(bed.H(QStringLiteral("Downloads/receipt-2.pdf"))));

        // Every row is closed and stands for a file where the row says it is.
        const auto rows = bed.historyRows();
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.first().filename, QStringLiteral("receipt-1.pdf"));
        QVERIFY(!rows.first().pending);
        QCOMPARE(rows.first().destination + QStringLiteral("/receipt-1.pdf"), firstDestination);
        // Nothing half-moved is left in either folder.
        QCOMPARE(QDir(bed.H(QStringLiteral("Downloads"))).entryList(QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("receipt-2.pdf")});
        QCOMPARE(QDir(bed.H(QStringLiteral("Documents/Invoices"))).entryList(QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("receipt-1.pdf")});
        // The file left waiting is not sorted again by the restart.
        QTest::qWait(1500);
        QCOMPARE(bed.requestCount(QStringLiteral("/v2/sort")) + bed.requestCount(QStringLiteral("/v2/sort/stream")), 2);
        QVERIFY(bed.quimo->stop());
    }

    // Onboarding done and a guided first chat owed: the program opens it in
    // a thread of its own, greets by first name and asks its first question,
    // and the flag that owed it is gone; as the main content appears, also
    // when the window opens on another tab than the chat.
    void owedGuideStartsInItsOwnThread_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("opening on the chat") << QStringList();
        QTest::newRow("opening on the dashboard") << QStringList{QStringLiteral("--dashboard")};
    }
    void owedGuideStartsInItsOwnThread()
    {
        QFETCH(QStringList, arguments);
        MainRoadBed bed(QStringLiteral("wait"));
        UserDefaults::standard().setValue(QStringLiteral("userName"), QStringLiteral("Ada Lovelace"));
        UserDefaults::standard().setValue(QStringLiteral("firstChatGuide.pending.v1"), true);
        QVERIFY(bed.startService(test::sourceFile("tests/e2e/scenarios/try-it.json")));
        QVERIFY(bed.startQuimo({}, arguments));

        const QString threads = qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/Quimo/ChatThreads");
        const auto guideThread = [&threads]() -> json {
            for (const QFileInfo &file : QDir(threads).entryInfoList({QStringLiteral("*.json")}, QDir::Files)) {
                const json thread = json::parse(contentsOf(file.filePath()).toStdString(), nullptr, false);
                if (thread.is_object() && thread.value("title", "") == "Getting started")
                    return thread;
            }
            return json();
        };
        QTRY_VERIFY_WITH_TIMEOUT(guideThread().is_object() && guideThread()["messages"].size() == 3, 30000);
        const json messages = guideThread()["messages"];
        QCOMPARE(QString::fromStdString(messages[0]["content"].get<std::string>()), QStringLiteral("Thanks for setting up, Ada."));
        QCOMPARE(QString::fromStdString(messages[2]["content"].get<std::string>()),
                 QString::fromUtf8("How’s your current organization?"));
        QVERIFY(bed.quimo->stop());

        // What the program left in the settings: the guide's record, waiting
        // for the first answer, and no flag.
        const json defaults = json::parse(
            contentsOf(qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/Quimo/defaults.json")).toStdString(), nullptr, false);
        QVERIFY(defaults.is_object());
        QVERIFY(!defaults.contains("firstChatGuide.pending.v1"));
        QVERIFY(defaults.contains("firstChatGuide.v1"));
        const QByteArray stored = QByteArray::fromBase64(QByteArray::fromStdString(defaults["firstChatGuide.v1"].value("$data", "")));
        const json record = json::parse(stored.toStdString(), nullptr, false);
        QCOMPARE(record.value("step", ""), std::string("organization"));
        QCOMPARE(record["pending"], json::array());
        QCOMPARE(record.value("thread", ""), guideThread().value("id", ""));
    }
};

QTEST_GUILESS_MAIN(TestMainRoad)
#include "tst_mainroad.moc"
