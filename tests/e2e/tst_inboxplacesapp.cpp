// Inboxes as Linux people have them, through the real program over an
// onboarded temporary home and the stand-in service: Downloads a link to a
// folder elsewhere on the same disk, a link to a folder on another file
// system, a file system mounted on the inbox itself, and an inbox past the
// system's limit on watched folders. Each row's download is sorted, or the
// program says why it cannot: on the banner, for a folder on another disk
// than the folders files go to; on the Dashboard, for an inbox it cannot
// watch. The mounts and the lowered limit live in namespaces of this test's
// own (a mount namespace, and a user namespace for the program itself).

#include "MainRoadBed.h"
#include "support/BuildTree.h"

#include "support/ScopedMounts.h"

#include "files/ApprovedPath.h"
#include "files/BookmarkManager.h"
#include "store/SettingsManager.h"

#include <QDir>
#include <QTest>

#include <algorithm>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <pwd.h>
#include <unistd.h>

using namespace quimo;
using namespace quimo::test;

namespace {

const QByteArray kInvoice = QByteArray("%PDF-1.4\n% an invoice from ACME, number 2041, total 120 EUR\n").repeated(40);

// One plain (non-streamed) round of calls.
json plainRound(const json &calls)
{
    json toolCalls = json::array();
    for (const json &c : calls)
        toolCalls.push_back(
            {{"id", c["id"]}, {"type", "function"}, {"function", {{"name", c["name"]}, {"arguments", c["arguments"].dump()}}}});
    return json{{"json", {{"choices", json::array({{{"message", {{"role", "assistant"}, {"tool_calls", toolCalls}}}}})}}}};
}

// The service files the download from where Quimo said it is.
json filingScenario(const QString &source, const QString &destination)
{
    const json move = json::array(
        {call("m1", "move_file", {{"source", source.toStdString()}, {"destination", destination.toStdString()}})});
    const json done = json::array({call("r1", "respond", {{"voice", "Filed it under Invoices."}})});
    return {{"credential", MainRoadBed::kCredential},
            {"endpoints",
             {{"/v2/sort", json::array({plainRound(move), plainRound(done)})},
              {"/v2/sort/stream", json::array({streamedRound(move), streamedRound(done)})}}}};
}

// Whether the service was told of a move refused for the disk rule (moves
// never leave the file's disk).
bool toldOfTheDisk(MainRoadBed &bed)
{
    const QList<ServiceRequest> sent = bed.requests();
    return std::any_of(sent.cbegin(), sent.cend(), [](const ServiceRequest &r) { return r.body.contains("on another volume"); });
}

// The file that arrived at `arrived` is at `filed` (absolute), whole, when
// `sorted`; else the move was refused for the disk rule: the banner says so
// (its words are the engine's, proven apart), and the file stays put.
void filedOrRefused(MainRoadBed &bed, const QString &arrived, const QString &filed, bool sorted)
{
    if (sorted) {
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(filed), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(bed.quimo->said("Banner: shows done"), 10000);
        QVERIFY(!QFileInfo::exists(arrived));
        QFile moved(filed);
        QVERIFY(moved.open(QIODevice::ReadOnly));
        QCOMPARE(moved.readAll(), kInvoice);
        return;
    }
    QTRY_VERIFY_WITH_TIMEOUT(bed.quimo->said("Banner: shows error"), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(toldOfTheDisk(bed), 10000);
    QVERIFY(QFileInfo::exists(arrived));
    QVERIFY(!QFileInfo::exists(filed));
}

// Whether unshare(1) can make a user namespace here whose own limit on
// inotify watches the program then lives under.
bool canLowerTheWatchLimit()
{
    QProcess probe;
    probe.start(QStringLiteral("unshare"), {QStringLiteral("-Ur"), QStringLiteral("sh"), QStringLiteral("-c"),
                                            QStringLiteral("echo 0 > /proc/sys/user/max_inotify_watches")});
    return probe.waitForFinished(10000) && probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0;
}

} // namespace

class TestInboxPlacesApp : public QObject
{
    Q_OBJECT
    bool m_mounting = false;

private slots:
    void initTestCase() { m_mounting = enterOwnMountNamespace(); }

    void inboxesAsPeopleHaveThem_data()
    {
        QTest::addColumn<QString>("place");
        QTest::addColumn<QString>("destination"); // where the service files it
        QTest::addColumn<bool>("sorted");
        QTest::addColumn<bool>("byLink"); // the service names the file ~/Downloads/invoice.pdf, not where it lies
        QTest::newRow("Downloads a link to a folder of the home's disk, filed in ~/Documents")
            << "link" << "~/Documents/Invoices/invoice.pdf" << true << false;
        QTest::newRow("Downloads a link to a drive, filed on that drive")
            << "link to a drive" << "/mnt/Archive/invoice.pdf" << true << false;
        QTest::newRow("Downloads a link to a drive, filed in ~/Documents")
            << "link to a drive" << "~/Documents/Invoices/invoice.pdf" << false << false;
        QTest::newRow("Downloads a link to a folder of the home's disk, named by the link, filed in ~/Documents")
            << "link" << "~/Documents/Invoices/invoice.pdf" << true << true;
        QTest::newRow("Downloads a link to a drive, named by the link, filed on that drive")
            << "link to a drive" << "/mnt/Archive/invoice.pdf" << true << true;
        QTest::newRow("Downloads a link to a drive, named by the link, filed in ~/Documents")
            << "link to a drive" << "~/Documents/Invoices/invoice.pdf" << false << true;
        QTest::newRow("a drive mounted on Downloads, filed in ~/Documents")
            << "drive" << "~/Documents/Invoices/invoice.pdf" << false << false;
        QTest::newRow("a drive mounted on Downloads while Quimo runs, filed in ~/Documents")
            << "drive later" << "~/Documents/Invoices/invoice.pdf" << false << false;
    }
    void inboxesAsPeopleHaveThem()
    {
        QFETCH(QString, place);
        QFETCH(QString, destination);
        QFETCH(bool, sorted);
        QFETCH(bool, byLink);
        if (!m_mounting)
            QSKIP("this test may not mount a file system here (it needs root, as in CI)");
        MainRoadBed bed(QStringLiteral("skip"));
        ScopedMounts mounts; // younger than the folders it mounts on
        const QString downloads = bed.H(QStringLiteral("Downloads"));
        QString landing = downloads;
        if (place == QLatin1String("drive")) {
            QVERIFY(mounts.tmpfs(downloads));
        } else if (place != QLatin1String("drive later")) {
            // A folder elsewhere in the home, or a drive under /mnt (this
            // test's own /mnt: the mount is in its namespace alone) with the
            // downloads and an approved folder.
            if (place == QLatin1String("link")) {
                QVERIFY(QDir().mkpath(bed.H(QStringLiteral("Data/Downloads"))));
                landing = QFileInfo(bed.H(QStringLiteral("Data/Downloads"))).canonicalFilePath();
            } else {
                QVERIFY(mounts.tmpfs(QStringLiteral("/mnt")));
                landing = QStringLiteral("/mnt/Downloads");
                QVERIFY(QDir().mkpath(landing));
                QVERIFY(QDir().mkpath(QStringLiteral("/mnt/Archive")));
                // As the first run's picks record folders.
                ApprovedPath::recordGrant(QStringLiteral("/mnt/Archive"), UserDefaults::standard());
                BookmarkManager::saveBookmark(QStringLiteral("/mnt/Archive"));
                SettingsManager(UserDefaults::standard())
                    .setApprovedFolders({QStringLiteral("~/Documents"), QStringLiteral("/mnt/Archive")});
            }
            QVERIFY(QDir(downloads).removeRecursively());
            QVERIFY(QFile::link(landing, downloads));
            ApprovedPath::recordGrant(QStringLiteral("~/Downloads"), UserDefaults::standard());
        }
        const QString named = (byLink ? QStringLiteral("~/Downloads") : landing) + QStringLiteral("/invoice.pdf");
        QVERIFY(bed.startService(bed.writeScenario(filingScenario(named, destination))));
        QVERIFY(bed.startQuimo());
        QVERIFY2(!bed.quimo->said("not watching an inbox"), bed.quimo->output().constData());
        if (place == QLatin1String("drive later")) {
            // The download lands on the drive, not in the folder under it.
            QTRY_VERIFY_WITH_TIMEOUT(bed.quimo->said("InboxWatcher: monitoring"), 10000);
            QVERIFY(mounts.tmpfs(downloads));
            QTRY_VERIFY_WITH_TIMEOUT(bed.quimo->said("InboxWatcher: inbox folder back"), 10000);
        }

        bed.download(QStringLiteral("invoice.pdf"), kInvoice);
        filedOrRefused(bed, landing + QStringLiteral("/invoice.pdf"),
                       QString(destination).replace(QStringLiteral("~"), QDir::homePath()), sorted);
    }

    // A second inbox on a USB stick, mounted where the desktop mounts one
    // (/media/<user>/<label>; /media itself is this test's own): a file
    // copied onto it is announced and filed into a folder on the stick, or
    // refused for the disk into ~/Documents. The stick can be unmounted as
    // `umount` and Eject do it while Quimo watches it (Quimo keeps nothing of
    // it open), or pulled out (a lazy unmount); either way the Dashboard says
    // why it is not watched: its folder is missing, or, when its mount point
    // is left, the folder there is not the stick's. Quimo stays up.
    void secondInboxOnAStick_data()
    {
        QTest::addColumn<QString>("what");
        QTest::addColumn<QString>("destination"); // where the service files it ("STICK" for the stick)
        QTest::addColumn<QString>("why");         // after the stick is taken away: the Dashboard's reason
        const QString missing = QStringLiteral("the folder is missing");
        const QString notTheStick = QStringLiteral("its drive is not connected, and the folder at its place is not the drive");
        QTest::newRow("filed on the stick") << "file" << "STICK/Scans/scan.pdf" << QString();
        QTest::newRow("filed in ~/Documents") << "file" << "~/Documents/Invoices/scan.pdf" << QString();
        QTest::newRow("the stick pulled out") << "pull" << QString() << missing;
        QTest::newRow("the stick pulled out, its mount point left") << "pull, point left" << QString() << notTheStick;
        QTest::newRow("the stick ejected") << "eject" << QString() << missing;
        QTest::newRow("the stick ejected, its mount point left") << "eject, point left" << QString() << notTheStick;
    }
    void secondInboxOnAStick()
    {
        QFETCH(QString, what);
        QFETCH(QString, destination);
        QFETCH(QString, why);
        if (!m_mounting)
            QSKIP("this test may not mount a file system here (it needs root, as in CI)");
        MainRoadBed bed(QStringLiteral("skip"));
        ScopedMounts mounts;
        const passwd *user = ::getpwuid(::getuid());
        QVERIFY(user && user->pw_name);
        const QString stick = QStringLiteral("/media/%1/STICK").arg(QString::fromLocal8Bit(user->pw_name));
        QVERIFY(mounts.tmpfs(QStringLiteral("/media")));
        QVERIFY(mounts.tmpfs(stick, "quimo-stick", "4m"));
        QVERIFY(QDir().mkpath(stick + QStringLiteral("/Scans")));
        // As the first run's inbox step records a folder it approves.
        ApprovedPath::recordGrant(stick, UserDefaults::standard());
        BookmarkManager::saveBookmark(stick);
        SettingsManager(UserDefaults::standard()).setInboxPaths({QStringLiteral("~/Downloads"), stick});
        const QString filed = QString(destination).replace(QStringLiteral("STICK"), stick);
        QVERIFY(bed.startService(
            bed.writeScenario(filingScenario(stick + QStringLiteral("/scan.pdf"), filed.isEmpty() ? stick : filed))));
        QVERIFY(bed.startQuimo({}, what != QLatin1String("file") ? QStringList{QStringLiteral("--dashboard")} : QStringList{}));
        // Both inboxes watched before anything arrives.
        QTRY_VERIFY_WITH_TIMEOUT(bed.quimo->output().count("InboxWatcher: monitoring") >= 2, 10000);
        QVERIFY2(!bed.quimo->said("not watching an inbox"), bed.quimo->output().constData());

        if (what != QLatin1String("file")) {
            // Unmounted, and its mount point removed as the desktop does it,
            // or left.
            const bool ejected = what.startsWith(QLatin1String("eject"));
            QVERIFY2(mounts.unmount(stick, !ejected), qPrintable(QString::fromLocal8Bit(std::strerror(errno))));
            if (!what.endsWith(QLatin1String("point left")))
                QVERIFY(QDir().rmdir(stick));
            const QByteArray shown = QStringLiteral("InboxCard: shows %1 — not watched: %2").arg(stick, why).toUtf8();
            QTRY_VERIFY2_WITH_TIMEOUT(bed.quimo->said(shown), bed.quimo->output().constData(), 30000);
            // The folder at its place is never watched as the stick.
            QVERIFY2(!bed.quimo->said("InboxWatcher: inbox folder back"), bed.quimo->output().constData());
            QVERIFY(bed.quimo->running());
            return;
        }

        // Copied in as a file manager does: under a hidden name, then renamed.
        QFile copy(stick + QStringLiteral("/.scan.pdf.part"));
        QVERIFY(copy.open(QIODevice::WriteOnly));
        QCOMPARE(copy.write(kInvoice), kInvoice.size());
        copy.close();
        QVERIFY(QFile::rename(copy.fileName(), stick + QStringLiteral("/scan.pdf")));
        QTRY_VERIFY_WITH_TIMEOUT(bed.quimo->said("NotificationEngine: APPEARED"), 30000);
        filedOrRefused(bed, stick + QStringLiteral("/scan.pdf"), QString(filed).replace(QStringLiteral("~"), QDir::homePath()),
                       filed.startsWith(stick));
    }

    // Browsers' own ways of saving, through the real program: Firefox makes
    // the empty file of the final name and the partial beside it, writes the
    // partial for seconds and renames it onto the empty file; Chromium
    // writes "Unconfirmed N.crdownload", renames it to the final name with
    // ".crdownload", then to the final name. One arrival, filed whole.
    void browserDownloadIsFiledOnceWhole_data()
    {
        QTest::addColumn<QString>("browser");
        QTest::newRow("firefox") << "firefox";
        QTest::newRow("chromium") << "chromium";
    }
    void browserDownloadIsFiledOnceWhole()
    {
        QFETCH(QString, browser);
        MainRoadBed bed(QStringLiteral("skip"));
        QVERIFY(bed.startService(bed.writeScenario(
            filingScenario(QStringLiteral("~/Downloads/invoice.pdf"), QStringLiteral("~/Documents/Invoices/invoice.pdf")))));
        QVERIFY(bed.startQuimo());
        const QString final = bed.H(QStringLiteral("Downloads/invoice.pdf"));
        const QStringList partials = browser == QLatin1String("firefox")
            ? QStringList{final + QStringLiteral(".part")}
            : QStringList{bed.H(QStringLiteral("Downloads/Unconfirmed 401133.crdownload")), final + QStringLiteral(".crdownload")};
        if (browser == QLatin1String("firefox")) {
            QFile placeholder(final);
            QVERIFY(placeholder.open(QIODevice::WriteOnly));
        }
        // Written in pieces, as a download arrives. Each new name the
        // browser makes waits until the program has looked at the folder
        // since; and Firefox's download goes on only once the program has
        // held its placeholder where a file would begin to settle.
        const auto looks = [&bed] { return bed.quimo->output().count("InboxWatcher: detected"); };
        constexpr int kPieces = 8;
        const qsizetype step = (kInvoice.size() + kPieces - 1) / kPieces;
        for (int piece = 0; piece < kPieces; ++piece) {
            const QString &partial = partials.at(piece * partials.size() / kPieces);
            const qsizetype looked = looks();
            const bool newName = piece == 0 || partial != partials.at((piece - 1) * partials.size() / kPieces);
            if (piece > 0 && newName)
                QVERIFY(QFile::rename(partials.at((piece - 1) * partials.size() / kPieces), partial));
            QFile file(partial);
            QVERIFY(file.open(QIODevice::Append));
            file.write(kInvoice.mid(piece * step, step));
            file.close();
            if (newName)
                QTRY_VERIFY_WITH_TIMEOUT(looks() > looked, 10000);
            if (piece == 0 && browser == QLatin1String("firefox"))
                QTRY_VERIFY_WITH_TIMEOUT(bed.quimo->said("InboxWatcher: placeholder held — its download is under way"), 10000);
        }
        QVERIFY(::rename(QFile::encodeName(partials.last()).constData(), QFile::encodeName(final).constData()) == 0);

        const QString filed = bed.H(QStringLiteral("Documents/Invoices/invoice.pdf"));
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(filed), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(bed.quimo->said("Banner: shows done"), 10000);
        QFile moved(filed);
        QVERIFY(moved.open(QIODevice::ReadOnly));
        QCOMPARE(moved.readAll(), kInvoice);
        QTRY_VERIFY_WITH_TIMEOUT(!bed.historyRows().isEmpty(), 10000);
        QCOMPARE(bed.historyRows().size(), 1);
        QCOMPARE(QDir(bed.H(QStringLiteral("Documents/Invoices"))).entryList(QDir::Files), QStringList{QStringLiteral("invoice.pdf")});
        QCOMPARE(QDir(bed.H(QStringLiteral("Downloads"))).entryList(QDir::Files | QDir::Hidden), QStringList{});
    }

    // A hand-edited settings file naming a system folder as an inbox: the
    // start-up drops it, and the Dashboard says it is not watched, and why,
    // as for any inbox that cannot be watched; the other inbox is watched.
    void droppedInboxSaysWhy()
    {
        MainRoadBed bed(QStringLiteral("skip"));
        UserDefaults::standard().setValue(QStringLiteral("inboxPath"), jsonStrings({QStringLiteral("~/Downloads"), QStringLiteral("/etc")}));
        QVERIFY(bed.startQuimo({}, {QStringLiteral("--dashboard")}));
        QTRY_VERIFY2_WITH_TIMEOUT(bed.quimo->said("InboxCard: shows /etc — not watched: it is not a personal folder"),
                                  bed.quimo->output().constData(), 30000);
        QVERIFY(bed.quimo->said("dropped inbox \"/etc\": not a personal folder"));
        QCOMPARE(bed.quimo->output().count("InboxWatcher: monitoring"), 1);
        QVERIFY(bed.quimo->running());
    }

    // Past the system's limit on watched folders (a user namespace of the
    // program's own, allowed none): the inbox is not watched, and the
    // Dashboard says which and why in place of "Watching".
    void inboxPastTheWatchLimitSaysWhy()
    {
        if (!canLowerTheWatchLimit())
            QSKIP("unshare cannot make a user namespace here, so the limit on inotify watches cannot be lowered for the "
                  "program alone");
        MainRoadBed bed(QStringLiteral("skip"));
        bed.quimo = std::make_unique<Program>(QStringLiteral("quimo"));
        bed.quimo->start(QStringLiteral("unshare"),
                         {QStringLiteral("-Ur"), QStringLiteral("sh"), QStringLiteral("-c"),
                          QStringLiteral("echo 0 > /proc/sys/user/max_inotify_watches && exec \"$0\" --dashboard"),
                          test::builtFile("quimo")},
                         bed.environment());
        QVERIFY(bed.quimo->waitForStarted());
        QTRY_VERIFY2_WITH_TIMEOUT(bed.quimo->said("InboxCard: shows ~/Downloads — not watched: this computer's limit on "
                                                  "watched folders is reached (fs.inotify.max_user_watches)"),
                                  bed.quimo->output().constData(), 30000);
        QVERIFY(bed.quimo->said("InboxWatcher: FAILED to open inbox"));
        QVERIFY(bed.quimo->running());
    }
};

QTEST_MAIN(TestInboxPlacesApp)
#include "tst_inboxplacesapp.moc"
