#pragma once

// A store file read and written from outside the object store, as another
// program or a failing disk would.

#include <QCryptographicHash>
#include <QFile>
#include <QTest>

#include <sqlite3.h>

namespace quimo::test {

// Runs `sql` on the file with a connection of its own.
inline void execRaw(const QString &path, const QString &sql)
{
    sqlite3 *db = nullptr;
    QCOMPARE(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
    char *message = nullptr;
    const int rc = sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &message);
    const QString text = message ? QString::fromUtf8(message) : QString();
    sqlite3_free(message);
    sqlite3_close(db);
    QVERIFY2(rc == SQLITE_OK, qPrintable(text));
}

// The file's bytes as one hash, to tell whether anything changed them.
inline QByteArray fileHash(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

} // namespace quimo::test
