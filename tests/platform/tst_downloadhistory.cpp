/*
 * Builds browser histories under a temporary home and checks which source addresses a lookup finds
 * for a downloaded file. The usual path is to write a file into Downloads, record it in a Chromium
 * or Firefox database through Db, then compare what H::whereFroms returns. The lifetime of the Db
 * matters: destroyed before the lookup it plays a closed browser, kept alive with an exclusive
 * lock it plays a running one, whose history has to be copied first. The tests share just the
 * temporary home, which is replaced around each data row, so no entry or file carries over. The
 * sweep of old copies and the FileMetadata layer above the lookup are checked near the end.
 */
#include "support/BrowserHistoryFixtures.h"
#include "support/FifoTrap.h"
#include "support/LogCapture.h"
#include "support/TempHome.h"

#include "core/AppPaths.h"
#include "platform/DownloadHistory.h"
#include "platform/FileMetadata.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <QUrl>

#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/xattr.h>

using namespace quimo;
using test::kChromiumSchema;
using test::Db;
using test::addChromiumDownload;
using test::addFirefoxDownload;
using test::modifiedMicros;
using test::quoted;
using test::kFirefoxSchema;
namespace H = DownloadHistory;


// Qt Test runs the private slots in the order they are declared; a slot ending in _data fills the
// table for the test of the same name, which then runs once per row. The private helpers above the
// slots are not run as tests.
class TestDownloadHistory : public QObject
{
    Q_OBJECT

private:
    // Paths in the helpers derive from this home, so they may be called only between init() and
    // cleanup(), while the pointer is set.
    std::unique_ptr<test::TempHome> m_home;
    // Returns a fresh copy each time, so a test can change a limit or add a callback without
    // affecting others. The home is passed explicitly, which is why the lookup needs no HOME
    // variable here.
    H::Options options() const
    {
        H::Options o;
        o.home = m_home->home();
        o.budget = std::chrono::seconds(5); // generous: the machine may be busy
        return o;
    }
    QString chromiumHistory(const QString &browser = QStringLiteral("google-chrome"), const QString &profile = QStringLiteral("Default")) const
    {
        return m_home->home() + QStringLiteral("/.config/%1/%2/History").arg(browser, profile);
    }
    QString firefoxPlaces(const QString &profile = QStringLiteral("abcd1234.default-release")) const
    {
        return m_home->home() + QStringLiteral("/.mozilla/firefox/%1/places.sqlite").arg(profile);
    }
    // The default of 1000 bytes matches the size of 1000 that most entries record. Change one
    // without the other and entries stop fitting their file.
    QString download(const QString &name, const QByteArray &bytes = QByteArray(1000, 'x')) const
    {
        return m_home->writeFile(QStringLiteral("Downloads/") + name, bytes);
    }

private slots:
    void init() { m_home = std::make_unique<test::TempHome>(); }
    void cleanup() { m_home.reset(); }

    void chromiumEntryGivesTheEndOfItsRedirectChainAndItsPage()
    {
        const QString file = download(QStringLiteral("Invoice 7.pdf"));
        {
            // The inner scope destroys the Db before the lookup, so this is the plain case without
            // a lock.
            Db db(chromiumHistory(), kChromiumSchema);
            addChromiumDownload(db, 1, file, 1000, 1,
                                {QStringLiteral("https://shop.example.com/invoice/7"), QStringLiteral("https://cdn.example.net/f/abc.pdf")},
                                QStringLiteral("https://shop.example.com/account"));
        }
        // The last address of the chain comes first, then the referring page. The first hop,
        // shop.example.com/invoice/7, must not appear.
        QCOMPARE(H::whereFroms(file, options()),
                 QStringList({QStringLiteral("https://cdn.example.net/f/abc.pdf"), QStringLiteral("https://shop.example.com/account")}));
    }

    // Of several entries for one path, the one that fits the file wins.
    void theFittingEntryWins_data()
    {
        QTest::addColumn<qint64>("olderSize");
        QTest::addColumn<qint64>("newerSize");
        QTest::addColumn<qint64>("newerEndOffset"); // seconds after the file was written
        QTest::addColumn<QString>("expected");
        // Both entries fit the file here, so the end time decides: one second after the write
        // beats a day before it.
        QTest::newRow("newest of two") << qint64(1000) << qint64(1000) << qint64(1) << QStringLiteral("https://b.example/new");
        // The file has 1000 bytes, so a recorded 555 rules the newer entry out and the older one
        // answers.
        QTest::newRow("newer has another size") << qint64(1000) << qint64(555) << qint64(1) << QStringLiteral("https://a.example/old");
        // An entry that ended an hour after the file was last written cannot describe this
        // content. One second late is still accepted in the other rows, so the comparison has to
        // leave some slack.
        QTest::newRow("newer ended after the file was written") << qint64(1000) << qint64(1000) << qint64(3600) << QStringLiteral("https://a.example/old");
        // A recorded size of 0 means unknown rather than an empty file, so it must not disqualify
        // the newer entry.
        QTest::newRow("size not recorded") << qint64(1000) << qint64(0) << qint64(1) << QStringLiteral("https://b.example/new");
    }
    void theFittingEntryWins()
    {
        QFETCH(qint64, olderSize);
        QFETCH(qint64, newerSize);
        QFETCH(qint64, newerEndOffset);
        QFETCH(QString, expected);
        const QString file = download(QStringLiteral("report.pdf"));
        {
            Db db(chromiumHistory(), kChromiumSchema);
            // The older entry ends 86400 seconds, one day, before the file was written, so in each
            // row it fits by time and by size and is there to fall back on.
            addChromiumDownload(db, 1, file, olderSize, -86400, {QStringLiteral("https://a.example/old")}, {});
            addChromiumDownload(db, 2, file, newerSize, newerEndOffset, {QStringLiteral("https://b.example/new")}, {});
        }
        // value(0) yields an empty string for an empty list, so a lookup that finds nothing fails
        // the comparison instead of reading out of range.
        QCOMPARE(H::whereFroms(file, options()).value(0), expected);
    }

    // Firefox writes its destination as a file URL, escaped its own way.
    void firefoxAnnotationMatchesTheDestination_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("fullyEscaped");
        QTest::newRow("plain") << QStringLiteral("statement.pdf") << false;
        QTest::newRow("space, as Qt escapes") << QStringLiteral("bank statement (1).pdf") << false;
        QTest::newRow("space and brackets, all escaped") << QStringLiteral("bank statement (1).pdf") << true;
        QTest::newRow("accents") << QStringLiteral("Übersicht März.pdf") << true;
    }
    void firefoxAnnotationMatchesTheDestination()
    {
        QFETCH(QString, name);
        QFETCH(bool, fullyEscaped);
        const QString file = download(name);
        QByteArray uri = QUrl::fromLocalFile(file).toEncoded();
        if (fullyEscaped) {
            const QString folder = file.left(file.lastIndexOf(u'/'));
            // Only the name goes through toPercentEncoding, since it would also turn the slashes
            // of the folder into %2F. For "bank statement (1).pdf" it gives
            // bank%20statement%20%281%29.pdf, where toEncoded() leaves the brackets as they are;
            // both spellings must lead to the same file.
            uri = QUrl::fromLocalFile(folder).toEncoded() + '/' + QUrl::toPercentEncoding(name);
        }
        {
            Db db(firefoxPlaces(), kFirefoxSchema);
            // Another download of the same name elsewhere is not this file.
            addFirefoxDownload(db, 1, QStringLiteral("https://elsewhere.example/x"),
                               QUrl::fromLocalFile(m_home->home() + QStringLiteral("/Other/") + name).toEncoded(), 9'000'000'000'000'000);
            // The entry for the other folder carries a far later time than this one, so a match by
            // name alone that takes the newest would return elsewhere.example.
            addFirefoxDownload(db, 2, QStringLiteral("https://bank.example/statements/3"), uri, 1'700'000'000'000'000);
        }
        QCOMPARE(H::whereFroms(file, options()), QStringList{QStringLiteral("https://bank.example/statements/3")});
    }

    void severalBrowsersAndProfilesGiveTheNewestEntry()
    {
        const QString file = download(QStringLiteral("photo.jpg"));
        {
            // This entry ended ten minutes before the file was written, while the Firefox one
            // below ends exactly at its modification time, so the newest has to be chosen across
            // browsers and not within one database.
            Db old(chromiumHistory(QStringLiteral("chromium"), QStringLiteral("Profile 2")), kChromiumSchema);
            addChromiumDownload(old, 1, file, 1000, -600, {QStringLiteral("https://old.example/p.jpg")}, {});
            Db other(chromiumHistory(QStringLiteral("BraveSoftware/Brave-Browser"), QStringLiteral("Default")), kChromiumSchema);
            // This history knows another file only. It must neither answer nor stop the search
            // through the remaining databases.
            addChromiumDownload(other, 1, download(QStringLiteral("unrelated.bin")), 1000, 0, {QStringLiteral("https://no.example/")}, {});
            Db newer(firefoxPlaces(), kFirefoxSchema);
            addFirefoxDownload(newer, 1, QStringLiteral("https://new.example/p.jpg"), QUrl::fromLocalFile(file).toEncoded(),
                               modifiedMicros(file));
        }
        // Databases are counted by being found, so the one without an entry for the photo is
        // included.
        QCOMPARE(H::databases(options()).size(), 3);
        QCOMPARE(H::whereFroms(file, options()), QStringList{QStringLiteral("https://new.example/p.jpg")});
    }

    void unknownOrUnreadableGivesNothing_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("not in any history") << QStringLiteral("absent");
        QTest::newRow("damaged database") << QStringLiteral("damaged");
        // This row has no branch in the test below: no history is created, and the lookup has to
        // cope with the missing folders.
        QTest::newRow("no browser at all") << QStringLiteral("none");
        QTest::newRow("a folder, not a file") << QStringLiteral("folder");
        QTest::newRow("history is a link") << QStringLiteral("link");
    }
    void unknownOrUnreadableGivesNothing()
    {
        QFETCH(QString, kind);
        QString file = download(QStringLiteral("thing.zip"));
        if (kind == QLatin1String("absent")) {
            Db db(chromiumHistory(), kChromiumSchema);
            addChromiumDownload(db, 1, download(QStringLiteral("other.zip")), 1000, 0, {QStringLiteral("https://x.example/")}, {});
        } else if (kind == QLatin1String("damaged")) {
            // The explicit length of 16 keeps the terminating zero, which belongs to the SQLite
            // file header. The file therefore starts like a database and fails only once its
            // contents are read.
            m_home->writeFile(QStringLiteral(".config/google-chrome/Default/History"), QByteArray("SQLite format 3\0", 16) + QByteArray(5000, '\xff'));
        } else if (kind == QLatin1String("folder")) {
            Db db(chromiumHistory(), kChromiumSchema);
            // The entry names the folder exactly and records size 0, which counts as unknown, so
            // neither path nor size rules it out. The empty answer has to come from the target not
            // being a regular file.
            file = m_home->home() + QStringLiteral("/Downloads");
            addChromiumDownload(db, 1, file, 0, 0, {QStringLiteral("https://x.example/")}, {});
        } else if (kind == QLatin1String("link")) {
            // The link leads to an intact history with a fitting entry, so an empty answer shows
            // that the link itself was refused.
            const QString real = m_home->home() + QStringLiteral("/elsewhere/History");
            {
                Db db(real, kChromiumSchema);
                addChromiumDownload(db, 1, file, 1000, 0, {QStringLiteral("https://x.example/")}, {});
            }
            // QFile::link does not create parent folders, so the profile folder must exist first.
            QDir().mkpath(QFileInfo(chromiumHistory()).absolutePath());
            QVERIFY(QFile::link(real, chromiumHistory()));
        }
        QVERIFY(H::whereFroms(file, options()).isEmpty());
    }

    // A running browser holds its history locked: the lookup reads a private
    // copy, which it removes again.
    void lockedDatabaseIsReadFromASnapshot_data()
    {
        QTest::addColumn<bool>("firefox");
        QTest::newRow("chromium, rollback journal") << false;
        QTest::newRow("firefox, newest entry still in the write-ahead log") << true;
    }
    void lockedDatabaseIsReadFromASnapshot()
    {
        QFETCH(bool, firefox);
        const QString file = download(QStringLiteral("locked.pdf"));
        const QString path = firefox ? firefoxPlaces() : chromiumHistory();
        // This connection stays open until the test returns; its lock is what forces the lookup to
        // use a copy.
        Db browser(path, firefox ? kFirefoxSchema : kChromiumSchema);
        if (firefox) {
            // These settings must come before the insert. With automatic checkpoints off, the new
            // entry stays in the -wal file, so a copy of places.sqlite alone would miss it.
            browser.exec(QStringLiteral("PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0; PRAGMA locking_mode=EXCLUSIVE;"));
            addFirefoxDownload(browser, 1, QStringLiteral("https://locked.example/f.pdf"), QUrl::fromLocalFile(file).toEncoded(), 1);
            // Confirms that the entry really sits in the log; otherwise this row would pass
            // without the log being read.
            QVERIFY(QFileInfo(path + QStringLiteral("-wal")).size() > 0);
        } else {
            browser.exec(QStringLiteral("PRAGMA locking_mode=EXCLUSIVE;"));
            addChromiumDownload(browser, 1, file, 1000, 0, {QStringLiteral("https://locked.example/f.pdf")}, {});
        }
        // The browser's connection keeps its lock.
        sqlite3 *other = nullptr;
        // A second connection tests the lock from outside. If it could read, the lookup could too,
        // and the test would pass without a copy being made.
        sqlite3_open_v2(QFile::encodeName(path).constData(), &other, SQLITE_OPEN_READONLY, nullptr);
        QVERIFY(sqlite3_exec(other, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr) == SQLITE_BUSY);
        // Closing a file normally drops the process's POSIX locks on it, but SQLite holds the
        // descriptor back while another of its connections has a lock. The browser's lock thus
        // survives this probe.
        sqlite3_close(other);

        QCOMPARE(H::whereFroms(file, options()), QStringList{QStringLiteral("https://locked.example/f.pdf")});
        const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR") + QStringLiteral("/quimo");
        QVERIFY(QDir(runtime).entryList({QStringLiteral("history-*")}, QDir::AllEntries | QDir::Hidden).isEmpty());
    }

    // A locked history larger than a lookup may copy is not copied at all:
    // the lookup says so in the log and answers nothing, and nothing is left
    // in the runtime folder.
    void aLockedHistoryTooLargeToCopyIsNotCopied()
    {
        // Must exist before the lookup so that the message is captured.
        test::LogCapture log;
        const QString file = download(QStringLiteral("big.pdf"));
        const QString path = chromiumHistory();
        Db browser(path, kChromiumSchema);
        browser.exec(QStringLiteral("PRAGMA locking_mode=EXCLUSIVE;"));
        addChromiumDownload(browser, 1, file, 1000, 0, {QStringLiteral("https://locked.example/f.pdf")}, {});
        H::Options o = options();
        // The same file is looked up twice with different limits, so the first, empty answer must
        // not be kept for the second.
        o.remember = false;
        // One byte less than the history needs, which is the tightest limit that still refuses it.
        o.maxCopyBytes = QFileInfo(path).size() - 1;
        QVERIFY(H::whereFroms(file, o).isEmpty());
        QVERIFY(log.contains(QStringLiteral("[Quimo] DownloadHistory: not looked up in ") + path +
                             QStringLiteral(": it is locked by its browser and a copy would take ")));
        const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR") + QStringLiteral("/quimo");
        QVERIFY(QDir(runtime).entryList({QStringLiteral("history-*")}, QDir::AllEntries | QDir::Hidden).isEmpty());
        // Within the bound, the same history is read.
        o.maxCopyBytes = QFileInfo(path).size();
        // The limit now equals the file size, so the bound is inclusive.
        QCOMPARE(H::whereFroms(file, o), QStringList{QStringLiteral("https://locked.example/f.pdf")});
    }

    // History files made to hurt the lookup: it answers at once with what
    // real tables hold, reads nothing of a view, copies no FIFO, takes no
    // giant value into memory, and writes nothing beside a closed browser's
    // write-ahead database.
    void hostileHistoryFiles_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("found");
        QTest::newRow("a FIFO as the log of a locked database") << "fifo log" << true;
        QTest::newRow("a view in place of the downloads table") << "view" << false;
        QTest::newRow("a referrer larger than any address") << "giant referrer" << false;
        QTest::newRow("a closed browser's write-ahead database") << "closed wal" << true;
    }
    void hostileHistoryFiles()
    {
        QFETCH(QString, kind);
        QFETCH(bool, found);
        const QString file = download(QStringLiteral("hostile.pdf"));
        const QString address = QStringLiteral("https://hostile.example/h.pdf");
        const bool firefox = kind == QLatin1String("closed wal");
        const QString path = firefox ? firefoxPlaces() : chromiumHistory();
        QStringList fifos;
        // Optional so that a connection opened in a branch lives on through the lookup, while the
        // closed browser's row leaves it empty.
        std::optional<Db> browser;
        if (kind == QLatin1String("view")) {
            browser.emplace(path, kChromiumSchema);
            // The real table is kept under another name, and the view takes its place with the
            // same columns. A lookup that followed the view would find a complete, fitting entry.
            browser->exec(QStringLiteral("ALTER TABLE downloads RENAME TO real_downloads"));
            browser->exec(QStringLiteral("CREATE VIEW downloads AS SELECT * FROM real_downloads"));
            // A view accepts no inserts, so the row goes straight into the renamed table. arg()
            // replaces both %1 markers, the current and the target path.
            browser->exec(QStringLiteral("INSERT INTO real_downloads VALUES (1,'g',%1,%1,1,1000,1000,1,0,0,X'',0,0,0,0,"
                                         "'','','','','','GET','','','','','','application/pdf','application/pdf')")
                              .arg(quoted(file)));
            browser->exec(QStringLiteral("INSERT INTO downloads_url_chains VALUES (1,0,%1)").arg(quoted(address)));
        } else if (firefox) {
            {
                // When the last connection closes, SQLite folds the log into the database and
                // deletes it, but the file stays marked as write-ahead. An ordinary reader would
                // then create -wal and -shm files next to it.
                Db fox(path, kFirefoxSchema);
                fox.exec(QStringLiteral("PRAGMA journal_mode=WAL"));
                addFirefoxDownload(fox, 1, address, QUrl::fromLocalFile(file).toEncoded(), 1);
            }
            // Makes sure the folder starts out without a log, so that one seen after the lookup
            // must come from the lookup.
            QVERIFY(!QFile::exists(path + QStringLiteral("-wal")));
        } else {
            browser.emplace(path, kChromiumSchema);
            // 4 << 20 makes 4,194,304 characters. The address in the chain is normal, yet the row
            // expects no answer at all, so an oversized referrer discards the whole entry.
            const QString referrer = kind == QLatin1String("giant referrer")
                                         ? QStringLiteral("https://r.example/") + QString(4 << 20, u'r')
                                         : QString();
            // For the FIFO the browser keeps its lock: the lookup turns to a copy.
            if (kind == QLatin1String("fifo log"))
                browser->exec(QStringLiteral("PRAGMA locking_mode=EXCLUSIVE;"));
            addChromiumDownload(*browser, 1, file, 1000, 0, {address}, referrer);
            // The FIFO is put in place only after the entry is written and the lock taken, so the
            // browser's own work is done before it appears.
            if (kind == QLatin1String("fifo log")) {
                fifos << path + QStringLiteral("-wal");
                QVERIFY(test::makeFifo(fifos.first()));
            }
        }
        QStringList got;
        // Opening a FIFO for reading waits until a writer turns up, so a lookup that tried to copy
        // it could hang the whole run. The call therefore goes through a helper that is told which
        // FIFOs are involved.
        QVERIFY(test::finishesWithoutBlocking([&] { got = H::whereFroms(file, options()); }, fifos));
        QCOMPARE(got, found ? QStringList{address} : QStringList());
        // The profile folder must hold the database and nothing else; a -wal or -shm file created
        // by reading would show up in this list.
        if (firefox)
            QCOMPARE(QDir(QFileInfo(path).absolutePath()).entryList(QDir::Files | QDir::System),
                     QStringList{QFileInfo(path).fileName()});
    }

    // Private copies an earlier process left behind are removed at start;
    // this process's own are not.
    void leftoverCopiesAreSwept()
    {
        const auto runtime = AppPaths::runtimeDir();
        QVERIFY(runtime);
        // The number in the folder name is a process id. 999999999 lies above the highest id Linux
        // hands out, so no running process can own this folder.
        const QString earlier = *runtime + QStringLiteral("/history-999999999-abcdef");
        // Carries the id of the test process itself and must survive the sweep, because such a
        // copy may still be in use.
        const QString own = *runtime + QStringLiteral("/history-%1-ghijkl").arg(::getpid());
        QVERIFY(QDir().mkpath(earlier) && QDir().mkpath(own));
        QFile copy(earlier + QStringLiteral("/History"));
        // The eight bytes make the folder non-empty, so the sweep has to delete its contents as
        // well.
        QVERIFY(copy.open(QIODevice::WriteOnly) && copy.write("browsing") == 8);
        copy.close();
        // The return value counts the folders removed: the earlier one, not the own one.
        QCOMPARE(H::sweepLeftoverCopies(), 1);
        QVERIFY(!QFileInfo::exists(earlier));
        QVERIFY(QFileInfo::exists(own));
    }

    // Nothing of the user's browsing is read but the one file's own entry: every
    // statement is bound to the file, its name or the entry found for it.
    void onlyTheFilesOwnEntryIsRead()
    {
        const QString file = download(QStringLiteral("mine.pdf"));
        {
            Db chrome(chromiumHistory(), kChromiumSchema);
            // The id 41 is unlike any position or count in the test, so finding it among the
            // bindings below shows that it came from the entry.
            addChromiumDownload(chrome, 41, file, 1000, 0, {QStringLiteral("https://mine.example/m.pdf")}, {});
            addChromiumDownload(chrome, 42, download(QStringLiteral("private.pdf")), 1000, 0, {QStringLiteral("https://private.example/")}, {});
            chrome.exec(QStringLiteral("INSERT INTO urls (url, title) VALUES ('https://private.example/visited', 'secret')"));
            // Left without entries, but present, so that a Firefox statement is issued and can be
            // inspected.
            Db fox(firefoxPlaces(), kFirefoxSchema);
        }
        H::Options o = options();
        QList<QPair<QString, QStringList>> statements;
        // Records each reported statement with its bound values, in order; the indexes used below
        // rely on that order.
        o.onQuery = [&](const QString &sql, const QStringList &bindings) { statements.append({sql, bindings}); };
        QCOMPARE(H::whereFroms(file, o), QStringList{QStringLiteral("https://mine.example/m.pdf")});
        QCOMPARE(statements.size(), 3); // the Chromium entry, its chain, the Firefox entry
        for (const auto &[sql, bindings] : statements) {
            QVERIFY2(sql.contains(QLatin1String("LIMIT")), qPrintable(sql));
            // The urls table holds visited pages, such as the one inserted above. A statement that
            // mentions it passes only if it also names url_chains.
            QVERIFY2(!sql.contains(QLatin1String("urls")) || sql.contains(QLatin1String("url_chains")), qPrintable(sql));
            QVERIFY(!bindings.isEmpty());
        }
        QCOMPARE(statements[0].second.value(0), file);
        // The chain is fetched by the id of the entry just found, so entry 42 is never asked for.
        QCOMPARE(statements[1].second, QStringList{QStringLiteral("41")});
        // Firefox stores a file URL, so only the end of the binding is compared, not the plain
        // path.
        QVERIFY(statements[2].second.value(0).endsWith(QLatin1String("/mine.pdf")));
    }

    void attributesComeBeforeTheHistory()
    {
        const QString file = download(QStringLiteral("both.pdf"));
        {
            Db db(chromiumHistory(), kChromiumSchema);
            addChromiumDownload(db, 1, file, 1000, 0, {QStringLiteral("https://history.example/b.pdf")}, {});
        }
        // FileMetadata::whereFroms takes no options, so the temporary home has to reach it through
        // the environment.
        qputenv("HOME", m_home->home().toUtf8());
        QCOMPARE(FileMetadata::whereFroms(file), QStringList{QStringLiteral("https://history.example/b.pdf")});
        QCOMPARE(FileMetadata::sourceDomain(file), std::optional<QString>(QStringLiteral("history.example")));
        const QByteArray origin = "https://www.attribute.example/b.pdf";
        // The history half is already checked by now, so a file system without user attributes
        // skips only the rest.
        if (::setxattr(QFile::encodeName(file).constData(), "user.xdg.origin.url", origin.constData(), size_t(origin.size()), 0) != 0)
            QSKIP("this file system keeps no user attributes");
        // The history entry still exists and fits, yet the attribute alone makes up the answer;
        // the two sources are not merged.
        QCOMPARE(FileMetadata::whereFroms(file), QStringList{QString::fromLatin1(origin)});
        QCOMPARE(FileMetadata::sourceDomain(file), std::optional<QString>(QStringLiteral("attribute.example")));
    }
};

// Runs the tests with a core application and no display. The moc output is included afterwards
// because a Q_OBJECT class defined in a .cpp file needs its generated code in the same translation
// unit.
QTEST_GUILESS_MAIN(TestDownloadHistory)
#include "tst_downloadhistory.moc"
