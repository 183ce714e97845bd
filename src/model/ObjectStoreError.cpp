#include "ObjectStoreError.h"

#include <sqlite3.h>

#include <cerrno>

namespace quimo {

QString ObjectStoreError::description() const
{
    if (code == Code::sqlite && sqliteCode != 0)
        return QStringLiteral("%1 (SQLite error %2)").arg(message).arg(sqliteCode);
    return message;
}

QString ObjectStoreError::whyNotWritten() const
{
    // The system's own error first: SQLite folds a full disk met while
    // syncing, or a file system turned read-only, into a plain I/O error.
    switch (systemErrno) {
    case ENOSPC:
    case EDQUOT:
        return QStringLiteral("the disk is full");
    case EROFS:
        return QStringLiteral("the store is read-only");
    case EACCES:
    case EPERM:
        return QStringLiteral("Quimo may not write to its store");
    default:
        break;
    }
    switch (code) {
    case Code::readOnly:
        return QStringLiteral("the store is read-only");
    case Code::notADatabase:
    case Code::noTables:
        return QStringLiteral("the store file is damaged");
    case Code::io:
        return QStringLiteral("the store file could not be written");
    case Code::sqlite:
        break;
    default:
        return QStringLiteral("the store refused the record");
    }
    switch (sqliteCode & 0xff) {
    case SQLITE_FULL:
        return QStringLiteral("the disk is full");
    case SQLITE_READONLY:
        return QStringLiteral("the store is read-only");
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return QStringLiteral("the store is busy with another program");
    case SQLITE_NOMEM:
        return QStringLiteral("the computer ran out of memory");
    case SQLITE_PERM:
    case SQLITE_AUTH:
        return QStringLiteral("Quimo may not write to its store");
    case SQLITE_IOERR:
    case SQLITE_CANTOPEN:
        return QStringLiteral("the store file could not be written");
    default:
        return QStringLiteral("the store refused the record");
    }
}

} // namespace quimo
