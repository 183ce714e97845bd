#include "ModelContainer.h"

#include "LogFold.h"
#include "ModelContext.h"
#include "SqliteConnection.h"
#include "core/FileOps.h"
#include "core/Log.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>
#include <QElapsedTimer>
#include <QUuid>

#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

namespace quimo {

namespace {

using Code = ObjectStoreError::Code;

const QString kMetadataTable = QStringLiteral("quimo_metadata");
// How often open() takes its decision again when another process changed the
// file in between.
constexpr int kOpenAttempts = 4;
// How long and how often the switch to write-ahead logging is tried again
// while another connection holds the file.
constexpr int kBusyWaitMs = 5000;
constexpr int kBusyRetryMs = 10;

std::optional<SchemaVersion> parseVersion(const QString &text)
{
    const QStringList parts = text.split(QLatin1Char('.'));
    if (parts.size() != 3)
        return std::nullopt;
    SchemaVersion v;
    bool ok[3] = {};
    v.major = parts[0].toInt(&ok[0]);
    v.minor = parts[1].toInt(&ok[1]);
    v.patch = parts[2].toInt(&ok[2]);
    if (!ok[0] || !ok[1] || !ok[2] || v.major <= 0)
        return std::nullopt;
    return v;
}

std::expected<QString, ObjectStoreError> metadataValue(SqliteConnection &c, const QString &key)
{
    auto stmt = c.prepare(QStringLiteral("SELECT value FROM %1 WHERE key = ?").arg(quoteIdentifier(kMetadataTable)));
    if (!stmt)
        return std::unexpected(stmt.error());
    StatementReset reset(*stmt);
    const QByteArray k = key.toUtf8();
    sqlite3_bind_text(*stmt, 1, k.constData(), int(k.size()), SQLITE_TRANSIENT);
    const int rc = sqlite3_step(*stmt);
    if (rc == SQLITE_ROW)
        return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(*stmt, 0)));
    if (rc == SQLITE_DONE)
        return QString();
    return std::unexpected(c.lastError(QStringLiteral("cannot read the store's metadata")));
}

std::expected<void, ObjectStoreError> setMetadataValue(SqliteConnection &c, const QString &key, const QString &value)
{
    auto stmt = c.prepare(QStringLiteral("INSERT OR REPLACE INTO %1 (key, value) VALUES (?, ?)").arg(quoteIdentifier(kMetadataTable)));
    if (!stmt)
        return std::unexpected(stmt.error());
    StatementReset reset(*stmt);
    const QByteArray k = key.toUtf8(), v = value.toUtf8();
    sqlite3_bind_text(*stmt, 1, k.constData(), int(k.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(*stmt, 2, v.constData(), int(v.size()), SQLITE_TRANSIENT);
    if (sqlite3_step(*stmt) != SQLITE_DONE)
        return std::unexpected(c.lastError(QStringLiteral("cannot write the store's metadata")));
    return {};
}

// Marks the file with `version` (inside the caller's transaction) and gives it
// a store identifier when it has none yet.
std::expected<void, ObjectStoreError> writeMark(SqliteConnection &c, const SchemaVersion &version)
{
    if (auto r = c.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (key TEXT PRIMARY KEY, value TEXT NOT NULL)").arg(quoteIdentifier(kMetadataTable))); !r)
        return r;
    if (auto r = setMetadataValue(c, QStringLiteral("versionIdentifier"), version.text()); !r)
        return r;
    auto id = metadataValue(c, QStringLiteral("storeIdentifier"));
    if (!id)
        return std::unexpected(id.error());
    if (id->isEmpty())
        if (auto r = setMetadataValue(c, QStringLiteral("storeIdentifier"), QUuid::createUuid().toString(QUuid::WithoutBraces)); !r)
            return r;
    return c.exec(QStringLiteral("PRAGMA user_version = %1").arg(version.major));
}

std::expected<void, ObjectStoreError> useWriteAheadLog(SqliteConnection &c)
{
    auto stmt = c.prepare(QStringLiteral("PRAGMA journal_mode=WAL"));
    if (!stmt)
        return std::unexpected(stmt.error());
    StatementReset reset(*stmt);
    // Two processes switching a new file at once: SQLite answers one of them
    // "busy" at once, without waiting, to avoid a deadlock. The other one
    // finishes the switch within moments; wait for it as the busy timeout would.
    int rc = sqlite3_step(*stmt);
    for (int waited = 0; (rc & 0xff) == SQLITE_BUSY && waited < kBusyWaitMs; waited += kBusyRetryMs) {
        sqlite3_reset(*stmt);
        sqlite3_sleep(kBusyRetryMs);
        rc = sqlite3_step(*stmt);
    }
    if (rc != SQLITE_ROW)
        return std::unexpected(c.lastError(QStringLiteral("cannot switch to write-ahead logging")));
    const QString mode = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(*stmt, 0)));
    if (mode.compare(QStringLiteral("wal"), Qt::CaseInsensitive) != 0)
        return std::unexpected(ObjectStoreError::make(Code::sqlite, QStringLiteral("the store refused write-ahead logging (%1)").arg(mode)));
    return {};
}

// Holds one read transaction on `c` from construction until end() or
// destruction, so that several reads see the file as it was at one moment.
// Inside a transaction the caller already holds, it adds nothing.
class ReadSnapshot
{
public:
    explicit ReadSnapshot(SqliteConnection &c)
        : m_c(c), m_own(!c.inTransaction() && c.exec(QStringLiteral("BEGIN")).has_value())
    {
    }
    ~ReadSnapshot() { end(); }
    ReadSnapshot(const ReadSnapshot &) = delete;
    ReadSnapshot &operator=(const ReadSnapshot &) = delete;

    // Lets go of the snapshot, e.g. before a writing transaction begins.
    void end()
    {
        if (m_own)
            (void)m_c.exec(QStringLiteral("COMMIT"));
        m_own = false;
    }

private:
    SqliteConnection &m_c;
    bool m_own;
};

// Runs `body` in one BEGIN IMMEDIATE transaction; any error rolls it back.
std::expected<void, ObjectStoreError> inTransaction(SqliteConnection &c, const std::function<std::expected<void, ObjectStoreError>()> &body)
{
    if (auto r = c.exec(QStringLiteral("BEGIN IMMEDIATE")); !r)
        return r;
    auto result = body();
    if (result)
        result = c.exec(QStringLiteral("COMMIT"));
    if (!result)
        (void)c.exec(QStringLiteral("ROLLBACK"));
    return result;
}

// The record tables whose key column is not AUTOINCREMENT (made before keys
// were never reused).
std::expected<QStringList, ObjectStoreError> tablesReusingKeys(SqliteConnection &c, const VersionedSchema &schema)
{
    auto stmt = c.prepare(QStringLiteral("SELECT sql FROM sqlite_master WHERE type = 'table' AND name = ?"));
    if (!stmt)
        return std::unexpected(stmt.error());
    QStringList out;
    for (const auto &entity : schema.models()) {
        StatementReset reset(*stmt);
        const QByteArray name = entity.name.toUtf8();
        sqlite3_bind_text(*stmt, 1, name.constData(), int(name.size()), SQLITE_TRANSIENT);
        const int rc = sqlite3_step(*stmt);
        if (rc == SQLITE_ROW) {
            const QString sql = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(*stmt, 0)));
            if (!sql.contains(QLatin1String(kKeyColumnDefinition)))
                out << entity.name;
        } else if (rc != SQLITE_DONE) {
            return std::unexpected(c.lastError(QStringLiteral("cannot read the definition of %1").arg(entity.name)));
        }
    }
    return out;
}

// A step of the current version: every table whose keys could be given out
// again is rebuilt with the AUTOINCREMENT key, each row keeping its key and
// values, so that from here on no key is reused. Runs in its own transaction
// (foreign keys can only be switched off outside one) and looks again after
// taking the write lock, as another process may have rebuilt meanwhile.
std::expected<void, ObjectStoreError> rebuildTablesReusingKeys(SqliteConnection &c, const VersionedSchema &schema)
{
    auto pending = tablesReusingKeys(c, schema);
    if (!pending)
        return std::unexpected(pending.error());
    if (pending->isEmpty())
        return {};
    // With foreign keys on, dropping the old table would run the delete rules
    // on the rows that refer to it.
    if (auto r = c.exec(QStringLiteral("PRAGMA foreign_keys=OFF")); !r)
        return r;
    auto result = inTransaction(c, [&]() -> std::expected<void, ObjectStoreError> {
        auto tables = tablesReusingKeys(c, schema);
        if (!tables)
            return std::unexpected(tables.error());
        for (const QString &name : std::as_const(*tables)) {
            const EntitySpec &entity = *schema.entity(name);
            const QString rebuilt = QStringLiteral("quimo_rebuild_") + name;
            QStringList columns;
            for (const auto &column : entity.columnNames())
                columns << quoteIdentifier(column);
            const QString list = columns.join(QStringLiteral(", "));
            QStringList statements{
                schema.createStatement(entity, rebuilt),
                QStringLiteral("INSERT INTO %1 (%2) SELECT %2 FROM %3").arg(quoteIdentifier(rebuilt), list, quoteIdentifier(name)),
                QStringLiteral("DROP TABLE %1").arg(quoteIdentifier(name)),
                QStringLiteral("ALTER TABLE %1 RENAME TO %2").arg(quoteIdentifier(rebuilt), quoteIdentifier(name)),
            };
            statements << schema.indexStatements(entity);
            for (const auto &sql : std::as_const(statements))
                if (auto r = c.exec(sql); !r)
                    return r;
        }
        return {};
    });
    auto restored = c.exec(QStringLiteral("PRAGMA foreign_keys=ON"));
    if (!result)
        return result;
    return restored;
}

// The structural part of a stage: new tables, new columns. Nothing is removed
// or renamed between versions; a schema pair that asks for it has no
// lightweight path.
std::expected<void, ObjectStoreError> applyStructure(SqliteConnection &c, const VersionedSchema &from, const VersionedSchema &to)
{
    for (const auto &old : from.models())
        if (!to.entity(old.name))
            return std::unexpected(ObjectStoreError::make(Code::noMigrationPath, QStringLiteral("%1 would lose the record type %2").arg(to.versionIdentifier().text(), old.name)));
    for (const auto &entity : to.models()) {
        const EntitySpec *old = from.entity(entity.name);
        QStringList statements;
        if (!old) {
            statements = to.createStatements(entity);
        } else {
            for (const auto &f : old->fields)
                if (entity.fieldIndex(f.name) < 0)
                    return std::unexpected(ObjectStoreError::make(Code::noMigrationPath, QStringLiteral("%1 would lose the field %2.%3").arg(to.versionIdentifier().text(), entity.name, f.name)));
            for (const auto &f : entity.fields)
                if (f.hasColumn && old->fieldIndex(f.name) < 0)
                    statements << to.addFieldStatements(entity, f);
        }
        for (const auto &sql : statements)
            if (auto r = c.exec(sql); !r)
                return r;
    }
    return {};
}

// How long the check may look the whole file over. A store of the history's
// full 50,000 rows is read in a small part of it; past it the check gives way
// (damage met later still stops every write, see StoreHealth) rather than
// hold every save back.
constexpr int kCheckBudgetMs = 5000;
// The check thread's niceness (the start-up threads keep 0).
constexpr int kCheckNice = 10;
// A file this small is checked in a few milliseconds: open() waits for it.
constexpr qint64 kSmallFileBytes = 4 * 1024 * 1024;

// Asks SQLite whether the file is whole: every page of every table and index
// read, b-tree structure and record formats checked (PRAGMA quick_check; the
// full integrity_check would also compare every index with its table, many
// times the cost). Changes nothing.
std::expected<void, ObjectStoreError> checkWhole(SqliteConnection &c)
{
    QElapsedTimer clock;
    clock.start();
    struct Budget {
        QElapsedTimer *clock;
        bool exceeded = false;
    } budget{&clock};
    sqlite3_progress_handler(c.handle(), 10000, [](void *context) -> int {
        auto *b = static_cast<Budget *>(context);
        b->exceeded = b->clock->elapsed() > kCheckBudgetMs;
        return b->exceeded ? 1 : 0;
    }, &budget);
    struct Unhook {
        sqlite3 *db;
        ~Unhook() { sqlite3_progress_handler(db, 0, nullptr, nullptr); }
    } unhook{c.handle()};
    auto stmt = c.prepare(QStringLiteral("PRAGMA quick_check(1)"));
    if (!stmt) {
        if (budget.exceeded)
            return {};
        return std::unexpected(stmt.error());
    }
    StatementReset reset(*stmt);
    const int rc = sqlite3_step(*stmt);
    if (rc == SQLITE_ROW) {
        // One line of the log: SQLite puts the database's name on a line of its own.
        const QString verdict = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(*stmt, 0)))
                                    .split(QLatin1Char('\n'), Qt::SkipEmptyParts)
                                    .join(QStringLiteral("; "));
        if (verdict == QLatin1String("ok")) {
            Log::timingFields(QStringLiteral("store_check=%1ms").arg(double(clock.nsecsElapsed()) / 1e6, 0, 'f', 1));
            return {};
        }
        return std::unexpected(ObjectStoreError::make(Code::notADatabase, QStringLiteral("the store file is damaged (%1)").arg(verdict), SQLITE_CORRUPT));
    }
    if (budget.exceeded) {
        Log::warning(QStringLiteral("ModelContainer"), QStringLiteral("the store's check gave way after %1 ms; opened unchecked").arg(clock.elapsed()));
        return {};
    }
    ObjectStoreError e = c.lastError(QStringLiteral("the store file could not be checked"));
    if (e.code == Code::notADatabase)
        e.message = QStringLiteral("the store file is damaged (%1)").arg(e.message);
    return std::unexpected(e);
}

bool pathExists(const QString &path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

// Runs checkWhole on a connection of its own, beside the opening, and tells
// `health` what it found. Only the path and the health are shared with it.
void checkBeside(const QString &path, std::shared_ptr<StoreHealth> health)
{
    health->beginCheck();
    std::thread([path, health = std::move(health)] {
        // Below the start-up's own work, which it must not hold back; a
        // save that needs the verdict waits for it all the same.
        (void)::setpriority(PRIO_PROCESS, pid_t(::syscall(SYS_gettid)), kCheckNice);
        std::optional<QString> damage;
        auto opened = SqliteConnection::open(path, SqliteConnection::Mode::readWrite);
        std::expected<void, ObjectStoreError> checked;
        if (!opened)
            checked = std::unexpected(opened.error());
        else if (checked = (*opened)->configure(); checked)
            checked = checkWhole(**opened);
        if (!checked && checked.error().code == Code::notADatabase)
            damage = checked.error().description();
        else if (!checked && pathExists(path)) // a store removed meanwhile has nothing left to check
            Log::warning(QStringLiteral("ModelContainer"), QStringLiteral("the store could not be checked: ") + checked.error().description());
        health->endCheck(damage);
    }).detach();
}

// A new store is made whole under a hidden name beside its place and then
// renamed into place without replacing, so the store's own name never holds a
// file without tables: one found like that lost its contents (a write-ahead
// log deleted or never copied) and is refused, not taken for a new store.
std::expected<void, ObjectStoreError> makeNewStore(const QString &path, const VersionedSchema &schema)
{
    const QFileInfo place(path);
    const QString temp = place.absolutePath() + QStringLiteral("/.") + place.fileName() + QStringLiteral(".new-")
        + QUuid::createUuid().toString(QUuid::Id128);
    const auto removeTemp = [&] {
        for (const QString &suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
            ::unlink(QFile::encodeName(temp + suffix).constData());
    };
    {
        auto opened = SqliteConnection::open(temp, SqliteConnection::Mode::readWriteCreate);
        if (!opened)
            return std::unexpected(opened.error());
        SqliteConnection &c = **opened;
        auto made = [&]() -> std::expected<void, ObjectStoreError> {
            if (auto r = c.configure(); !r)
                return r;
            if (auto r = useWriteAheadLog(c); !r)
                return r;
            return inTransaction(c, [&]() -> std::expected<void, ObjectStoreError> {
                for (const auto &sql : schema.createStatements())
                    if (auto e = c.exec(sql); !e)
                        return e;
                return writeMark(c, schema.versionIdentifier());
            });
        }();
        if (!made) {
            opened->reset();
            removeTemp();
            return made;
        }
        // Closing the only connection folds the log into the file.
    }
    if (auto moved = FileOps::moveNoReplace(temp, path, FileOps::AcrossFileSystems::refuse); !moved) {
        removeTemp();
        // Another process made the store meanwhile: it is opened as found.
        if (moved.error().code == EEXIST)
            return {};
        return std::unexpected(ObjectStoreError::make(Code::io, QStringLiteral("the new store could not be put in place: %1").arg(moved.error().message)));
    }
    removeTemp(); // its emptied log and index, where SQLite left them
    return {};
}

} // namespace

ModelContainer::ModelContainer(SchemaPtr schema, ModelConfiguration configuration, QString storeIdentifier,
                               std::shared_ptr<StoreHealth> health)
    : m_schema(std::move(schema)), m_configuration(std::move(configuration)), m_storeIdentifier(std::move(storeIdentifier)),
      m_health(std::move(health))
{
    if (m_configuration.allowsSave)
        m_logFold = std::make_shared<LogFold>(m_configuration.path, m_health);
}

ModelContainer::~ModelContainer() = default;

ModelContext &ModelContainer::mainContext()
{
    return *m_mainContext;
}

std::expected<std::unique_ptr<ModelContext>, ObjectStoreError> ModelContainer::makeContext() const
{
    return ModelContext::create(*this);
}

std::expected<ModelContainer::Inspection, ObjectStoreError> ModelContainer::inspect(SqliteConnection &c)
{
    // Everything below is read from one snapshot: another process committing
    // its new store between two of the reads would otherwise show tables
    // without their mark, or a mark without its table.
    ReadSnapshot snapshot(c);
    Inspection result;
    auto stmt = c.prepare(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' ORDER BY name"));
    if (!stmt) {
        ObjectStoreError e = stmt.error();
        if (e.code == Code::notADatabase)
            e.message = QStringLiteral("the file is not a store database (%1)").arg(e.message);
        return std::unexpected(e);
    }
    bool hasMetadata = false;
    {
        StatementReset reset(*stmt);
        for (;;) {
            const int rc = sqlite3_step(*stmt);
            if (rc == SQLITE_DONE)
                break;
            if (rc != SQLITE_ROW) {
                ObjectStoreError e = c.lastError(QStringLiteral("cannot read the file's tables"));
                if (e.code == Code::notADatabase)
                    e.message = QStringLiteral("the file is not a store database (%1)").arg(e.message);
                return std::unexpected(e);
            }
            const QString name = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(*stmt, 0)));
            if (name == kMetadataTable)
                hasMetadata = true;
            else
                result.tables << name;
        }
    }
    auto userVersion = c.queryInt(QStringLiteral("PRAGMA user_version"));
    if (!userVersion)
        return std::unexpected(userVersion.error());
    if (!hasMetadata && *userVersion == 0) {
        result.shape = result.tables.isEmpty() ? Inspection::Shape::empty : Inspection::Shape::unmarkedTables;
        return result;
    }
    result.shape = Inspection::Shape::foreign;
    if (hasMetadata && *userVersion > 0) {
        auto text = metadataValue(c, QStringLiteral("versionIdentifier"));
        if (!text)
            return result;
        if (auto v = parseVersion(*text); v && v->major == *userVersion) {
            result.shape = Inspection::Shape::marked;
            result.version = v->major;
            result.versionIdentifier = *v;
        }
    }
    return result;
}

std::expected<bool, ObjectStoreError> ModelContainer::hasExactTables(SqliteConnection &c, const VersionedSchema &schema)
{
    // The table list and each table's columns come from one snapshot, or a
    // migration committed in between would pair old tables with new columns.
    ReadSnapshot snapshot(c);
    auto inspection = inspect(c);
    if (!inspection)
        return std::unexpected(inspection.error());
    QSet<QString> expected;
    for (const auto &e : schema.models())
        expected.insert(e.name);
    if (QSet<QString>(inspection->tables.begin(), inspection->tables.end()) != expected)
        return false;
    for (const auto &entity : schema.models()) {
        auto stmt = c.prepare(QStringLiteral("SELECT name FROM pragma_table_info(?)"));
        if (!stmt)
            return std::unexpected(stmt.error());
        StatementReset reset(*stmt);
        const QByteArray name = entity.name.toUtf8();
        sqlite3_bind_text(*stmt, 1, name.constData(), int(name.size()), SQLITE_TRANSIENT);
        QSet<QString> columns;
        int rc;
        while ((rc = sqlite3_step(*stmt)) == SQLITE_ROW)
            columns.insert(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(*stmt, 0))));
        if (rc != SQLITE_DONE)
            return std::unexpected(c.lastError(QStringLiteral("cannot read the columns of %1").arg(entity.name)));
        const QStringList wanted = entity.columnNames();
        if (columns != QSet<QString>(wanted.begin(), wanted.end()))
            return false;
    }
    return true;
}

std::expected<ModelContainer::Inspection, ObjectStoreError> ModelContainer::inspectFile(const QString &path, const VersionedSchema &compareWith)
{
    const auto regularFile = [](const QString &p) {
        struct stat st {};
        return ::lstat(QFile::encodeName(p).constData(), &st) == 0 && S_ISREG(st.st_mode);
    };
    if (!regularFile(path))
        return std::unexpected(ObjectStoreError::make(Code::io, QStringLiteral("not a regular file")));
    {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            return std::unexpected(ObjectStoreError::make(Code::io, QStringLiteral("cannot read the file")));
        if (f.read(16) != QByteArray("SQLite format 3\0", 16))
            return std::unexpected(ObjectStoreError::make(Code::notADatabase, QStringLiteral("the file is not an SQLite database")));
    }

    auto examine = [&](SqliteConnection &c) -> std::expected<Inspection, ObjectStoreError> {
        auto inspection = inspect(c);
        if (!inspection)
            return inspection;
        auto exact = hasExactTables(c, compareWith);
        if (!exact)
            return std::unexpected(exact.error());
        inspection->tablesMatch = *exact;
        return inspection;
    };

    const QString wal = path + QStringLiteral("-wal");
    if (QFileInfo(wal).size() <= 0 && !QFileInfo(wal).isSymLink()) {
        auto c = SqliteConnection::open(path, SqliteConnection::Mode::immutableReadOnly);
        if (!c)
            return std::unexpected(c.error());
        return examine(**c);
    }
    // Recent changes may live only in the log: read a private copy of both.
    if (!regularFile(wal))
        return std::unexpected(ObjectStoreError::make(Code::io, QStringLiteral("the write-ahead log is not a regular file")));
    QTemporaryDir dir;
    if (!dir.isValid())
        return std::unexpected(ObjectStoreError::make(Code::io, QStringLiteral("cannot make a temporary folder")));
    const QString copy = dir.filePath(QStringLiteral("inspect.store"));
    if (auto r = FileOps::copyNoFollow(path, copy); !r)
        return std::unexpected(ObjectStoreError::make(Code::io, r.error().message));
    if (auto r = FileOps::copyNoFollow(wal, copy + QStringLiteral("-wal")); !r)
        return std::unexpected(ObjectStoreError::make(Code::io, r.error().message));
    auto c = SqliteConnection::open(copy, SqliteConnection::Mode::readWrite);
    if (!c)
        return std::unexpected(c.error());
    return examine(**c);
}

std::expected<std::shared_ptr<ModelContainer>, ObjectStoreError> ModelContainer::open(SchemaPtr schema, const MigrationPlan *plan,
                                                                                     const ModelConfiguration &configuration)
{
    const bool existed = pathExists(configuration.path);
    // A log without its store holds changes of a file that is gone: neither
    // a new store under it nor one without it is that store.
    if (!existed && pathExists(configuration.path + QStringLiteral("-wal")))
        return std::unexpected(ObjectStoreError::make(Code::noTables, QStringLiteral("the store file is missing but its write-ahead log is there")));
    if (!existed && configuration.allowsSave)
        if (auto made = makeNewStore(configuration.path, *schema); !made)
            return std::unexpected(made.error());
    auto opened = SqliteConnection::open(configuration.path, configuration.allowsSave ? SqliteConnection::Mode::readWrite
                                                                                      : SqliteConnection::Mode::readOnly);
    if (!opened)
        return std::unexpected(opened.error());
    SqliteConnection &c = **opened;
    // SQLite opens a file it may not write read-only without a word; every
    // save would then fail only once something (a file's move) already
    // counted on it. A store that turns read-only later is still read.
    if (configuration.allowsSave && sqlite3_db_readonly(c.handle(), "main") == 1)
        return std::unexpected(ObjectStoreError::make(Code::readOnly, QStringLiteral("the store file cannot be written (it is read-only)"), SQLITE_READONLY));
    if (auto r = c.configure(); !r)
        return std::unexpected(r.error());
    // A file found damaged is left exactly as it is: no stage, no mark, no
    // rebuild touches it. The check reads every page, so it runs beside the
    // opening; whatever writes here first waits for its verdict.
    auto health = std::make_shared<StoreHealth>();
    if (existed)
        checkBeside(configuration.path, health);
    auto verdict = [&](int waitMs) -> std::expected<void, ObjectStoreError> {
        if (health->waitForCheck(waitMs) && health->isDamaged())
            return std::unexpected(ObjectStoreError::make(Code::notADatabase, health->firstDamage(), SQLITE_CORRUPT));
        return {};
    };
    const SchemaVersion target = schema->versionIdentifier();
    const auto readOnlyError = ObjectStoreError::make(Code::readOnly, QStringLiteral("the store needs changes but was opened without writes"));
    auto requireExact = [&](const VersionedSchema &s) -> std::expected<void, ObjectStoreError> {
        auto exact = hasExactTables(c, s);
        if (!exact)
            return std::unexpected(exact.error());
        if (!*exact)
            return std::unexpected(ObjectStoreError::make(Code::structureMismatch, QStringLiteral("the store's tables do not match schema %1").arg(s.versionIdentifier().text())));
        return {};
    };

    // What the file holds is read before any lock is taken, and another
    // process may make or migrate the same store meanwhile. The decision reads
    // the mark, the tables and their columns from one snapshot, so it never
    // pairs an old mark with migrated tables; each writing transaction looks
    // again once it holds the write lock, and when the file has changed the
    // decision is taken again from what it holds now.
    bool changedMeanwhile = false;
    std::expected<Inspection, ObjectStoreError> inspection;
    auto unchangedSince = [&]() -> std::expected<void, ObjectStoreError> {
        auto now = inspect(c);
        if (!now)
            return std::unexpected(now.error());
        if (now->shape != inspection->shape || now->versionIdentifier != inspection->versionIdentifier || now->tables != inspection->tables) {
            changedMeanwhile = true;
            return std::unexpected(ObjectStoreError::make(Code::sqlite, QStringLiteral("the store changed while it was being opened")));
        }
        return {};
    };
    for (int attempt = 1;; ++attempt) {
        changedMeanwhile = false;
        ReadSnapshot snapshot(c);
        inspection = inspect(c);
        if (!inspection)
            return std::unexpected(inspection.error());
        auto decided = [&]() -> std::expected<void, ObjectStoreError> {
            switch (inspection->shape) {
            case Inspection::Shape::empty:
                // New stores arrive whole (makeNewStore): a file without
                // tables lost what it held.
                return std::unexpected(ObjectStoreError::make(
                    Code::noTables, QFileInfo::exists(configuration.path + QStringLiteral("-wal"))
                                        ? QStringLiteral("the store file holds no tables")
                                        : QStringLiteral("the store file holds no tables and has no write-ahead log beside it")));
            case Inspection::Shape::foreign:
                return std::unexpected(ObjectStoreError::make(Code::foreignStore, QStringLiteral("the file carries a version mark that is not this store's")));
            case Inspection::Shape::unmarkedTables: {
                if (plan)
                    return std::unexpected(ObjectStoreError::make(Code::unmarkedStore, QStringLiteral("the store carries no schema version mark")));
                auto exact = hasExactTables(c, *schema);
                if (!exact)
                    return std::unexpected(exact.error());
                if (!*exact)
                    return std::unexpected(ObjectStoreError::make(Code::foreignStore, QStringLiteral("the file's tables are not those of schema %1").arg(target.text())));
                if (!configuration.allowsSave)
                    return std::unexpected(readOnlyError);
                if (auto r = verdict(-1); !r)
                    return r;
                snapshot.end();
                if (auto r = useWriteAheadLog(c); !r)
                    return std::unexpected(r.error());
                if (auto r = inTransaction(c, [&]() -> std::expected<void, ObjectStoreError> {
                        if (auto u = unchangedSince(); !u)
                            return u;
                        return writeMark(c, target);
                    });
                    !r)
                    return std::unexpected(r.error());
                return {};
            }
            case Inspection::Shape::marked: {
                const SchemaVersion found = inspection->versionIdentifier;
                if (found == target) {
                    if (auto r = requireExact(*schema); !r)
                        return std::unexpected(r.error());
                    snapshot.end();
                    if (configuration.allowsSave)
                        if (auto r = useWriteAheadLog(c); !r)
                            return std::unexpected(r.error());
                    break;
                }
                if (found > target)
                    return std::unexpected(ObjectStoreError::make(Code::newerVersion, QStringLiteral("the store was written with schema %1, newer than %2").arg(found.text(), target.text())));
                if (!plan)
                    return std::unexpected(ObjectStoreError::make(Code::noMigrationPath, QStringLiteral("the store is at schema %1 and no migration plan leads to %2").arg(found.text(), target.text())));
                // The stages from the found version up to the target, in order.
                std::vector<const MigrationStage *> chain;
                SchemaVersion at = found;
                for (const auto &stage : plan->stages) {
                    if (stage.from->versionIdentifier() == at && stage.to->versionIdentifier() <= target) {
                        chain.push_back(&stage);
                        at = stage.to->versionIdentifier();
                    }
                }
                if (chain.empty() || at != target)
                    return std::unexpected(ObjectStoreError::make(Code::noMigrationPath, QStringLiteral("no migration stages lead from schema %1 to %2").arg(found.text(), target.text())));
                if (auto r = requireExact(*chain.front()->from); !r)
                    return std::unexpected(r.error());
                if (!configuration.allowsSave)
                    return std::unexpected(readOnlyError);
                if (auto r = verdict(-1); !r)
                    return r;
                auto storeId = metadataValue(c, QStringLiteral("storeIdentifier"));
                if (!storeId)
                    return std::unexpected(storeId.error());
                snapshot.end();
                if (auto r = useWriteAheadLog(c); !r)
                    return std::unexpected(r.error());
                auto r = inTransaction(c, [&]() -> std::expected<void, ObjectStoreError> {
                    if (auto u = unchangedSince(); !u)
                        return u;
                    for (const MigrationStage *stage : chain) {
                        if (stage->willMigrate) {
                            ModelContext context(*opened, stage->from, *storeId, true);
                            if (auto e = stage->willMigrate(context); !e)
                                return e;
                        }
                        if (auto e = applyStructure(c, *stage->from, *stage->to); !e)
                            return e;
                        if (auto e = writeMark(c, stage->to->versionIdentifier()); !e)
                            return e;
                        if (stage->didMigrate) {
                            ModelContext context(*opened, stage->to, *storeId, true);
                            if (auto e = stage->didMigrate(context); !e)
                                return e;
                        }
                    }
                    return requireExact(*schema);
                });
                if (!r)
                    return std::unexpected(r.error());
                return {};
            }
            }
            return {};
        }();
        if (decided)
            break;
        if (!changedMeanwhile || attempt == kOpenAttempts)
            return std::unexpected(decided.error());
    }

    if (configuration.allowsSave) {
        auto pending = tablesReusingKeys(c, *schema);
        if (!pending)
            return std::unexpected(pending.error());
        if (!pending->isEmpty())
            if (auto r = verdict(-1); !r)
                return std::unexpected(r.error());
        if (auto r = rebuildTablesReusingKeys(c, *schema); !r)
            return std::unexpected(r.error());
    }
    // A damage found in the time given is found at the opening; one found
    // later stops every write from then on.
    int waitMs = configuration.checkWaitMs;
    if (waitMs == ModelConfiguration::kWaitForSmallFiles)
        waitMs = QFileInfo(configuration.path).size() <= kSmallFileBytes ? -1 : 0;
    if (auto r = verdict(waitMs); !r)
        return std::unexpected(r.error());

    auto storeId = metadataValue(c, QStringLiteral("storeIdentifier"));
    if (!storeId)
        return std::unexpected(storeId.error());
    std::shared_ptr<ModelContainer> container(new ModelContainer(std::move(schema), configuration, *storeId, std::move(health)));
    auto main = ModelContext::create(*container);
    if (!main)
        return std::unexpected(main.error());
    container->m_mainContext = std::move(*main);
    return container;
}

std::expected<void, ObjectStoreError> ModelContainer::foldLog() const
{
    if (!m_logFold)
        return {};
    return m_logFold->fold(SqliteConnection::FoldMode::truncate);
}

bool ModelContainer::holdsFoldedRecords() const
{
    return !m_logFold || m_logFold->holdsEverything();
}

} // namespace quimo
