#include "RawStore.h"
#include "model/ContainerFactory.h"
#include "model/FileRule.h"
#include "model/HistoryEntry.h"
#include "model/ModelContainer.h"
#include "model/ModelContext.h"
#include "model/Project.h"
#include "model/QuimoMigrationPlan.h"
#include "model/Schemas.h"
#include "support/LogCapture.h"

#include <QCryptographicHash>
#include <QFile>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <sqlite3.h>

using namespace quimo;
using quimo::test::execRaw;
using quimo::test::fileHash;

namespace {

HistoryEntry makeHistory(int n)
{
    HistoryEntry::Init init;
    init.id = QUuid::createUuid();
    // Long enough that the rows fill many pages.
    init.filename = QStringLiteral("invoice-%1-%2.pdf").arg(n).arg(QString(120, u'x'));
    init.fileExtension = QStringLiteral("pdf");
    init.fileSize = 1000 + n;
    init.sourcePath = QStringLiteral("~/Downloads");
    init.destinationPath = QStringLiteral("~/Documents/Invoices");
    init.timestamp = Instant::now().addSeconds(-n);
    init.action = HistoryAction::move;
    return HistoryEntry(init);
}

// Opened once the check of its pages has spoken (`checkWaitMs` -1), unless
// told to hand the container out at once.
std::expected<std::shared_ptr<ModelContainer>, ObjectStoreError> openStore(const QString &path, int checkWaitMs = -1)
{
    return ModelContainer::open(SchemaV8::schema(), &QuimoMigrationPlan::plan(), {path, true, checkWaitMs});
}

// A store of `rows` history rows, its log folded into the file, all closed.
void writeHistoryStore(const QString &path, int rows)
{
    auto container = openStore(path);
    QVERIFY(container);
    auto context = (*container)->makeContext();
    QVERIFY(context);
    for (int i = 0; i < rows; ++i)
        (*context)->insert(makeHistory(i));
    QVERIFY((*context)->save());
}

// Writes zeros over `count` pages from the middle of the file on, as a failed
// disk or a bad copy leaves them.
void zeroPagesInTheMiddle(const QString &path, int count)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadWrite));
    const qint64 pages = f.size() / 4096;
    QVERIFY(pages > count + 4);
    QVERIFY(f.seek((pages / 2) * 4096));
    QCOMPARE(f.write(QByteArray(count * 4096, '\0')), qint64(count * 4096));
}

} // namespace

class TestStoreDamage : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    int m_number = 0;
    QString freshPath() { return m_dir.filePath(QStringLiteral("s%1/quimo.store").arg(++m_number)); }
    QString makeFolderFor(const QString &path)
    {
        const QString folder = QFileInfo(path).absolutePath();
        QDir().mkpath(folder);
        return folder;
    }
    // How many history rows a copy of the store file alone holds (its log
    // left behind, as a backup of that one file leaves it), -1 when the copy
    // does not open.
    qint64 historyRowsInTheFileAlone(const QString &path)
    {
        const QString copy = freshPath();
        makeFolderFor(copy);
        if (!QFile::copy(path, copy))
            return -1;
        auto copied = openStore(copy);
        if (!copied) {
            qWarning().noquote() << copied.error().description();
            return -1;
        }
        auto reader = (*copied)->makeContext();
        return reader ? (*reader)->fetchCount<HistoryEntry>().value_or(-1) : -1;
    }

private slots:
    // A file damaged in any of these ways opens nowhere and is left exactly
    // as it was: no stage, no mark, no new tables touch it.
    void aDamagedFileIsRefusedAndLeftAsItIs_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::addColumn<int>("code");
        QTest::newRow("pages zeroed inside a table") << "zeroed" << int(ObjectStoreError::Code::notADatabase);
        QTest::newRow("truncated") << "truncated" << int(ObjectStoreError::Code::notADatabase);
        QTest::newRow("empty file, no log") << "empty" << int(ObjectStoreError::Code::noTables);
        QTest::newRow("no tables, no log") << "noTables" << int(ObjectStoreError::Code::noTables);
        QTest::newRow("a log whose store is gone") << "logOnly" << int(ObjectStoreError::Code::noTables);
    }
    void aDamagedFileIsRefusedAndLeftAsItIs()
    {
        QFETCH(QString, damage);
        QFETCH(int, code);
        const QString path = freshPath();
        makeFolderFor(path);
        if (damage == QLatin1String("empty")) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
        } else if (damage == QLatin1String("logOnly")) {
            writeHistoryStore(path, 10);
            QVERIFY(QFile::rename(path, path + QStringLiteral("-wal"))); // stands in for a log left behind
            const QString wal = path + QStringLiteral("-wal");
            const QByteArray kept = fileHash(wal);
            QVERIFY(!openStore(path));
            QVERIFY(!ContainerFactory::makeContainer(path));
            QVERIFY(!QFile::exists(path));
            QCOMPARE(fileHash(wal), kept);
            return;
        } else if (damage == QLatin1String("noTables")) {
            // What a store whose tables lived only in a lost log looks like.
            execRaw(path, QStringLiteral("PRAGMA journal_mode=WAL; CREATE TABLE t (x); DROP TABLE t;"));
        } else {
            writeHistoryStore(path, 2000);
            if (damage == QLatin1String("zeroed")) {
                zeroPagesInTheMiddle(path, 4);
            } else {
                QFile f(path);
                QVERIFY(f.resize(f.size() / 2));
            }
        }
        const QByteArray before = fileHash(path);
        QVERIFY(!QFile::exists(path + QStringLiteral("-wal")));

        auto opened = openStore(path);
        QVERIFY(!opened);
        QCOMPARE(int(opened.error().code), code);
        QCOMPARE(fileHash(path), before);

        // The factory's every attempt refuses it, says why, and leaves it;
        // or, where its check is still reading when the factory hands the
        // store out, the check's verdict stops every write.
        test::LogCapture log;
        if (auto container = ContainerFactory::makeContainer(path)) {
            QVERIFY(code == int(ObjectStoreError::Code::notADatabase));
            QVERIFY(container->health().waitForCheck(-1));
            QVERIFY(container->health().isDamaged());
        } else {
            QVERIFY(log.contains(QStringLiteral("Tier 1 failed — ") + opened.error().description()));
            QVERIFY(log.contains(QStringLiteral("[Quimo] Persistent store unavailable — recovery-only startup")));
        }
        QCOMPARE(fileHash(path), before);
    }

    // A new store never sits under its own name without its tables: one
    // made is whole as soon as it is there, and leaves no hidden file behind.
    void aNewStoreArrivesWhole()
    {
        const QString path = freshPath();
        const QString folder = makeFolderFor(path);
        {
            auto opened = openStore(path);
            QVERIFY(opened);
        }
        auto again = openStore(path);
        QVERIFY2(again, qPrintable(again ? QString() : again.error().description()));
        const QStringList left = QDir(folder).entryList(QDir::Files | QDir::Hidden);
        for (const QString &name : left)
            QVERIFY2(name.startsWith(QStringLiteral("quimo.store")), qPrintable(name));
    }

    // After the log is folded in, the store file alone is the whole store:
    // a copy of that one file (a backup that takes no log, a log deleted)
    // holds every row, while the store is still open.
    void aFoldedLogLeavesTheFileWhole()
    {
        const QString path = freshPath();
        makeFolderFor(path);
        auto container = openStore(path);
        QVERIFY(container);
        auto context = (*container)->makeContext();
        QVERIFY(context);
        for (int i = 0; i < 300; ++i)
            (*context)->insert(makeHistory(i));
        QVERIFY((*context)->save());
        QVERIFY(QFileInfo(path + QStringLiteral("-wal")).size() > 0);
        QVERIFY((*context)->fetch<HistoryEntry>()); // an idle connection keeps nothing back

        QVERIFY((*container)->foldLog());
        QCOMPARE(QFileInfo(path + QStringLiteral("-wal")).size(), qint64(0));
        QCOMPARE(historyRowsInTheFileAlone(path), qint64(300));
    }

    // A save that must outlive a lost log reaches the store file once the
    // writers are quiet. A reader still on an older state of the store keeps
    // that fold from taking the whole log: it says so, and it is tried again
    // once the reader is done, until the store file alone holds the row.
    void aFoldKeptBackByAReaderIsTriedAgain()
    {
        const QString path = freshPath();
        makeFolderFor(path);
        auto container = openStore(path);
        QVERIFY(container);
        ModelContext &context = (*container)->mainContext();
        context.insert(makeHistory(0));
        QVERIFY(context.save());

        sqlite3 *reader = nullptr;
        QCOMPARE(sqlite3_open(QFile::encodeName(path).constData(), &reader), SQLITE_OK);
        const auto closeReader = qScopeGuard([&] { sqlite3_close(reader); });
        QCOMPARE(sqlite3_exec(reader, "BEGIN; SELECT count(*) FROM sqlite_master;", nullptr, nullptr, nullptr), SQLITE_OK);

        test::LogCapture log;
        context.insert(makeHistory(1));
        QVERIFY(context.save(ModelContext::Durability::foldedWhenQuiet));
        QTRY_VERIFY_WITH_TIMEOUT(log.contains(QStringLiteral("the log was not folded into the store file")), 20000);
        QVERIFY(!(*container)->holdsFoldedRecords());

        QCOMPARE(sqlite3_exec(reader, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
        QTRY_VERIFY_WITH_TIMEOUT((*container)->holdsFoldedRecords(), 20000);
        // Said by the fold's thread just after it counts the records folded.
        QTRY_VERIFY_WITH_TIMEOUT(log.contains(QStringLiteral("the log is folded into the store file")), 20000);
        QCOMPARE(historyRowsInTheFileAlone(path), qint64(2));
    }

    // A store handed out before its check has spoken takes no save until
    // the check has, and none at all when the check finds it damaged.
    void aSaveWaitsForTheCheck()
    {
        const QString path = freshPath();
        makeFolderFor(path);
        writeHistoryStore(path, 2000);
        zeroPagesInTheMiddle(path, 4);
        const QByteArray before = fileHash(path);
        auto opened = openStore(path, 0);
        if (!opened) {
            QCOMPARE(opened.error().code, ObjectStoreError::Code::notADatabase); // the check was quicker
            return;
        }
        auto context = (*opened)->makeContext();
        QVERIFY(context);
        (*context)->insert(makeHistory(9999));
        auto saved = (*context)->save();
        QVERIFY(!saved);
        QCOMPARE(saved.error().code, ObjectStoreError::Code::notADatabase);
        QVERIFY((*opened)->health().isDamaged());
        QCOMPARE(fileHash(path), before);
    }

    // Damage met once the store is open stops every write on the spot and
    // is told once, whichever connection met it.
    void damageMetLaterStopsEveryWrite()
    {
        const QString path = freshPath();
        makeFolderFor(path);
        writeHistoryStore(path, 2000);
        auto container = openStore(path);
        QVERIFY(container);
        QSignalSpy told(&(*container)->health(), &StoreHealth::damaged);
        auto writer = (*container)->makeContext();
        QVERIFY(writer);
        zeroPagesInTheMiddle(path, 4);

        auto reader = (*container)->makeContext();
        QVERIFY(reader);
        auto rows = (*reader)->fetch<HistoryEntry>();
        QVERIFY(!rows);
        QCOMPARE(rows.error().code, ObjectStoreError::Code::notADatabase);
        QVERIFY((*container)->health().isDamaged());
        QCOMPARE(told.count(), 1);

        // The next save, on a connection that met no damage itself, is refused.
        (*writer)->insert(makeHistory(9999));
        auto saved = (*writer)->save();
        QVERIFY(!saved);
        QCOMPARE(saved.error().code, ObjectStoreError::Code::notADatabase);
        QVERIFY(!(*reader)->fetch<HistoryEntry>());
        QCOMPARE(told.count(), 1);
    }

    // One row that cannot be decoded leaves its kind readable: it is left
    // out, named once in the log, and the rows beside it are kept.
    void aRowThatCannotBeReadIsLeftOut_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("change");
        QTest::newRow("rule extensions as a bare text") << "FileRule" << "extensions = 'pdf'";
        QTest::newRow("rule of no known type") << "FileRule" << "type = 'teleport'";
        QTest::newRow("rule naming examples not a list") << "FileRule" << "namingExamples = 'not json'";
        QTest::newRow("rule source domains as a bare text") << "FileRule" << "sourceDomains = 'example.com'";
        QTest::newRow("history kind that names no case") << "HistoryEntry" << "action = 'teleport'";
        QTest::newRow("history size not a number") << "HistoryEntry" << "fileSize = 'big'";
    }
    void aRowThatCannotBeReadIsLeftOut()
    {
        QFETCH(QString, table);
        QFETCH(QString, change);
        const QString path = freshPath();
        makeFolderFor(path);
        auto container = openStore(path);
        QVERIFY(container);
        QUuid badId;
        {
            auto context = (*container)->makeContext();
            QVERIFY(context);
            const Instant now = Instant::now();
            Project project(QUuid::createUuid(), QStringLiteral("Papers"), QStringLiteral("#34D399"), QStringLiteral("/home/me/Papers"),
                            QString(), true, false, now, now);
            (*context)->insert(project);
            for (const QString &folder : {QStringLiteral("Good"), QStringLiteral("Bad")}) {
                FileRule::Init init;
                init.id = QUuid::createUuid();
                init.type = RuleType::keyword;
                init.keyword = QStringLiteral("invoice");
                init.targetFolder = folder;
                init.project = project;
                FileRule rule(init);
                (*context)->insert(rule);
                if (table == QLatin1String("FileRule") && folder == QLatin1String("Bad"))
                    badId = init.id;
                HistoryEntry entry = makeHistory(folder == QLatin1String("Bad") ? 1 : 2);
                entry.setDestinationPath(folder);
                (*context)->insert(entry);
                if (table == QLatin1String("HistoryEntry") && folder == QLatin1String("Bad"))
                    badId = entry.id();
            }
            QVERIFY((*context)->save());
        }
        const QString where = table == QLatin1String("FileRule") ? QStringLiteral("targetFolder = 'Bad'") : QStringLiteral("destinationPath = 'Bad'");
        execRaw(path, QStringLiteral("UPDATE %1 SET %2 WHERE %3").arg(table, change, where));

        test::LogCapture log;
        auto context = (*container)->makeContext();
        QVERIFY(context);
        auto projects = (*context)->fetch<Project>();
        QVERIFY(projects);
        QCOMPARE(projects->size(), size_t(1));
        QStringList ruleFolders;
        for (const FileRule &rule : projects->front().rules())
            ruleFolders << rule.targetFolder();
        QStringList historyFolders;
        auto history = (*context)->fetch<HistoryEntry>();
        QVERIFY(history);
        for (const HistoryEntry &entry : *history)
            historyFolders << entry.destinationPath();
        const QStringList both{QStringLiteral("Good"), QStringLiteral("Bad")};
        QCOMPARE(ruleFolders, table == QLatin1String("FileRule") ? QStringList{QStringLiteral("Good")} : both);
        QCOMPARE(historyFolders.size(), table == QLatin1String("HistoryEntry") ? 1 : 2);
        QVERIFY(!historyFolders.contains(QStringLiteral("Bad")) || table != QLatin1String("HistoryEntry"));
        // The store still counts the row, so a screen can tell one is missing.
        QCOMPARE(Project::ruleCountsOfEach(*projects).front(), qint64(2));

        const QString named = QStringLiteral("%1 row %2 cannot be read and is left out").arg(table, badId.toString(QUuid::WithoutBraces));
        QCOMPARE(log.count(named), 1);
        QVERIFY((*context)->fetch<HistoryEntry>());
        QVERIFY((*context)->fetch<FileRule>());
        QCOMPARE(log.count(named), 1); // once, however often it is met
        QVERIFY(!(*container)->health().isDamaged());
    }
};

QTEST_MAIN(TestStoreDamage)
#include "tst_storedamage.moc"
