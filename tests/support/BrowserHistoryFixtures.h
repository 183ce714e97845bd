/*
 * Creates SQLite history databases and fills them with download rows. A Db opens the file and runs
 * a schema, after which the add functions insert rows through its exec. Chromium times are derived
 * from the downloaded file on disk, so that file must exist with its final modification time
 * before its row is added.
 */
#pragma once

// Builders of the browsers' download-history databases for tests and
// benchmarks: a database in the browsers' own layout, Chromium downloads with
// their address chains, Firefox download annotations.

#include "BrowserHistorySchemas.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>
#include <QTest>

#include <sqlite3.h>
#include <sys/stat.h>

namespace quimo::test {

// Microseconds between 1601-01-01, where Chromium starts counting, and the Unix epoch of 1970.
constexpr qint64 kChromiumEpochOffsetMicros = 11'644'473'600LL * 1'000'000;

// Owns the connection until destruction; helpers take it by reference because a copy would close
// the same handle again.
class Db
{
public:
    Db(const QString &path, const char *schema)
    {
        // SQLite creates a missing database file but not its parent directories.
        QDir().mkpath(QFileInfo(path).absolutePath());
        QVERIFY(sqlite3_open(QFile::encodeName(path).constData(), &db) == SQLITE_OK);
        exec(schema);
    }
    ~Db() { sqlite3_close(db); }
    void exec(const QString &sql)
    {
        char *error = nullptr;
        const int rc = sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &error);
        QVERIFY2(rc == SQLITE_OK, error);
    }
    sqlite3 *db = nullptr;
};

// Makes an SQL text literal by doubling apostrophes: it's becomes 'it''s'. A null string becomes
// '', which satisfies NOT NULL columns.
inline QString quoted(const QString &s)
{
    QString q = s;
    q.replace(u'\'', QStringLiteral("''"));
    return u'\'' + q + u'\'';
}

inline qint64 modifiedMicros(const QString &path)
{
    // lstat reads a symbolic link's own time, not that of the file it points to.
    struct stat st {};
    ::lstat(QFile::encodeName(path).constData(), &st);
    // Nanoseconds are cut to whole microseconds: 3 s and 2,500 ns give 3,000,002.
    return qint64(st.st_mtim.tv_sec) * 1'000'000 + st.st_mtim.tv_nsec / 1000;
}

// One Chromium download of `target`, ended `endOffsetSeconds` after the file's
// modification time, through the addresses of `chain`.
inline void addChromiumDownload(Db &db, int id, const QString &target, qint64 size, qint64 endOffsetSeconds,
                         const QStringList &chain, const QString &referrer, const QString &tabUrl = {})
{
    // A file modified at Unix second 1,000 with an offset of 2 ends at 11,644,474,602,000,000. A
    // negative offset puts the end before the modification time.
    const qint64 end = modifiedMicros(target) + kChromiumEpochOffsetMicros + endOffsetSeconds * 1'000'000;
    // Values are positional, so their order must follow the columns of kChromiumSchema. The start
    // is five seconds before the end, and received and total bytes are equal.
    db.exec(QStringLiteral("INSERT INTO downloads VALUES (%1,'guid-%1',%2,%2,%3,%4,%4,1,0,0,X'',%5,0,0,0,%6,'',''"
                           ",%7,'','GET','','','','','','application/pdf','application/pdf')")
                .arg(id)
                .arg(quoted(target))
                .arg(end - 5'000'000)
                .arg(size)
                .arg(end)
                .arg(quoted(referrer), quoted(tabUrl)));
    // The list position becomes chain_index, so the chain must be passed in the order the
    // addresses were followed.
    for (int i = 0; i < chain.size(); ++i)
        db.exec(QStringLiteral("INSERT INTO downloads_url_chains VALUES (%1,%2,%3)").arg(id).arg(i).arg(quoted(chain[i])));
}

inline void addFirefoxDownload(Db &db, int id, const QString &sourceUrl, const QByteArray &destinationUri, qint64 dateAdded)
{
    // The id doubles as the place id that the annotation refers to, so it must be unique within
    // the database.
    db.exec(QStringLiteral("INSERT INTO moz_places (id, url, title, guid) VALUES (%1, %2, 'x', 'g%1')").arg(id).arg(quoted(sourceUrl)));
    db.exec(QStringLiteral("INSERT INTO moz_annos (place_id, anno_attribute_id, content, dateAdded, lastModified)"
                           " VALUES (%1, 1, %2, %3, %3)")
                .arg(id)
                .arg(quoted(QString::fromUtf8(destinationUri)))
                .arg(dateAdded));
}


// Where a Chromium-family browser keeps a profile's history under `home`.
inline QString chromiumHistoryPath(const QString &home, const QString &browser = QStringLiteral("google-chrome"),
                                   const QString &profile = QStringLiteral("Default"))
{
    return home + QStringLiteral("/.config/%1/%2/History").arg(browser, profile);
}

} // namespace quimo::test
