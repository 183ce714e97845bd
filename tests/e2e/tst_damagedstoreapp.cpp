// The real program over a store damaged in the ways disks, copies and
// crashes damage one: pages zeroed inside a table (found at the start or
// while it runs), a truncated file, an empty file with no log beside it, it
// or its folder on a disk that takes no writes, one
// rule row or one history row that cannot be decoded, and the log deleted
// after a clean quit or after a kill. Each either ends in the recovery window
// with nothing moved and the store as it was, or is read without its bad row;
// a file that moved keeps its record.

#include "AccessibilityBus.h"
#include "MainRoadBed.h"
#include "XPointer.h"
#include "support/BuildTree.h"
#include "support/ScopedMounts.h"

#include "model/ContainerFactory.h"
#include "model/FileRule.h"
#include "model/HistoryEntry.h"
#include "model/ModelContainer.h"
#include "model/ModelContext.h"
#include "model/Project.h"

#include <QCryptographicHash>
#include <QDir>
#include <QTest>

#include <sqlite3.h>

using namespace quimo;
using namespace quimo::test;

namespace {

const QByteArray kInvoice = QByteArray("%PDF-1.4\n% an invoice from ACME, number 2041, total 120 EUR\n").repeated(40);

QString storeFile()
{
    return ContainerFactory::storePath();
}

QByteArray digest(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

bool execRaw(const QString &sql)
{
    sqlite3 *db = nullptr;
    bool ok = sqlite3_open(QFile::encodeName(storeFile()).constData(), &db) == SQLITE_OK
        && sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

// The store as weeks of use leave it: the project of ~/Documents with a
// keyword rule for its invoices and one for its papers, and 2,000 history
// rows (or `rows`), the newest "report.pdf" filed into ~/Documents/Invoices.
// Closed when this returns, so its log is folded into the file.
bool writeUsedStore(const QString &home, int rows = 2000)
{
    auto container = ContainerFactory::makeContainer();
    if (!container)
        return false;
    ModelContext &context = container->mainContext();
    const Instant now = Instant::now();
    Project project(QUuid::createUuid(), QStringLiteral("Papers"), QStringLiteral("#34D399"), home + QStringLiteral("/Documents"),
                    QString(), true, false, now, now);
    context.insert(project);
    for (const QString &folder : {QStringLiteral("Invoices"), QStringLiteral("Papers")}) {
        FileRule::Init rule;
        rule.id = QUuid::createUuid();
        rule.type = RuleType::keyword;
        rule.keyword = folder == QLatin1String("Invoices") ? QStringLiteral("invoice") : QStringLiteral("paper");
        rule.targetFolder = folder;
        rule.project = project;
        context.insert(FileRule(rule));
    }
    for (int i = 0; i < rows; ++i) {
        HistoryEntry::Init init;
        init.id = QUuid::createUuid();
        init.filename = i == 0 ? QStringLiteral("report.pdf") : QStringLiteral("scan-%1-%2.pdf").arg(i).arg(QString(80, u'x'));
        init.fileExtension = QStringLiteral("pdf");
        init.fileSize = 4096 + i;
        init.sourcePath = QStringLiteral("~/Downloads");
        init.destinationPath = QStringLiteral("~/Documents/Invoices");
        init.timestamp = now.addSeconds(-60 * i);
        init.action = HistoryAction::move;
        context.insert(HistoryEntry(init));
    }
    return bool(context.save());
}

// Zeroes `count` pages from `at` of the way into the file (a half: its middle).
bool zeroPages(int count, double at = 0.5)
{
    QFile f(storeFile());
    if (!f.open(QIODevice::ReadWrite))
        return false;
    const qint64 pages = f.size() / 4096;
    return pages > count + 4 && f.seek(qint64(pages * at) * 4096) && f.write(QByteArray(count * 4096, '\0')) == count * 4096;
}

// Quimo started with its windows on the accessibility bus, not waiting for
// anything it says.
void launch(MainRoadBed &bed)
{
    bed.quimo = std::make_unique<Program>(QStringLiteral("quimo"));
    bed.quimo->start(test::builtFile("quimo"), {}, accessibleEnvironment(bed.environment()));
    QVERIFY(bed.quimo->waitForStarted());
}

bool waitToSay(MainRoadBed &bed, const QByteArray &text, int ms = 30000)
{
    (void)QTest::qWaitFor([&] { return bed.quimo->said(text) || !bed.quimo->running(); }, ms);
    return bed.quimo->said(text);
}

} // namespace

class TestDamagedStoreApp : public QObject
{
    Q_OBJECT

    bool m_mounts = false;

private slots:
    void initTestCase() { m_mounts = enterOwnMountNamespace(); }
    void init()
    {
        if (qEnvironmentVariable("DISPLAY").isEmpty())
            QSKIP("the accessibility bridge needs a display (run under a virtual X server)");
    }

    void aDamagedStoreStopsQuimoOrIsReadWithoutItsBadRow_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::addColumn<bool>("recovery");
        QTest::newRow("pages zeroed inside a table") << "zeroed" << true;
        // Too large for the opening to wait for its check: the check beside
        // it meets the damage early on, while the window is still being made.
        QTest::newRow("pages zeroed early in a large store") << "zeroedEarlyLarge" << true;
        QTest::newRow("pages zeroed while it runs") << "zeroedWhileRunning" << true;
        QTest::newRow("truncated file") << "truncated" << true;
        QTest::newRow("empty file beside no log") << "empty" << true;
        // The folder that holds the store (and the program's lock) read-only.
        QTest::newRow("read-only folder") << "readOnlyFolder" << true;
        // The store file alone read-only: its folder, the Vault's, takes writes.
        QTest::newRow("read-only file") << "readOnlyFile" << true;
        QTest::newRow("one bad rule row") << "badRule" << false;
        QTest::newRow("one bad history kind") << "badHistoryKind" << false;
    }
    void aDamagedStoreStopsQuimoOrIsReadWithoutItsBadRow()
    {
        QFETCH(QString, damage);
        QFETCH(bool, recovery);
        if (damage.startsWith(QLatin1String("readOnly")) && !m_mounts)
            QSKIP("this process may not mount file systems: a read-only folder needs root or CAP_SYS_ADMIN");
        MainRoadBed bed(QStringLiteral("skip"));
        ScopedMounts mounts;
        QVERIFY(bed.startService(test::sourceFile("tests/e2e/scenarios/try-it.json")));
        QVERIFY(writeUsedStore(bed.h, damage == QLatin1String("zeroedEarlyLarge") ? 40000 : 2000));
        if (damage == QLatin1String("zeroedEarlyLarge"))
            QVERIFY(QFileInfo(storeFile()).size() > 5 * 1024 * 1024);
        QVERIFY(!QFileInfo::exists(storeFile() + QStringLiteral("-wal")));
        if (damage == QLatin1String("readOnlyFolder")) {
            const QString folder = QFileInfo(storeFile()).absolutePath();
            QVERIFY(mounts.bind(folder, folder, false, true));
        } else if (damage == QLatin1String("readOnlyFile")) {
            QVERIFY(mounts.bind(storeFile(), storeFile(), false, true));
        } else if (damage == QLatin1String("zeroed")) {
            QVERIFY(zeroPages(4));
        } else if (damage == QLatin1String("zeroedEarlyLarge")) {
            QVERIFY(zeroPages(4, 0.05));
        } else if (damage == QLatin1String("truncated")) {
            QFile f(storeFile());
            QVERIFY(f.resize(f.size() / 2));
        } else if (damage == QLatin1String("empty")) {
            QFile f(storeFile());
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        } else if (damage == QLatin1String("badRule")) {
            QVERIFY(execRaw(QStringLiteral("UPDATE FileRule SET extensions = 'pdf' WHERE targetFolder = 'Papers'")));
        } else if (damage == QLatin1String("badHistoryKind")) {
            QVERIFY(execRaw(QStringLiteral("UPDATE HistoryEntry SET action = 'teleport' WHERE filename = 'report.pdf'")));
        }

        launch(bed);
        if (QTest::currentTestFailed())
            return;
        QUIMO_ACCESSIBLE_APP(tree, app);
        if (damage == QLatin1String("zeroedWhileRunning")) {
            QVERIFY(waitToSay(bed, "MainWindow: shows main"));
            QVERIFY(zeroPages(4));
        }
        if (damage == QLatin1String("zeroedWhileRunning") || damage == QLatin1String("badHistoryKind")) {
            // The History screen reads every row (unless the start-up's own
            // housekeeping met the damage first).
            const auto historyTab = waitFor([&]() -> std::optional<Node> {
                if (bed.quimo->said("recovery-only startup"))
                    return Node{};
                return tree.find(*app, QStringLiteral("push button"), QStringLiteral("History"));
            });
            QVERIFY2(historyTab, "no History in the sidebar");
            if (!bed.quimo->said("recovery-only startup"))
                QVERIFY(tree.press(*historyTab));
        }

        if (recovery) {
            QVERIFY2(waitToSay(bed, "Persistent store unavailable — recovery-only startup"), bed.quimo->output().constData());
            const QByteArray damaged = digest(storeFile());
            // Damage met while it runs starts the recovery window anew: the
            // program is found on the bus again.
            QVERIFY2(waitFor([&]() -> std::optional<Node> {
                         const auto root = tree.application(QStringLiteral("Quimo"));
                         return root ? tree.find(*root, QString(), QStringLiteral("Quimo needs help opening your saved data")) : std::nullopt;
                     }),
                     "the recovery window is not on screen");
            // An invoice arriving now stays where it landed: nothing moves.
            bed.download(QStringLiteral("invoice.pdf"), kInvoice);
            QVERIFY(bed.quimo->stop());
            QCOMPARE(contentsOf(bed.H(QStringLiteral("Downloads/invoice.pdf"))), kInvoice);
            QVERIFY(!QFileInfo::exists(bed.H(QStringLiteral("Documents/Invoices/invoice.pdf"))));
            QCOMPARE(bed.requestCount(QStringLiteral("/v2/sort")), 0);
            QCOMPARE(digest(storeFile()), damaged);
            return;
        }

        QVERIFY2(waitToSay(bed, "InboxWatcher: started"), bed.quimo->output().constData());
        QVERIFY(!bed.quimo->said("recovery-only startup"));
        if (damage == QLatin1String("badHistoryKind")) {
            // The line is there with what can be read of it: its name, and a
            // time of its own, not one counted from 1970.
            QVERIFY2(waitFor([&] { return tree.find(*app, QStringLiteral("list item"), QStringLiteral("\u2068report.pdf")); }),
                     "the unreadable record's line is not on the History screen");
            QVERIFY(waitToSay(bed, "cannot be read whole"));
            QVERIFY(!tree.find(*app, QString(), QStringLiteral("208")));
            QVERIFY(!tree.find(*app, QString(), QStringLiteral("209")));
            return;
        }
        // The good rule still reaches the service, the bad one is named in
        // the log (when the rules are read, which a loaded machine may bring
        // after the watcher's start) and left out, and the arriving invoice
        // is sorted.
        QVERIFY(waitToSay(bed, "FileRule row "));
        QVERIFY(bed.quimo->said("cannot be read and is left out"));
        bed.download(QStringLiteral("invoice.pdf"), kInvoice);
        const QString destination = bed.H(QStringLiteral("Documents/Invoices/invoice.pdf"));
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(destination), 30000);
        bool sawRules = false;
        for (const ServiceRequest &request : bed.requests()) {
            if (!request.path.startsWith(QLatin1String("/v2/sort")) || !request.body.contains("invoice.pdf"))
                continue;
            QVERIFY(!request.body.contains("no routing rules configured yet"));
            sawRules = sawRules || request.body.contains("Invoices");
        }
        QVERIFY(sawRules);
        // The Projects screen says a rule could not be read.
        const auto projectsTab = waitFor([&] { return tree.find(*app, QStringLiteral("push button"), QStringLiteral("Projects")); });
        QVERIFY2(projectsTab, "no Projects in the sidebar");
        QVERIFY(tree.press(*projectsTab));
        QVERIFY2(tree.pressWhenReady(*app, QStringLiteral("push button"), QStringLiteral("\u2068Papers")), "no Papers in the list");
        QVERIFY2(waitFor([&] { return tree.find(*app, QString(), QStringLiteral("1 rule of this project could not be read")); }),
                 "the Projects screen does not say that a rule could not be read");
    }

    // A clean quit folds the log into the store file: deleting the log
    // afterwards (or a backup that copies the store file alone) loses
    // nothing, and the next start reads the sort the first run made.
    void aCleanQuitLeavesTheWholeStoreInItsFile()
    {
        MainRoadBed bed(QStringLiteral("skip"));
        QVERIFY(bed.startService(test::sourceFile("tests/e2e/scenarios/try-it.json")));
        QVERIFY(bed.startQuimo());
        bed.download(QStringLiteral("invoice.pdf"), kInvoice);
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(bed.H(QStringLiteral("Documents/Invoices/invoice.pdf"))), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(bed.quimo->said("Banner: shows done"), 10000);
        QVERIFY(bed.quimo->stop());
        QVERIFY(bed.quimo->said("App: quit"));

        QVERIFY(QFileInfo(storeFile() + QStringLiteral("-wal")).size() == 0);
        QFile::remove(storeFile() + QStringLiteral("-wal"));
        QFile::remove(storeFile() + QStringLiteral("-shm"));
        const auto rows = bed.historyRows();
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.first().filename, QStringLiteral("invoice.pdf"));

        QVERIFY(bed.startQuimo());
        QVERIFY(!bed.quimo->said("recovery-only startup"));
        QVERIFY(bed.quimo->stop());
        QCOMPARE(bed.historyRows().size(), 1);
    }

    // Killed once a sort moved the file and the store folded the move's
    // record into its file, and the store's log lost after the kill (a backup
    // that copies the store file alone, a hand that deletes the log): the
    // next start still has the move's record, History shows it, and its Undo
    // puts the file back.
    void aKillAndALostLogKeepTheMoveAndItsUndo()
    {
        MainRoadBed bed(QStringLiteral("skip"));
        QVERIFY(bed.startService(test::sourceFile("tests/e2e/scenarios/try-it.json")));
        QVERIFY(bed.startQuimo());
        bed.download(QStringLiteral("invoice.pdf"), kInvoice);
        const QString sorted = bed.H(QStringLiteral("Documents/Invoices/invoice.pdf"));
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(sorted), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(bed.quimo->said("Banner: shows done"), 10000);
        // The move's record is folded into the store file once the journal is
        // quiet; the kill and the loss come after that.
        QTRY_VERIFY_WITH_TIMEOUT(bed.quimo->said("ModelContainer: the log is folded into the store file"), 20000);
        bed.quimo->killHard();
        QVERIFY(QFileInfo(storeFile() + QStringLiteral("-wal")).size() > 0);
        QVERIFY(QFile::remove(storeFile() + QStringLiteral("-wal")));
        QFile::remove(storeFile() + QStringLiteral("-shm"));

        launch(bed);
        if (QTest::currentTestFailed())
            return;
        QUIMO_ACCESSIBLE_APP(tree, app);
        QVERIFY(clickUntil(tree, *app, QStringLiteral("push button"), QStringLiteral("History"),
                           [&] { return bed.quimo->said("MainWindow: tab history"); }));
        QVERIFY2(clickWhenShown(tree, *app, QStringLiteral("list item"), QStringLiteral("\u2068invoice.pdf")),
                 "the sorted file's line is not on the History screen");
        QVERIFY(clickWhenShown(tree, *app, QStringLiteral("push button"), QStringLiteral("Undo")));
        const QString back = bed.H(QStringLiteral("Downloads/invoice.pdf"));
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(back), 20000);
        QVERIFY(!QFileInfo::exists(sorted));
        QCOMPARE(contentsOf(back), kInvoice);
        QVERIFY(!bed.quimo->said("recovery-only startup"));
    }
};

QTEST_MAIN(TestDamagedStoreApp)
#include "tst_damagedstoreapp.moc"
