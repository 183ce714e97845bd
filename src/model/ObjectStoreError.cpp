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
    // Every cause is brought to SQLite's primary code, which has one text.
    int cause = sqliteCode & 0xff;
    switch (systemErrno) {
    case ENOSPC:
    case EDQUOT:
        cause = SQLITE_FULL;
        break;
    case EROFS:
        cause = SQLITE_READONLY;
        break;
    case EACCES:
    case EPERM:
        cause = SQLITE_PERM;
        break;
    default:
        switch (code) {
        case Code::sqlite:
            break;
        case Code::readOnly:
            cause = SQLITE_READONLY;
            break;
        case Code::notADatabase:
        case Code::noTables:
            cause = SQLITE_CORRUPT;
            break;
        case Code::io:
            cause = SQLITE_IOERR;
            break;
        default:
            cause = SQLITE_ERROR;
            break;
        }
    }
    switch (cause) {
    case SQLITE_FULL:
        return QStringLiteral("the disk is full");
    case SQLITE_READONLY:
        return QStringLiteral("the store is read-only");
    case SQLITE_PERM:
    case SQLITE_AUTH:
        return QStringLiteral("Quimo may not write to its store");
    case SQLITE_CORRUPT:
        return QStringLiteral("the store file is damaged");
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return QStringLiteral("the store is busy with another program");
    case SQLITE_NOMEM:
        return QStringLiteral("the computer ran out of memory");
    case SQLITE_IOERR:
    case SQLITE_CANTOPEN:
        return QStringLiteral("the store file could not be written");
    default:
        return QStringLiteral("the store refused the record");
    }
}

} // namespace quimo
