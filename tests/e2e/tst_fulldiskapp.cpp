// The real program on a disk that has run out of room, and over a settings
// file that was damaged: the settings folder, the whole home, or the Vault
// alone on a small file system filled to its last byte. The settings on disk stay whole and the person is told they
// could not be saved; an arriving file is not moved without its safety copy,
// and the banner says so, naming the full disk, with Retry offered once there
// is room again; and the program stays up throughout.
//
// The small disks are tmpfs mounts in a mount namespace of the test's own,
// which needs the right to mount (root, as the tests run in CI); elsewhere
// the tests skip and say why.

#include "AccessibilityBus.h"
#include "ChatSteps.h"
#include "MainRoadBed.h"
#include "support/BuildTree.h"

#include "support/ScopedMounts.h"

#include <QDir>
#include <QTest>

#include <signal.h>

using namespace quimo;
using namespace quimo::test;

namespace {

const QByteArray kInvoice = QByteArray("%PDF-1.4\n% an invoice from ACME, number 2041, total 120 EUR\n").repeated(40);
// A download the room a busy program frees now and then does not hold.
const QByteArray kLargeInvoice = kInvoice.repeated(100);

// The home folders TempHome makes, made again on a disk mounted over the home.
void makeHomeFolders(const QString &home)
{
    for (const char *folder : {"/.local/share", "/.config", "/.cache", "/.local/state"})
        QDir().mkpath(home + QLatin1String(folder));
}

// A bed whose small disks come down once the program has stopped and before
// the home is removed.
struct DiskBed {
    ScopedMounts mounts;
    std::unique_ptr<MainRoadBed> bed;

    ~DiskBed()
    {
        if (bed && bed->quimo && !QTest::currentTestFailed())
            bed->quimo->stop();
        if (!QTest::currentTestFailed())
            mounts.unmountAll();
    }
};

// The entries of a folder, without the filler that keeps its disk full.
QStringList entriesOf(const QString &folder)
{
    QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    names.removeAll(QStringLiteral(".filler"));
    return names;
}

} // namespace

class TestFullDiskApp : public QObject
{
    Q_OBJECT

    bool m_mounts = false;

private slots:
    void initTestCase() { m_mounts = enterOwnMountNamespace(); }

    // ~/.config/Quimo on a full disk: a setting changed in Settings is not
    // saved, and Settings says so and why; the file keeps every setting it
    // had, so a kill -9 and a new start find the person onboarded as before.
    void fullSettingsFolderKeepsTheSettings()
    {
        if (!m_mounts)
            QSKIP("this process may not mount file systems: a small full disk needs root or CAP_SYS_ADMIN");
        if (qEnvironmentVariable("DISPLAY").isEmpty())
            QSKIP("the accessibility bridge needs a display (run under a virtual X server)");
        DiskBed disk;
        disk.bed = std::make_unique<MainRoadBed>(QStringLiteral("skip"), MainRoadBed::Home::folder, [&disk](const QString &home) {
            QVERIFY(disk.mounts.tmpfs(home + QStringLiteral("/.config/Quimo"), "quimo-settings", "64k,mode=0700"));
        });
        MainRoadBed &bed = *disk.bed;
        const QString settingsFolder = bed.H(QStringLiteral(".config/Quimo"));
        const QString settingsFile = settingsFolder + QStringLiteral("/defaults.json");
        const QByteArray before = contentsOf(settingsFile);
        QVERIFY(before.contains("\"onboardingComplete\": true"));
        QVERIFY(ScopedMounts::fillUp(settingsFolder));

        QVERIFY(bed.startQuimoAccessible());
        QUIMO_ACCESSIBLE_APP(tree, app);
        QVERIFY2(tree.pressWhenReady(*app, QStringLiteral("push button"), QStringLiteral("Settings")), "no Settings in the sidebar");
        const auto name = waitFor([&] { return tree.find(*app, QStringLiteral("text"), QStringLiteral("Your first name"), false, true); });
        QVERIFY2(name, "no first name field in Settings");
        QVERIFY(tree.focus(*name));
        QVERIFY(tree.type(QStringLiteral("Ann")));
        QVERIFY2(tree.waitToFind(*app, QString(), QStringLiteral("Quimo couldn\u2019t save your settings: the disk is full (")),
                 bed.quimo->output().constData());
        QCOMPARE(contentsOf(settingsFile), before);
        QCOMPARE(entriesOf(settingsFolder), QStringList{QStringLiteral("defaults.json")});
        QVERIFY(bed.quimo->running());

        // Killed on the spot and started again on the same full disk: the
        // settings read as they were, onboarding done.
        bed.quimo->killHard();
        QVERIFY(bed.startQuimo());
        QTRY_VERIFY_WITH_TIMEOUT(bed.quimo->said("MainWindow: shows main"), 20000);
        QVERIFY(!bed.quimo->said("settings file did not parse"));
        QCOMPARE(contentsOf(settingsFile), before);
        QVERIFY(bed.quimo->running());
    }

    // A settings file damaged while Quimo was away (half of it lost): it is
    // set aside as before and the person starts again at the first screen,
    // which now says what happened and where the file went; the store is
    // left as it was, its History row still there.
    void damagedSettingsAreSetAsideAndSaidSo()
    {
        if (qEnvironmentVariable("DISPLAY").isEmpty())
            QSKIP("the accessibility bridge needs a display (run under a virtual X server)");
        MainRoadBed bed(QStringLiteral("skip"));
        QVERIFY(bed.startService(test::sourceFile("tests/e2e/scenarios/try-it.json")));
        QVERIFY(bed.startQuimo());
        bed.download(QStringLiteral("invoice.pdf"), kInvoice);
        QTRY_COMPARE_WITH_TIMEOUT(bed.historyRows().size(), 1, 30000);
        QVERIFY(bed.quimo->stop());

        const QString settingsFile = bed.H(QStringLiteral(".config/Quimo/defaults.json"));
        const QByteArray whole = contentsOf(settingsFile);
        {
            QFile file(settingsFile);
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(whole.left(whole.size() / 2));
        }
        QProcessEnvironment accessible;
        accessible.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
        bed.quimo = std::make_unique<Program>(QStringLiteral("quimo"));
        QProcessEnvironment env = bed.environment();
        env.insert(accessible);
        bed.quimo->start(test::builtFile("quimo"), {}, env);
        QVERIFY(bed.quimo->waitForStarted());
        QUIMO_ACCESSIBLE_APP(tree, app);
        const auto told = tree.waitToFind(*app, QString(), QStringLiteral("Quimo\u2019s settings file was damaged and has been set aside as "));
        QVERIFY2(told, bed.quimo->output().constData());
        const QStringList aside = QDir(bed.H(QStringLiteral(".config/Quimo"))).entryList({QStringLiteral("defaults.json.corrupt-*")});
        QCOMPARE(aside.size(), 1);
        QCOMPARE(contentsOf(bed.H(QStringLiteral(".config/Quimo/")) + aside.first()), whole.left(whole.size() / 2));
        QCOMPARE(tree.name(*told), QStringLiteral("Quimo\u2019s settings file was damaged and has been set aside as \u2068~/.config/Quimo/")
                                       + aside.first() + QStringLiteral("\u2069; your History, projects and Stash are kept."));
        // On the first screen of the first run, whose notice it is.
        QVERIFY(bed.quimo->said("MainWindow: shows onboarding"));
        QVERIFY(tree.find(*app, QStringLiteral("push button"), QStringLiteral("Let\u2019s get started")));
        QCOMPARE(bed.historyRows().size(), 1);
        QVERIFY(bed.quimo->running());
    }

    // The disk of the Vault full, the whole home's or the Vault's own: an
    // arriving file is not sorted (no request, no move, no record, no half
    // copy), the banner names the full disk with the room left on it and
    // offers no Retry; once there is room, Retry comes, and sorts it. Two
    // files arriving together are one sort, stopped alike before either
    // moves, the banner naming the first without its copy.
    void fullDiskStopsTheSortUntilThereIsRoom_data()
    {
        QTest::addColumn<bool>("wholeHome");
        QTest::addColumn<bool>("together");
        QTest::newRow("home") << true << false;
        QTest::newRow("vault") << false << false;
        QTest::newRow("vault, two files arriving together") << false << true;
    }
    void fullDiskStopsTheSortUntilThereIsRoom()
    {
        QFETCH(bool, wholeHome);
        QFETCH(bool, together);
        if (!m_mounts)
            QSKIP("this process may not mount file systems: a small full disk needs root or CAP_SYS_ADMIN");
        if (qEnvironmentVariable("DISPLAY").isEmpty())
            QSKIP("the accessibility bridge needs a display (run under a virtual X server)");
        DiskBed disk;
        disk.bed = std::make_unique<MainRoadBed>(QStringLiteral("skip"), MainRoadBed::Home::folder, [&disk, wholeHome](const QString &home) {
            if (wholeHome) {
                QVERIFY(disk.mounts.tmpfs(home, "quimo-home", "24m,mode=0700"));
                makeHomeFolders(home);
            } else {
                QVERIFY(disk.mounts.tmpfs(home + QStringLiteral("/.local/share/Quimo/Vault"), "quimo-vault", "1m,mode=0700"));
            }
        });
        MainRoadBed &bed = *disk.bed;
        QVERIFY(bed.startService(test::sourceFile("tests/e2e/scenarios/try-it.json")));
        // A first start with room makes the store; the disk is full at the next.
        QVERIFY(bed.startQuimo());
        QVERIFY(bed.quimo->stop());
        const QString incoming = bed.H(QStringLiteral("incoming.pdf"));
        const QString alsoIncoming = bed.H(QStringLiteral("incoming-receipt.pdf"));
        for (const QString &path : together ? QStringList{incoming, alsoIncoming} : QStringList{incoming}) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QCOMPARE(file.write(kLargeInvoice), qint64(kLargeInvoice.size()));
        }
        const QString vault = bed.H(QStringLiteral(".local/share/Quimo/Vault"));
        QDir().mkpath(vault);
        const QString full = wholeHome ? bed.h : vault;
        QVERIFY(ScopedMounts::fillUp(full));

        QVERIFY(bed.startQuimoAccessible());
        if (wholeHome)
            QVERIFY2(bed.quimo->said("the shader caches are off for this run"), bed.quimo->output().constData());
        QUIMO_ACCESSIBLE_APP(tree, app);
        // Whatever its start let go of taken up again; then the download,
        // renamed in from the same disk as a finished one is: it needs no room.
        QVERIFY(ScopedMounts::fillUp(full));
        const QString arrived = bed.H(QStringLiteral("Downloads/invoice.pdf"));
        const QString alsoArrived = bed.H(QStringLiteral("Downloads/receipt.pdf"));
        if (together) {
            // Both in before the program looks again: held still meanwhile,
            // it finds them in one look, as files that came together.
            QCOMPARE(::kill(pid_t(bed.quimo->pid()), SIGSTOP), 0);
            const bool renamed = QFile::rename(incoming, arrived) && QFile::rename(alsoIncoming, alsoArrived);
            QCOMPARE(::kill(pid_t(bed.quimo->pid()), SIGCONT), 0);
            QVERIFY(renamed);
        } else {
            QVERIFY(QFile::rename(incoming, arrived));
        }

        const QString banner = QStringLiteral("Quimo couldn\u2019t keep a safety copy of \u201Cinvoice.pdf\u201D: the disk is full (");
        const auto told = tree.waitToFind(*app, QString(), banner);
        QVERIFY2(told, bed.quimo->output().constData());
        QVERIFY2(tree.name(*told).endsWith(QStringLiteral(" free). Nothing was moved.")), qPrintable(tree.name(*told)));
        QTRY_VERIFY_WITH_TIMEOUT(bed.quimo->said("pre-flight backup FAILED"), 10000);
        QVERIFY(!tree.find(*app, QStringLiteral("push button"), QStringLiteral("Retry")));
        QCOMPARE(bed.quimo->said("batch sort not started: a member has no safety copy"), together);
        QCOMPARE(contentsOf(arrived), kLargeInvoice);
        if (together)
            QCOMPARE(contentsOf(alsoArrived), kLargeInvoice);
        QVERIFY(bed.historyRows().isEmpty());
        QVERIFY(entriesOf(vault).isEmpty());
        for (const ServiceRequest &request : bed.requests())
            QVERIFY2(!request.path.startsWith(QLatin1String("/v2/sort")), "a sort was asked for");
        QVERIFY(bed.quimo->running());

        // Room again: Retry comes, and the file is sorted with its copy.
        QVERIFY(QFile::remove(full + QStringLiteral("/.filler")));
        QVERIFY2(tree.pressWhenReady(*app, QStringLiteral("push button"), QStringLiteral("Retry")), bed.quimo->output().constData());
        const QString destination = bed.H(QStringLiteral("Documents/Invoices/invoice.pdf"));
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(destination), 30000);
        QCOMPARE(contentsOf(destination), kLargeInvoice);
        QTRY_COMPARE_WITH_TIMEOUT(bed.historyRows().size(), 1, 10000);
        QCOMPARE(contentsOf(bed.vaultFile(bed.historyRows().first().vaultFilename)), kLargeInvoice);
        QVERIFY(bed.quimo->running());
    }

    // The store's disk full while the chat moves files: the chat's move is
    // not made without its History record, no later move of the turn is
    // tried, and the service is told of each why. The Vault has room on a
    // disk of its own, so that the record is what fails.
    void aChatMoveWithoutItsRecordMovesNothing()
    {
        if (!m_mounts)
            QSKIP("this process may not mount file systems: a small full disk needs root or CAP_SYS_ADMIN");
        if (qEnvironmentVariable("DISPLAY").isEmpty())
            QSKIP("the pointer and the accessibility bridge need a display (run under a virtual X server)");
        DiskBed disk;
        disk.bed = std::make_unique<MainRoadBed>(QStringLiteral("skip"), MainRoadBed::Home::folder, [&disk](const QString &home) {
            QVERIFY(disk.mounts.tmpfs(home + QStringLiteral("/.local/share/Quimo"), "quimo-data", "8m,mode=0700"));
            QVERIFY(disk.mounts.tmpfs(home + QStringLiteral("/.local/share/Quimo/Vault"), "quimo-vault", "2m,mode=0700"));
        });
        MainRoadBed &bed = *disk.bed;
        // Nothing sorts the downloads on their own meanwhile.
        UserDefaults::standard().setValue(QStringLiteral("watchingPaused"), true);
        const QString bill = bed.H(QStringLiteral("Downloads/bill.pdf"));
        const QString note = bed.H(QStringLiteral("Downloads/note.pdf"));
        for (const QString &path : {bill, note}) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QCOMPARE(file.write(kInvoice), qint64(kInvoice.size()));
        }
        const auto moveCall = [](const std::string &id, const std::string &name) {
            return call(id, "move_file", {{"source", "~/Downloads/" + name}, {"destination", "~/Documents/Invoices/" + name},
                                          {"status", "Filing " + name}});
        };
        const json scenario = {
            {"credential", MainRoadBed::kCredential},
            {"endpoints",
             {{"/v2/chat/stream",
               json::array({streamedRound(json::array({moveCall("c1", "bill.pdf"), moveCall("c2", "note.pdf")})),
                            streamedRound(json::array({call("c3", "respond", {{"voice", "Filed both under Invoices."}})}))})},
              {"/v2/thread/title", json::array({json{{"json", {{"title", "Bills"}}}}})}}}};
        QVERIFY(QDir().mkpath(bed.H(QStringLiteral("Documents/Invoices"))));
        QVERIFY(bed.startService(bed.writeScenario(scenario)));
        QVERIFY(bed.startQuimoAccessible());
        QUIMO_ACCESSIBLE_APP(tree, app);
        // Full once the program is up, with the store open.
        QVERIFY(ScopedMounts::fillUp(bed.H(QStringLiteral(".local/share/Quimo"))));
        askInChat(tree, *app, QStringLiteral("File the bill and the note under Invoices"));
        if (QTest::currentTestFailed())
            return;
        QTRY_VERIFY_WITH_TIMEOUT(bed.quimo->said("chat complete"), 30000);
        // One move tried, and refused for want of its record; the second not tried.
        QCOMPARE(bed.quimo->output().count("Move not made: its record could not be written"), 1);
        QVERIFY(bed.quimo->said("a move's record could not be written"));
        QCOMPARE(contentsOf(bill), kInvoice);
        QCOMPARE(contentsOf(note), kInvoice);
        QVERIFY(!QFileInfo::exists(bed.H(QStringLiteral("Documents/Invoices/bill.pdf"))));
        QVERIFY(!QFileInfo::exists(bed.H(QStringLiteral("Documents/Invoices/note.pdf"))));
        QVERIFY(bed.historyRows().isEmpty());
        // What the service was told of each move, in the round after them.
        const QHash<QString, QString> answers = chatToolOutputs(bed.requests());
        QCOMPARE(errorOf(answers.value(QStringLiteral("c1"))),
                 QStringLiteral("Move not made: Quimo couldn't write its History record (the disk is full), so the file stays where it "
                                "was. No other file can be moved in this request; tell the user why."));
        QCOMPARE(errorOf(answers.value(QStringLiteral("c2"))),
                 QStringLiteral("Move not made: an earlier move's History record couldn't be written (the disk is full), so no file is "
                                "moved for the rest of this request. Tell the user why; don't try other moves."));
        QVERIFY(bed.quimo->running());
    }
};

QTEST_GUILESS_MAIN(TestFullDiskApp)
#include "tst_fulldiskapp.moc"
