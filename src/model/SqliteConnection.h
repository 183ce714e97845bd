#pragma once

#include "ObjectStoreError.h"

#include <QHash>
#include <QString>

#include <expected>
#include <memory>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace quimo {

class StoreHealth;

// One sqlite3 connection with a cache of prepared statements. Used by one
// thread at a time (the owning context's).
class SqliteConnection
{
public:
    enum class Mode { readWriteCreate, readWrite, readOnly, immutableReadOnly };

    static std::expected<std::shared_ptr<SqliteConnection>, ObjectStoreError> open(const QString &path, Mode mode);
    ~SqliteConnection();
    SqliteConnection(const SqliteConnection &) = delete;
    SqliteConnection &operator=(const SqliteConnection &) = delete;

    sqlite3 *handle() const { return m_db; }
    const QString &path() const { return m_path; }

    std::expected<void, ObjectStoreError> exec(const QString &sql);
    // A cached prepared statement, reset and with bindings cleared. A statement
    // still being stepped (a fetch whose rows wake observers that query again)
    // is never handed out a second time: another one of the same text is.
    std::expected<sqlite3_stmt *, ObjectStoreError> prepare(const QString &sql);
    // Single integer result of a query (first column of the first row), or 0.
    std::expected<qint64, ObjectStoreError> queryInt(const QString &sql);

    bool inTransaction() const;
    // Folds the log into the store file (PRAGMA wal_checkpoint): everything
    // committed before the fold began is then in the file itself, on disk.
    // `passive` holds no writer back and waits for nobody; `full` waits for
    // the writer and for readers still on an older state of the store (busy
    // timeout), holding new writers back meanwhile; `truncate` also empties
    // the log. Fails when part of the log stays unfolded (another connection
    // kept it) or the file could not take it (a full disk); a store that
    // keeps no log has nothing to fold.
    enum class FoldMode { passive, full, truncate };
    std::expected<void, ObjectStoreError> foldLog(FoldMode mode);
    ObjectStoreError lastError(const QString &context) const;

    // Applies the store's connection settings: busy timeout, foreign keys,
    // full sync. WAL is set once per file by the container.
    std::expected<void, ObjectStoreError> configure();

    // The health of the store this connection serves: damage it meets
    // (SQLITE_CORRUPT, SQLITE_NOTADB) is reported there.
    void watchHealth(std::shared_ptr<StoreHealth> health) { m_health = std::move(health); }

private:
    SqliteConnection() = default;
    sqlite3 *m_db = nullptr;
    QString m_path;
    std::shared_ptr<StoreHealth> m_health;
    QHash<QString, std::vector<sqlite3_stmt *>> m_statements;
};

// Resets a statement when it leaves scope.
class StatementReset
{
public:
    explicit StatementReset(sqlite3_stmt *s) : m_stmt(s) {}
    ~StatementReset();
    StatementReset(const StatementReset &) = delete;
    StatementReset &operator=(const StatementReset &) = delete;

private:
    sqlite3_stmt *m_stmt;
};

} // namespace quimo
