#include "SqliteConnection.h"

#include "StoreHealth.h"

#include <QFile>
#include <QUrl>

#include <sqlite3.h>

namespace quimo {

namespace {
constexpr int kBusyTimeoutMs = 5000;
}

std::expected<std::shared_ptr<SqliteConnection>, ObjectStoreError> SqliteConnection::open(const QString &path, Mode mode)
{
    std::shared_ptr<SqliteConnection> c(new SqliteConnection);
    c->m_path = path;
    int flags = SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_URI;
    QByteArray name;
    switch (mode) {
    case Mode::readWriteCreate:
        flags |= SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
        break;
    case Mode::readWrite:
        flags |= SQLITE_OPEN_READWRITE;
        break;
    case Mode::readOnly:
        flags |= SQLITE_OPEN_READONLY;
        break;
    case Mode::immutableReadOnly:
        flags |= SQLITE_OPEN_READONLY;
        break;
    }
    // Always a URI, so that a path holding "?" or "#" stays a path.
    QByteArray uri = "file:" + QUrl::toPercentEncoding(QFile::decodeName(QFile::encodeName(path)), "/");
    if (mode == Mode::immutableReadOnly)
        uri += "?immutable=1";
    const int rc = sqlite3_open_v2(uri.constData(), &c->m_db, flags, nullptr);
    if (rc != SQLITE_OK) {
        ObjectStoreError err = c->lastError(QStringLiteral("cannot open the store file"));
        if (rc == SQLITE_CANTOPEN)
            err.code = ObjectStoreError::Code::io;
        return std::unexpected(err);
    }
    sqlite3_extended_result_codes(c->m_db, 1);
    return c;
}

SqliteConnection::~SqliteConnection()
{
    for (const auto &statements : std::as_const(m_statements))
        for (sqlite3_stmt *s : statements)
            sqlite3_finalize(s);
    if (m_db)
        sqlite3_close_v2(m_db);
}

ObjectStoreError SqliteConnection::lastError(const QString &context) const
{
    const int code = m_db ? sqlite3_extended_errcode(m_db) : SQLITE_NOMEM;
    const QString text = m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QStringLiteral("out of memory");
    ObjectStoreError err = ObjectStoreError::make(ObjectStoreError::Code::sqlite, QStringLiteral("%1: %2").arg(context, text), code);
    // Only an error of the file itself has a system error behind it; for
    // any other the last one may be an old one.
    const int primary = code & 0xff;
    if (m_db && (primary == SQLITE_IOERR || primary == SQLITE_FULL || primary == SQLITE_READONLY || primary == SQLITE_CANTOPEN))
        err.systemErrno = sqlite3_system_errno(m_db);
    if (primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT) {
        err.code = ObjectStoreError::Code::notADatabase;
        if (m_health)
            m_health->report(err.message);
    }
    else if (primary == SQLITE_CONSTRAINT)
        err.code = ObjectStoreError::Code::constraint;
    else if (primary == SQLITE_READONLY)
        err.code = ObjectStoreError::Code::readOnly;
    return err;
}

std::expected<void, ObjectStoreError> SqliteConnection::exec(const QString &sql)
{
    char *message = nullptr;
    const int rc = sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, &message);
    sqlite3_free(message);
    if (rc != SQLITE_OK)
        return std::unexpected(lastError(QStringLiteral("statement failed")));
    return {};
}

std::expected<sqlite3_stmt *, ObjectStoreError> SqliteConnection::prepare(const QString &sql)
{
    std::vector<sqlite3_stmt *> &cached = m_statements[sql];
    for (sqlite3_stmt *s : cached) {
        if (sqlite3_stmt_busy(s))
            continue;
        sqlite3_reset(s);
        sqlite3_clear_bindings(s);
        return s;
    }
    sqlite3_stmt *stmt = nullptr;
    const QByteArray utf8 = sql.toUtf8();
    if (sqlite3_prepare_v3(m_db, utf8.constData(), int(utf8.size()), SQLITE_PREPARE_PERSISTENT, &stmt, nullptr) != SQLITE_OK)
        return std::unexpected(lastError(QStringLiteral("cannot prepare statement")));
    cached.push_back(stmt);
    return stmt;
}

std::expected<qint64, ObjectStoreError> SqliteConnection::queryInt(const QString &sql)
{
    auto stmt = prepare(sql);
    if (!stmt)
        return std::unexpected(stmt.error());
    StatementReset reset(*stmt);
    const int rc = sqlite3_step(*stmt);
    if (rc == SQLITE_ROW)
        return sqlite3_column_int64(*stmt, 0);
    if (rc == SQLITE_DONE)
        return 0;
    return std::unexpected(lastError(QStringLiteral("query failed")));
}

bool SqliteConnection::inTransaction() const
{
    return sqlite3_get_autocommit(m_db) == 0;
}

std::expected<void, ObjectStoreError> SqliteConnection::foldLog(FoldMode mode)
{
    const QString name = mode == FoldMode::passive ? QStringLiteral("PASSIVE")
                         : mode == FoldMode::full  ? QStringLiteral("FULL")
                                                   : QStringLiteral("TRUNCATE");
    auto stmt = prepare(QStringLiteral("PRAGMA wal_checkpoint(%1)").arg(name));
    if (!stmt)
        return std::unexpected(stmt.error());
    StatementReset reset(*stmt);
    if (sqlite3_step(*stmt) != SQLITE_ROW)
        return std::unexpected(lastError(QStringLiteral("the log could not be folded into the store")));
    // busy, log frames, frames folded: busy 1, or fewer frames folded than the
    // log held when the fold began, means a reader or writer kept part of the
    // log from the file (frames a writer adds meanwhile are not counted).
    if (sqlite3_column_int(*stmt, 0) != 0 || sqlite3_column_int(*stmt, 1) != sqlite3_column_int(*stmt, 2))
        return std::unexpected(ObjectStoreError::make(ObjectStoreError::Code::sqlite,
                                                      QStringLiteral("another connection kept part of the log from being folded into the store"),
                                                      SQLITE_BUSY));
    if (mode != FoldMode::passive)
        return {};
    // A passive fold syncs the store file only when no writer added to the
    // log while it ran; what it wrote into the file is synced here, through
    // SQLite's own handle of the file, so that a fold that took the log has
    // it on the disk.
    sqlite3_file *file = nullptr;
    if (sqlite3_file_control(m_db, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK || !file || !file->pMethods)
        return std::unexpected(ObjectStoreError::make(ObjectStoreError::Code::io, QStringLiteral("the store file could not be synced")));
    if (const int rc = file->pMethods->xSync(file, SQLITE_SYNC_NORMAL); rc != SQLITE_OK)
        return std::unexpected(ObjectStoreError::make(ObjectStoreError::Code::io, QStringLiteral("the store file could not be synced"), rc));
    return {};
}

std::expected<void, ObjectStoreError> SqliteConnection::configure()
{
    sqlite3_busy_timeout(m_db, kBusyTimeoutMs);
    if (auto r = exec(QStringLiteral("PRAGMA foreign_keys=ON")); !r)
        return r;
    return exec(QStringLiteral("PRAGMA synchronous=FULL"));
}

StatementReset::~StatementReset()
{
    if (m_stmt)
        sqlite3_reset(m_stmt);
}

} // namespace quimo
