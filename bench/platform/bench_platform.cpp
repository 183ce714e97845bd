// Where a download came from, looked up in browser histories of 100,000
// downloads: a Chromium "History" and a Firefox "places.sqlite", each read as
// it lies and, as while the browser runs and holds it locked, through a
// private snapshot. Every lookup starts afresh (no remembered answer, a new
// connection); the file system's cache is warm.

#include "QuimoBenchMain.h"

#include "platform/DownloadHistory.h"
#include "support/BrowserHistorySchemas.h"
#include "support/TempHome.h"

#include <QDir>
#include <QFile>
#include <QUrl>

#include <sqlite3.h>
#include <sys/stat.h>

using namespace quimo;

namespace {

// Builds one scratch home with a Chromium and a Firefox download database and times
// DownloadHistory::whereFroms against it. The fixture is made once and shared, so lookUp must
// leave it as it found it: it moves the other browser's database aside, optionally locks the
// remaining one, runs the loop, then closes and moves back. Six thin benchmarks pick the browser,
// the lock and whether the file is known.
constexpr int kRows = 100'000;

// Added to a Unix time in microseconds, it gives the microseconds since the start of 1601 that
// Chromium stores.
constexpr qint64 kChromiumEpochOffsetMicros = 11'644'473'600LL * 1'000'000;

void exec(sqlite3 *db, const QString &sql)
{
    if (sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, nullptr) != SQLITE_OK)
        std::abort();
}

struct Fixture {
    test::TempHome home;
    QString newest; // the file that just arrived: the newest entry
    QString absent; // a file no browser knows: every entry is read
    QString chromium;
    QString firefox;

    Fixture()
    {
        const QString downloads = home.home() + QStringLiteral("/Downloads");
        QDir().mkpath(downloads);
        newest = downloads + QStringLiteral("/file-%1.pdf").arg(kRows);
        absent = downloads + QStringLiteral("/not-downloaded.pdf");
        // The 4242 bytes match the size in the database rows. Each QFile closes as the loop body
        // ends, so the lstat below sees the finished file.
        for (const QString &path : {newest, absent}) {
            QFile f(path);
            f.open(QIODevice::WriteOnly);
            f.write(QByteArray(4242, 'x'));
        }
        struct stat st {};
        ::lstat(QFile::encodeName(newest).constData(), &st);
        // Unix time in microseconds, with the rest of the nanoseconds cut off: 5 s and 1,999 ns
        // give 5,000,001. The Chromium rows hold it, shifted by the offset, beside a second time
        // five seconds earlier.
        const qint64 mtime = qint64(st.st_mtim.tv_sec) * 1'000'000 + st.st_mtim.tv_nsec / 1000;

        chromium = home.home() + QStringLiteral("/.config/google-chrome/Default/History");
        QDir().mkpath(QFileInfo(chromium).absolutePath());
        sqlite3 *db = nullptr;
        sqlite3_open(QFile::encodeName(chromium).constData(), &db);
        exec(db, QString::fromLatin1(test::kChromiumSchema));
        // n counts from 1 to kRows, so the last row names file-100000.pdf, the file in newest.
        // Each download gets two chain entries, 0 and 1, which makes 200,000.
        exec(db, QStringLiteral(
                     "BEGIN;"
                     "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1)"
                     " INSERT INTO downloads SELECT i, 'guid-' || i, '%2/file-' || i || '.pdf', '%2/file-' || i || '.pdf',"
                     " %3 - 5000000, 4242, 4242, 1, 0, 0, X'', %3, 0, 0, 0, 'https://site' || (i % 500) || '.example/page',"
                     " '', '', 'https://site' || (i % 500) || '.example/tab', '', 'GET', '', '', '', '', '',"
                     " 'application/pdf', 'application/pdf' FROM n;"
                     "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1)"
                     " INSERT INTO downloads_url_chains SELECT i, c, 'https://cdn' || (i % 97) || '.example/' || i || '/' || c"
                     " FROM n, (SELECT 0 AS c UNION ALL SELECT 1);"
                     "COMMIT;")
                     .arg(kRows)
                     .arg(downloads)
                     .arg(mtime + kChromiumEpochOffsetMicros));
        sqlite3_close(db);

        firefox = home.home() + QStringLiteral("/.mozilla/firefox/abcd.default-release/places.sqlite");
        QDir().mkpath(QFileInfo(firefox).absolutePath());
        sqlite3_open(QFile::encodeName(firefox).constData(), &db);
        const QString folderUri = QString::fromUtf8(QUrl::fromLocalFile(downloads).toEncoded());
        exec(db, QStringLiteral("PRAGMA journal_mode=WAL;"));
        exec(db, QString::fromLatin1(test::kFirefoxSchema));
        // Place i gets two annotations with ids 2i - 1 and 2i, so place 3 has 5 and 6 and none
        // collide. The time rises with i, which makes file-100000.pdf the latest. The checkpoint
        // comes after COMMIT, moves the log into the database file and empties the log.
        exec(db, QStringLiteral(
                     "BEGIN;"
                     "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1)"
                     " INSERT INTO moz_places (id, url, title, guid) SELECT i, 'https://site' || (i % 500) || '.example/' || i,"
                     " 'page ' || i, 'g' || i FROM n;"
                     "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1)"
                     " INSERT INTO moz_annos (id, place_id, anno_attribute_id, content, dateAdded, lastModified)"
                     " SELECT 2 * i - 1, i, 1, '%2/file-' || i || '.pdf', 1700000000000000 + i, 1700000000000000 + i FROM n"
                     " UNION ALL"
                     " SELECT 2 * i, i, 2, '{\"state\":1,\"endTime\":1700000000000,\"fileSize\":4242}', 1, 1 FROM n;"
                     "COMMIT; PRAGMA wal_checkpoint(TRUNCATE);")
                     .arg(kRows)
                     .arg(folderUri));
        sqlite3_close(db);
    }
};

Fixture &fixture()
{
    static Fixture f;
    return f;
}

void lookUp(benchmark::State &state, bool chromium, bool locked, bool known)
{
    Fixture &f = fixture();
    const QString keep = chromium ? f.chromium : f.firefox;
    const QString away = (chromium ? f.firefox : f.chromium);
    // Only the browser measured has its database in place.
    QFile::rename(away, away + QStringLiteral(".aside"));
    sqlite3 *browser = nullptr;
    if (locked) {
        sqlite3_open(QFile::encodeName(keep).constData(), &browser);
        // In exclusive locking mode a connection keeps its file lock after COMMIT, until it
        // closes. The empty transaction is there to take the lock, and browser must stay open
        // through the loop.
        exec(browser, QStringLiteral("PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE; COMMIT;"));
    }
    DownloadHistory::Options options;
    options.home = f.home.home();
    options.remember = false;
    options.budget = std::chrono::seconds(10);
    for (auto _ : state) {
        const QStringList found = DownloadHistory::whereFroms(known ? f.newest : f.absent, options);
        // True when a known file yields nothing or an unknown one yields an answer; both are
        // errors.
        if (found.isEmpty() == known)
            state.SkipWithError("wrong answer");
        benchmark::DoNotOptimize(found);
    }
    // Closing drops the lock; in the unlocked case browser is null, which sqlite3_close accepts.
    // The rename restores the other database for the next call.
    sqlite3_close(browser);
    QFile::rename(away + QStringLiteral(".aside"), away);
}

// The flags are, in order, Chromium rather than Firefox, locked, and known file.
void BM_OriginChromium100k(benchmark::State &state) { lookUp(state, true, false, true); }
void BM_OriginChromium100kLocked(benchmark::State &state) { lookUp(state, true, true, true); }
void BM_OriginChromium100kAbsent(benchmark::State &state) { lookUp(state, true, false, false); }
void BM_OriginFirefox100k(benchmark::State &state) { lookUp(state, false, false, true); }
void BM_OriginFirefox100kLocked(benchmark::State &state) { lookUp(state, false, true, true); }
void BM_OriginFirefox100kAbsent(benchmark::State &state) { lookUp(state, false, false, false); }

} // namespace

BENCHMARK(BM_OriginChromium100k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OriginChromium100kLocked)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OriginChromium100kAbsent)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OriginFirefox100k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OriginFirefox100kLocked)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OriginFirefox100kAbsent)->Unit(benchmark::kMillisecond);

QUIMO_BENCHMARK_MAIN()
