#include "ContentIndexStore.h"

#include "core/AppPaths.h"
#include "files/CanonicalPath.h"
#include "model/SqliteConnection.h"

#include <QDir>
#include <QFile>

#include <sqlite3.h>

#include <sys/stat.h>

#include <algorithm>

namespace quimo {

namespace {

constexpr int kReaderBusyTimeoutMs = 2000;
constexpr int kMaxBatchLimit = 40;

const char *const kSchemaV1[] = {
    "CREATE TABLE documents ("
    " id INTEGER PRIMARY KEY AUTOINCREMENT,"
    " path TEXT NOT NULL UNIQUE ON CONFLICT REPLACE,"
    " content_sha256 TEXT NOT NULL,"
    " kind TEXT NOT NULL,"
    " doc_text TEXT,"
    " image_text TEXT,"
    " image_description TEXT,"
    " size_bytes INTEGER NOT NULL DEFAULT 0,"
    " mtime DOUBLE NOT NULL DEFAULT 0,"
    " indexed_at DOUBLE NOT NULL DEFAULT 0,"
    " extractor TEXT NOT NULL DEFAULT '')",
    "CREATE VIRTUAL TABLE documents_fts USING fts5("
    " doc_text, image_text, image_description,"
    " tokenize = 'unicode61 remove_diacritics 1',"
    " content = 'documents', content_rowid = 'id')",
    "CREATE TRIGGER documents_ai AFTER INSERT ON documents BEGIN"
    " INSERT INTO documents_fts(rowid, doc_text, image_text, image_description)"
    " VALUES (new.id, new.doc_text, new.image_text, new.image_description); END",
    "CREATE TRIGGER documents_ad AFTER DELETE ON documents BEGIN"
    " INSERT INTO documents_fts(documents_fts, rowid, doc_text, image_text, image_description)"
    " VALUES ('delete', old.id, old.doc_text, old.image_text, old.image_description); END",
    "CREATE TRIGGER documents_au AFTER UPDATE ON documents BEGIN"
    " INSERT INTO documents_fts(documents_fts, rowid, doc_text, image_text, image_description)"
    " VALUES ('delete', old.id, old.doc_text, old.image_text, old.image_description);"
    " INSERT INTO documents_fts(rowid, doc_text, image_text, image_description)"
    " VALUES (new.id, new.doc_text, new.image_text, new.image_description); END",
    "INSERT INTO documents_fts(documents_fts) VALUES ('rebuild')",
};

// Files read before that gave no text, by the identity they had then.
const char *const kSchemaV2[] = {
    "CREATE TABLE unreadable_files ("
    " path TEXT PRIMARY KEY,"
    " size_bytes INTEGER NOT NULL,"
    " mtime DOUBLE NOT NULL)",
};

// Why a file gave no text; "in progress" while the extractor has it.
const char *const kSchemaV3[] = {
    "ALTER TABLE unreadable_files ADD COLUMN reason TEXT NOT NULL DEFAULT ''",
};

// The full-text index emptied, and filled again from the documents in their
// index form (after the index form changed).
constexpr const char *kEmptyIndex = "INSERT INTO documents_fts(documents_fts) VALUES ('delete-all')";
constexpr const char *kFillIndex =
    "INSERT INTO documents_fts(rowid, doc_text, image_text, image_description)"
    " SELECT id, quimo_index_form(doc_text), quimo_index_form(image_text), quimo_index_form(image_description)"
    " FROM documents";

// The full-text index holds each text's index form (indexForm): the
// triggers pass the columns through quimo_index_form, registered on the
// writer connection, and the index is filled again in that form. Only a
// change of the text columns touches the index.
const char *const kSchemaV4[] = {
    "DROP TRIGGER documents_ai",
    "DROP TRIGGER documents_ad",
    "DROP TRIGGER documents_au",
    "CREATE TRIGGER documents_ai AFTER INSERT ON documents BEGIN"
    " INSERT INTO documents_fts(rowid, doc_text, image_text, image_description)"
    " VALUES (new.id, quimo_index_form(new.doc_text), quimo_index_form(new.image_text),"
    " quimo_index_form(new.image_description)); END",
    "CREATE TRIGGER documents_ad AFTER DELETE ON documents BEGIN"
    " INSERT INTO documents_fts(documents_fts, rowid, doc_text, image_text, image_description)"
    " VALUES ('delete', old.id, quimo_index_form(old.doc_text), quimo_index_form(old.image_text),"
    " quimo_index_form(old.image_description)); END",
    "CREATE TRIGGER documents_au AFTER UPDATE OF doc_text, image_text, image_description ON documents BEGIN"
    " INSERT INTO documents_fts(documents_fts, rowid, doc_text, image_text, image_description)"
    " VALUES ('delete', old.id, quimo_index_form(old.doc_text), quimo_index_form(old.image_text),"
    " quimo_index_form(old.image_description));"
    " INSERT INTO documents_fts(rowid, doc_text, image_text, image_description)"
    " VALUES (new.id, quimo_index_form(new.doc_text), quimo_index_form(new.image_text),"
    " quimo_index_form(new.image_description)); END",
    kEmptyIndex,
    kFillIndex,
};

// Images and PDFs that gave no text carry why, and the readers' version, so
// they are read again once a reader or its data arrives.
const char *const kSchemaV5[] = {
    "ALTER TABLE documents ADD COLUMN no_text_reason TEXT",
    "ALTER TABLE documents ADD COLUMN reader_version TEXT NOT NULL DEFAULT ''",
    "UPDATE documents SET no_text_reason = 'no text'"
    " WHERE coalesce(doc_text, '') = '' AND coalesce(image_text, '') = ''",
};

// The index form keeps words written half in Latin letters together and a
// run's last character: the index is filled again in that form.
const char *const kSchemaV6[] = {
    kEmptyIndex,
    kFillIndex,
};

// Files charged with a wrong answer before a wrong answer was checked: it
// was as often the reader's fault (another version) as the file's, so
// they are read again, once.
const char *const kSchemaV7[] = {
    "DELETE FROM unreadable_files WHERE reason = 'the document reader gave an answer that does not fit the file'",
};

// Every character of the scripts below, and every mark isCjk() takes with
// them, lies at or above this code point (the Han radicals begin there).
constexpr char32_t kFirstCjk = 0x2E80;

bool isCjk(char32_t code)
{
    if (code < kFirstCjk)
        return false;
    // The kana length mark (コーヒー), the kanji repetition mark (人々) and
    // the kana voicing marks belong to script Common, but stand inside words.
    if (code == 0x30FC || code == 0xFF70 || code == 0x3005 || code == 0x309B || code == 0x309C)
        return true;
    const QChar::Script script = QChar::script(code);
    return script == QChar::Script_Han || script == QChar::Script_Hiragana || script == QChar::Script_Katakana;
}

// A text cut where it changes between Chinese or Japanese characters and
// anything else: each piece is either a run of such characters (as its
// characters) or the text between two runs.
struct Piece {
    bool cjk = false;
    QStringList characters; // of a run
    QString text;           // of anything else
};

QList<Piece> cjkPieces(const QString &text)
{
    QList<Piece> pieces;
    // The text between two runs is taken whole once the next run begins.
    qsizetype otherFrom = -1;
    const auto closeOther = [&](qsizetype end) {
        if (otherFrom >= 0)
            pieces.last().text = text.mid(otherFrom, end - otherFrom);
        otherFrom = -1;
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const bool pair = text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate();
        const char32_t code = pair ? QChar::surrogateToUcs4(text.at(i), text.at(i + 1)) : char32_t(text.at(i).unicode());
        const bool cjk = isCjk(code);
        if (pieces.isEmpty() || pieces.last().cjk != cjk) {
            closeOther(i);
            pieces.append(Piece{cjk, {}, {}});
            if (!cjk)
                otherFrom = i;
        }
        if (cjk)
            pieces.last().characters.append(text.mid(i, pair ? 2 : 1));
        if (pair)
            ++i;
    }
    closeOther(text.size());
    return pieces;
}

// Whether the text holds a character at or above kFirstCjk (a surrogate
// pair's units lie there too): only such a text can have a run of Chinese or
// Japanese characters.
bool mayHoldCjk(const QString &text)
{
    return std::any_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() >= kFirstCjk; });
}

// Nothing of the index form touches ASCII: its form is the text itself.
bool isAscii(const char *text, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        if (static_cast<unsigned char>(text[i]) >= 0x80)
            return false;
    return true;
}

// Overlapping pairs of a run's characters ("東京都" gives "東京 京都"); a
// one-character run stays itself.
QString bigrams(const QStringList &run)
{
    if (run.size() == 1)
        return run.first();
    QStringList pairs;
    for (qsizetype i = 0; i + 1 < run.size(); ++i)
        pairs.append(run.at(i) + run.at(i + 1));
    return pairs.join(QLatin1Char(' '));
}

QString foldSharpS(QString text)
{
    text.replace(QChar(0x00DF), QLatin1String("ss"));
    text.replace(QChar(0x1E9E), QLatin1String("SS"));
    return text;
}

void indexFormFunction(sqlite3_context *context, int, sqlite3_value **values)
{
    if (sqlite3_value_type(values[0]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    const auto *text = reinterpret_cast<const char *>(sqlite3_value_text(values[0]));
    const int bytes = sqlite3_value_bytes(values[0]);
    if (isAscii(text, bytes)) {
        sqlite3_result_text(context, text, bytes, SQLITE_TRANSIENT);
        return;
    }
    const QString form = ContentIndexStore::indexForm(QString::fromUtf8(text, bytes));
    const QByteArray utf8 = form.toUtf8();
    sqlite3_result_text(context, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
}

// Rows at or under a folder, compared byte for byte: the folder itself, or a
// path in the range [root + "/", root + "0") ("0" follows "/" in every
// encoding we store), so case and LIKE's wildcards play no part.
const char kAtOrUnder[] = "(path = ?1 OR (path >= ?2 AND path < ?3))";

QString prefixOf(const QString &root)
{
    return root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/');
}

QString prefixEnd(const QString &prefix)
{
    QString end = prefix;
    end.chop(1);
    return end + QLatin1Char('0');
}

ContentIndexError errorOf(sqlite3 *db, const QString &context)
{
    return {QStringLiteral("%1: %2").arg(context, QString::fromUtf8(db ? sqlite3_errmsg(db) : "no connection"))};
}

void bindText(sqlite3_stmt *s, int index, const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    sqlite3_bind_text(s, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
}

void bindOptional(sqlite3_stmt *s, int index, const std::optional<QString> &text)
{
    if (text)
        bindText(s, index, *text);
    else
        sqlite3_bind_null(s, index);
}

QString columnText(sqlite3_stmt *s, int column)
{
    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(s, column));
    return text ? QString::fromUtf8(text, sqlite3_column_bytes(s, column)) : QString();
}

void bindRange(sqlite3_stmt *s, const QString &root)
{
    const QString prefix = prefixOf(root);
    bindText(s, 1, root);
    bindText(s, 2, prefix);
    bindText(s, 3, prefixEnd(prefix));
}

// A statement that finalizes itself, for the short-lived reader connections.
struct Statement {
    sqlite3_stmt *stmt = nullptr;
    Statement(sqlite3 *db, const QString &sql)
    {
        const QByteArray utf8 = sql.toUtf8();
        sqlite3_prepare_v2(db, utf8.constData(), int(utf8.size()), &stmt, nullptr);
    }
    ~Statement() { sqlite3_finalize(stmt); }
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;
};

std::shared_ptr<SqliteConnection> openReader(const QString &path)
{
    if (!QFile::exists(path))
        return nullptr;
    auto connection = SqliteConnection::open(path, SqliteConnection::Mode::readOnly);
    if (!connection)
        return nullptr;
    sqlite3_busy_timeout((*connection)->handle(), kReaderBusyTimeoutMs);
    return *connection;
}

// The letters, marks and digits of a keyword, joined.
QString compactForm(const QString &keyword)
{
    QString compact;
    for (qsizetype i = 0; i < keyword.size(); ++i) {
        const char32_t code = keyword.at(i).isHighSurrogate() && i + 1 < keyword.size()
                                  ? QChar::surrogateToUcs4(keyword.at(i), keyword.at(i + 1))
                                  : char32_t(keyword.at(i).unicode());
        const int width = code > 0xFFFF ? 2 : 1;
        const QChar::Category category = QChar::category(code);
        const bool keep = category == QChar::Letter_Uppercase || category == QChar::Letter_Lowercase ||
                          category == QChar::Letter_Titlecase || category == QChar::Letter_Modifier ||
                          category == QChar::Letter_Other || category == QChar::Mark_NonSpacing ||
                          category == QChar::Mark_SpacingCombining || category == QChar::Mark_Enclosing ||
                          category == QChar::Number_DecimalDigit || category == QChar::Number_Letter ||
                          category == QChar::Number_Other;
        if (keep)
            compact += keyword.mid(i, width);
        i += width - 1;
    }
    return compact;
}

std::expected<std::vector<ContentSearchHit>, ContentIndexError>
runSearch(sqlite3 *db, const QStringList &keywords, int limit, const std::optional<QString> &within)
{
    const QString match = ContentIndexStore::matchExpression(keywords);
    if (match.isEmpty())
        return std::vector<ContentSearchHit>{};
    QString sql = QStringLiteral("SELECT d.path AS path, d.kind AS kind,\n"
                                 "d.size_bytes AS size_bytes, d.mtime AS mtime,\n"
                                 "snippet(documents_fts, -1, '', '', '…', 64) AS snip\n"
                                 "FROM documents_fts\n"
                                 "JOIN documents d ON d.id = documents_fts.rowid\n"
                                 "WHERE documents_fts MATCH ?1");
    if (within)
        sql += QStringLiteral(" AND (d.path = ?2 OR (d.path >= ?3 AND d.path < ?4))");
    sql += QStringLiteral("\nORDER BY bm25(documents_fts)\nLIMIT ?5");
    Statement s(db, sql);
    if (!s.stmt)
        return std::unexpected(errorOf(db, QStringLiteral("search")));
    bindText(s.stmt, 1, match);
    if (within) {
        const QString folder = CanonicalPath::standardize(*within);
        const QString prefix = prefixOf(folder);
        bindText(s.stmt, 2, folder);
        bindText(s.stmt, 3, prefix);
        bindText(s.stmt, 4, prefixEnd(prefix));
    }
    sqlite3_bind_int(s.stmt, 5, limit);
    std::vector<ContentSearchHit> hits;
    int rc;
    while ((rc = sqlite3_step(s.stmt)) == SQLITE_ROW) {
        hits.push_back({columnText(s.stmt, 0), columnText(s.stmt, 1), columnText(s.stmt, 4),
                        sqlite3_column_int64(s.stmt, 2), sqlite3_column_double(s.stmt, 3)});
    }
    if (rc != SQLITE_DONE)
        return std::unexpected(errorOf(db, QStringLiteral("search")));
    return hits;
}

// BEGIN IMMEDIATE ... COMMIT, rolled back when `body` fails.
template <typename F>
std::expected<void, ContentIndexError> inTransaction(SqliteConnection &db, F body)
{
    if (!db.exec(QStringLiteral("BEGIN IMMEDIATE")))
        return std::unexpected(errorOf(db.handle(), QStringLiteral("begin")));
    std::expected<void, ContentIndexError> result = body();
    if (result && db.exec(QStringLiteral("COMMIT")))
        return {};
    if (result)
        result = std::unexpected(errorOf(db.handle(), QStringLiteral("commit")));
    (void)db.exec(QStringLiteral("ROLLBACK"));
    return result;
}

std::expected<void, ContentIndexError> step(SqliteConnection &db, sqlite3_stmt *s, const QString &context)
{
    StatementReset reset(s);
    if (sqlite3_step(s) != SQLITE_DONE)
        return std::unexpected(errorOf(db.handle(), context));
    return {};
}

} // namespace

QString IndexedDocument::kindName(Kind kind)
{
    return kind == Kind::image ? QStringLiteral("image") : QStringLiteral("document");
}

QString ContentIndexStore::defaultPath()
{
    const QString dir = AppPaths::dataDir();
    AppPaths::ensureDir(dir);
    return dir + QStringLiteral("/content-index.db");
}

ContentIndexStore::ContentIndexStore(std::shared_ptr<SqliteConnection> connection, QString path)
    : m_db(std::move(connection)), m_path(std::move(path))
{
}

ContentIndexStore::~ContentIndexStore() = default;

std::expected<std::unique_ptr<ContentIndexStore>, ContentIndexError> ContentIndexStore::open(const QString &path)
{
    auto opened = SqliteConnection::open(path, SqliteConnection::Mode::readWriteCreate);
    if (!opened)
        return std::unexpected(ContentIndexError{opened.error().message});
    SqliteConnection &db = **opened;
    auto fail = [&](const QString &context) { return std::unexpected(errorOf(db.handle(), context)); };
    // Free pages are only given back when the file says so before its first
    // table exists; on an older file the pragma changes nothing. The index is
    // derived from the user's files: after a power loss it may lack its last
    // few rows (the next run reads those files again), but it is never
    // corrupt, and no commit waits for the disk.
    if (!db.exec(QStringLiteral("PRAGMA auto_vacuum = INCREMENTAL")) ||
        !db.exec(QStringLiteral("PRAGMA journal_mode = WAL")) || !db.exec(QStringLiteral("PRAGMA secure_delete = ON")) ||
        !db.exec(QStringLiteral("PRAGMA synchronous = NORMAL")))
        return fail(QStringLiteral("configure"));
    if (!db.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS schema_migrations (identifier TEXT PRIMARY KEY)")))
        return fail(QStringLiteral("migrations table"));
    if (sqlite3_create_function_v2(db.handle(), "quimo_index_form", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                                   indexFormFunction, nullptr, nullptr, nullptr) != SQLITE_OK)
        return fail(QStringLiteral("index form"));

    struct Migration {
        const char *identifier;
        const char *const *statements;
        size_t count;
    };
    const Migration migrations[] = {
        {"v1_documents", kSchemaV1, std::size(kSchemaV1)},
        {"v2_unreadable_files", kSchemaV2, std::size(kSchemaV2)},
        {"v3_unreadable_reason", kSchemaV3, std::size(kSchemaV3)},
        {"v4_index_form", kSchemaV4, std::size(kSchemaV4)},
        {"v5_no_text_reason", kSchemaV5, std::size(kSchemaV5)},
        {"v6_index_form_whole_words", kSchemaV6, std::size(kSchemaV6)},
        {"v7_wrong_answers_read_again", kSchemaV7, std::size(kSchemaV7)},
    };
    for (const Migration &migration : migrations) {
        auto check = db.prepare(QStringLiteral("SELECT 1 FROM schema_migrations WHERE identifier = ?"));
        if (!check)
            return fail(QStringLiteral("migration"));
        bool applied = false;
        {
            StatementReset reset(*check);
            bindText(*check, 1, QString::fromLatin1(migration.identifier));
            applied = sqlite3_step(*check) == SQLITE_ROW;
        }
        if (applied)
            continue;
        auto done = inTransaction(db, [&]() -> std::expected<void, ContentIndexError> {
            for (size_t i = 0; i < migration.count; ++i)
                if (!db.exec(QString::fromUtf8(migration.statements[i])))
                    return std::unexpected(errorOf(db.handle(), QString::fromLatin1(migration.identifier)));
            auto mark = db.prepare(QStringLiteral("INSERT INTO schema_migrations (identifier) VALUES (?)"));
            if (!mark)
                return std::unexpected(errorOf(db.handle(), QString::fromLatin1(migration.identifier)));
            bindText(*mark, 1, QString::fromLatin1(migration.identifier));
            return step(db, *mark, QString::fromLatin1(migration.identifier));
        });
        if (!done)
            return std::unexpected(done.error());
    }
    for (const char *suffix : {"", "-wal", "-shm"})
        ::chmod(QFile::encodeName(path + QLatin1String(suffix)).constData(), 0600);
    return std::unique_ptr<ContentIndexStore>(new ContentIndexStore(*opened, path));
}

namespace {

// Whether `sql` (path, size and time bound in that order) finds a row.
bool identityRowExists(SqliteConnection &db, const QString &sql, const QString &path, qint64 sizeBytes, double mtime,
                       const std::optional<QString> &fourth = std::nullopt)
{
    auto s = db.prepare(sql);
    if (!s)
        return false;
    StatementReset reset(*s);
    bindText(*s, 1, path);
    sqlite3_bind_int64(*s, 2, sizeBytes);
    sqlite3_bind_double(*s, 3, mtime);
    if (fourth)
        bindText(*s, 4, *fourth);
    return sqlite3_step(*s) == SQLITE_ROW;
}

// One statement with `texts` bound in order.
std::expected<void, ContentIndexError> stepTexts(SqliteConnection &db, const QString &sql, const QStringList &texts,
                                                 const QString &context)
{
    auto s = db.prepare(sql);
    if (!s)
        return std::unexpected(errorOf(db.handle(), context));
    for (qsizetype i = 0; i < texts.size(); ++i)
        bindText(*s, int(i + 1), texts.at(i));
    return step(db, *s, context);
}

// Inserts or replaces the file's unreadable record.
std::expected<void, ContentIndexError> recordUnreadable(SqliteConnection &db, const QString &path, qint64 sizeBytes,
                                                        double mtime, const QString &reason)
{
    auto s = db.prepare(QStringLiteral("INSERT INTO unreadable_files (path, size_bytes, mtime, reason) VALUES (?, ?, ?, ?)\n"
                                       "ON CONFLICT(path) DO UPDATE SET size_bytes = excluded.size_bytes,"
                                       " mtime = excluded.mtime, reason = excluded.reason"));
    if (!s)
        return std::unexpected(errorOf(db.handle(), QStringLiteral("unreadable")));
    bindText(*s, 1, path);
    sqlite3_bind_int64(*s, 2, sizeBytes);
    sqlite3_bind_double(*s, 3, mtime);
    bindText(*s, 4, reason);
    return step(db, *s, QStringLiteral("unreadable"));
}

} // namespace

bool ContentIndexStore::isUpToDate(const QString &path, qint64 sizeBytes, double mtime, const QString &readerVersion) const
{
    return identityRowExists(*m_db,
                             QStringLiteral("SELECT 1 FROM documents\nWHERE path = ?1 AND size_bytes = ?2 AND mtime = ?3\n"
                                            "AND (no_text_reason IS NULL OR ?4 = '' OR reader_version = ?4)\nLIMIT 1"),
                             path, sizeBytes, mtime, readerVersion);
}

bool ContentIndexStore::isKnownUnreadable(const QString &path, qint64 sizeBytes, double mtime) const
{
    // A file whose reading an ended application interrupted is read once more.
    return identityRowExists(*m_db,
                             QStringLiteral("SELECT 1 FROM unreadable_files WHERE path = ? AND size_bytes = ? AND mtime = ?"
                                            " AND reason <> ? LIMIT 1"),
                             path, sizeBytes, mtime, kReasonToReadAgain);
}

std::expected<void, ContentIndexError> ContentIndexStore::upsert(const IndexedDocument &document)
{
    return upsertAll({document});
}

std::expected<void, ContentIndexError> ContentIndexStore::upsertAll(const std::vector<IndexedDocument> &documents)
{
    SqliteConnection &db = *m_db;
    // The texts are gathered in a scratch table and moved in by one
    // statement. Each statement that writes through the full-text index's
    // triggers opens a savepoint, and at each one the index writes out what
    // it holds in memory: a statement a document left a segment a document
    // and kept the index merging them.
    if (!db.exec(QStringLiteral(
            "CREATE TEMP TABLE IF NOT EXISTS upsert_batch (seq INTEGER PRIMARY KEY, path TEXT NOT NULL, content_sha256 TEXT,"
            " kind TEXT, doc_text TEXT, image_text TEXT, image_description TEXT, size_bytes INTEGER, mtime DOUBLE,"
            " indexed_at DOUBLE, extractor TEXT, no_text_reason TEXT, reader_version TEXT)")))
        return std::unexpected(errorOf(db.handle(), QStringLiteral("upsert")));
    return inTransaction(db, [&]() -> std::expected<void, ContentIndexError> {
        auto gather = db.prepare(QStringLiteral(
            "INSERT INTO temp.upsert_batch (path, content_sha256, kind, doc_text, image_text, image_description, size_bytes,"
            " mtime, indexed_at, extractor, no_text_reason, reader_version) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
        if (!gather || !db.exec(QStringLiteral("DELETE FROM temp.upsert_batch")))
            return std::unexpected(errorOf(db.handle(), QStringLiteral("upsert")));
        for (const IndexedDocument &d : documents) {
            bindText(*gather, 1, d.path);
            bindText(*gather, 2, d.contentSHA256);
            bindText(*gather, 3, IndexedDocument::kindName(d.kind));
            bindOptional(*gather, 4, d.docText);
            bindOptional(*gather, 5, d.imageText);
            bindOptional(*gather, 6, d.imageDescription);
            sqlite3_bind_int64(*gather, 7, d.sizeBytes);
            sqlite3_bind_double(*gather, 8, d.mtime);
            sqlite3_bind_double(*gather, 9, d.indexedAt);
            bindText(*gather, 10, d.extractor);
            bindOptional(*gather, 11, d.noTextReason);
            bindText(*gather, 12, d.readerVersion);
            if (auto r = step(db, *gather, QStringLiteral("upsert")); !r)
                return r;
        }
        // In the order given, so a path given twice ends with its last text.
        if (!db.exec(QStringLiteral(
                "INSERT INTO documents (path, content_sha256, kind, doc_text, image_text, image_description, size_bytes,"
                " mtime, indexed_at, extractor, no_text_reason, reader_version)"
                " SELECT path, content_sha256, kind, doc_text, image_text, image_description, size_bytes, mtime, indexed_at,"
                " extractor, no_text_reason, reader_version FROM temp.upsert_batch WHERE true ORDER BY seq\n"
                "ON CONFLICT(path) DO UPDATE SET content_sha256 = excluded.content_sha256, kind = excluded.kind,"
                " doc_text = excluded.doc_text, image_text = excluded.image_text,"
                " image_description = excluded.image_description, size_bytes = excluded.size_bytes,"
                " mtime = excluded.mtime, indexed_at = excluded.indexed_at, extractor = excluded.extractor,"
                " no_text_reason = excluded.no_text_reason, reader_version = excluded.reader_version")) ||
            !db.exec(QStringLiteral("DELETE FROM unreadable_files WHERE path IN (SELECT path FROM temp.upsert_batch)")) ||
            !db.exec(QStringLiteral("DELETE FROM temp.upsert_batch")))
            return std::unexpected(errorOf(db.handle(), QStringLiteral("upsert")));
        return {};
    });
}

std::expected<void, ContentIndexError> ContentIndexStore::markInProgress(const QString &path, qint64 sizeBytes, double mtime)
{
    SqliteConnection &db = *m_db;
    return inTransaction(db, [&]() -> std::expected<void, ContentIndexError> {
        // The second try of an interrupted reading says so: interrupted
        // again, it is not tried a third time.
        auto s = db.prepare(QStringLiteral(
            "INSERT INTO unreadable_files (path, size_bytes, mtime, reason) VALUES (?1, ?2, ?3, ?4)\n"
            "ON CONFLICT(path) DO UPDATE SET reason = CASE WHEN unreadable_files.reason = ?5"
            " AND unreadable_files.size_bytes = ?2 AND unreadable_files.mtime = ?3 THEN ?6 ELSE ?4 END,"
            " size_bytes = ?2, mtime = ?3"));
        if (!s)
            return std::unexpected(errorOf(db.handle(), QStringLiteral("in progress")));
        bindText(*s, 1, path);
        sqlite3_bind_int64(*s, 2, sizeBytes);
        sqlite3_bind_double(*s, 3, mtime);
        bindText(*s, 4, kReasonInProgress);
        bindText(*s, 5, kReasonToReadAgain);
        bindText(*s, 6, kReasonInProgressAgain);
        return step(db, *s, QStringLiteral("in progress"));
    });
}

std::expected<void, ContentIndexError> ContentIndexStore::clearInProgress(const QString &path)
{
    SqliteConnection &db = *m_db;
    return inTransaction(db, [&]() -> std::expected<void, ContentIndexError> {
        // A second try that was called off keeps its one try.
        if (auto kept = stepTexts(db, QStringLiteral("UPDATE unreadable_files SET reason = ? WHERE path = ? AND reason = ?"),
                                  {kReasonToReadAgain, path, kReasonInProgressAgain}, QStringLiteral("in progress"));
            !kept)
            return kept;
        return stepTexts(db, QStringLiteral("DELETE FROM unreadable_files WHERE path = ? AND reason = ?"),
                         {path, kReasonInProgress}, QStringLiteral("in progress"));
    });
}

std::expected<void, ContentIndexError> ContentIndexStore::settleInterrupted()
{
    SqliteConnection &db = *m_db;
    return inTransaction(db, [&]() -> std::expected<void, ContentIndexError> {
        // Interrupted on its second try: not read again until it changes.
        // Interrupted once: read again once. A reader that could not start
        // said nothing about the file (older versions recorded it).
        const std::pair<QString, QStringList> steps[] = {
            {QStringLiteral("UPDATE unreadable_files SET reason = ? WHERE reason = ?"), {kReasonInterrupted, kReasonInProgressAgain}},
            {QStringLiteral("UPDATE unreadable_files SET reason = ? WHERE reason = ?"), {kReasonToReadAgain, kReasonInProgress}},
            {QStringLiteral("DELETE FROM unreadable_files WHERE reason = ?"), {kReasonReaderNotStarted}},
        };
        for (const auto &[sql, texts] : steps) {
            if (auto r = stepTexts(db, sql, texts, QStringLiteral("interrupted")); !r)
                return r;
        }
        return {};
    });
}

std::optional<QString> ContentIndexStore::unreadableReason(const QString &path) const
{
    auto s = m_db->prepare(QStringLiteral("SELECT reason FROM unreadable_files WHERE path = ?"));
    if (!s)
        return std::nullopt;
    StatementReset reset(*s);
    bindText(*s, 1, path);
    if (sqlite3_step(*s) != SQLITE_ROW)
        return std::nullopt;
    return columnText(*s, 0);
}

std::expected<void, ContentIndexError> ContentIndexStore::markUnreadable(const QString &path, qint64 sizeBytes, double mtime,
                                                                         const QString &reason)
{
    SqliteConnection &db = *m_db;
    bool hadText = false;
    auto written = inTransaction(db, [&]() -> std::expected<void, ContentIndexError> {
        auto drop = db.prepare(QStringLiteral("DELETE FROM documents WHERE path = ?"));
        if (!drop)
            return std::unexpected(errorOf(db.handle(), QStringLiteral("unreadable")));
        bindText(*drop, 1, path);
        if (auto r = step(db, *drop, QStringLiteral("unreadable")); !r)
            return r;
        hadText = sqlite3_changes(db.handle()) > 0;
        return recordUnreadable(db, path, sizeBytes, mtime, reason);
    });
    if (!written)
        return written;
    return hadText ? compact() : std::expected<void, ContentIndexError>{};
}

std::expected<QStringList, ContentIndexError> ContentIndexStore::imagePathsNeedingLabels() const
{
    auto s = m_db->prepare(
        QStringLiteral("SELECT path FROM documents\nWHERE kind = 'image' AND substr(extractor, -7) IS NOT '+labels'"));
    if (!s)
        return std::unexpected(errorOf(m_db->handle(), QStringLiteral("image paths")));
    StatementReset reset(*s);
    QStringList paths;
    int rc;
    while ((rc = sqlite3_step(*s)) == SQLITE_ROW)
        paths.append(columnText(*s, 0));
    if (rc != SQLITE_DONE)
        return std::unexpected(errorOf(m_db->handle(), QStringLiteral("image paths")));
    return paths;
}

std::expected<void, ContentIndexError> ContentIndexStore::setImageLabels(const QString &path,
                                                                       const std::optional<QString> &description)
{
    SqliteConnection &db = *m_db;
    return inTransaction(db, [&]() -> std::expected<void, ContentIndexError> {
        auto s = db.prepare(QStringLiteral("UPDATE documents\nSET image_description = ?,\n"
                                           "extractor = extractor || '+labels'\n"
                                           "WHERE path = ? AND substr(extractor, -7) IS NOT '+labels'"));
        if (!s)
            return std::unexpected(errorOf(db.handle(), QStringLiteral("labels")));
        bindOptional(*s, 1, description);
        bindText(*s, 2, path);
        return step(db, *s, QStringLiteral("labels"));
    });
}

int ContentIndexStore::documentCount() const
{
    auto count = m_db->queryInt(QStringLiteral("SELECT COUNT(*) FROM documents"));
    return count ? int(*count) : 0;
}

std::expected<void, ContentIndexError> ContentIndexStore::deletePaths(const QStringList &paths)
{
    SqliteConnection &db = *m_db;
    auto deleted = inTransaction(db, [&]() -> std::expected<void, ContentIndexError> {
        for (const QString &path : paths) {
            for (const QString &sql : {QStringLiteral("DELETE FROM documents WHERE path = ?"),
                                       QStringLiteral("DELETE FROM unreadable_files WHERE path = ?")}) {
                auto s = db.prepare(sql);
                if (!s)
                    return std::unexpected(errorOf(db.handle(), QStringLiteral("delete")));
                bindText(*s, 1, path);
                if (auto r = step(db, *s, QStringLiteral("delete")); !r)
                    return r;
            }
        }
        return {};
    });
    if (!deleted)
        return deleted;
    return compact();
}

std::expected<void, ContentIndexError> ContentIndexStore::compact()
{
    SqliteConnection &db = *m_db;
    // Merging the full-text index into one segment drops the old segments,
    // which still hold the tokens of removed rows; secure_delete zeroes them.
    if (!db.exec(QStringLiteral("INSERT INTO documents_fts(documents_fts) VALUES ('optimize')")))
        return std::unexpected(errorOf(db.handle(), QStringLiteral("optimize")));
    if (!db.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)")))
        return std::unexpected(errorOf(db.handle(), QStringLiteral("checkpoint")));
    if (!db.exec(QStringLiteral("PRAGMA incremental_vacuum")))
        return std::unexpected(errorOf(db.handle(), QStringLiteral("vacuum")));
    if (!db.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)")))
        return std::unexpected(errorOf(db.handle(), QStringLiteral("checkpoint")));
    return {};
}

std::expected<QStringList, ContentIndexError> ContentIndexStore::pathsAtOrUnder(const QString &root) const
{
    QStringList paths;
    for (const QString &table : {QStringLiteral("documents"), QStringLiteral("unreadable_files")}) {
        auto s = m_db->prepare(QStringLiteral("SELECT path FROM %1 WHERE %2").arg(table, QLatin1String(kAtOrUnder)));
        if (!s)
            return std::unexpected(errorOf(m_db->handle(), QStringLiteral("paths")));
        StatementReset reset(*s);
        bindRange(*s, root);
        int rc;
        while ((rc = sqlite3_step(*s)) == SQLITE_ROW)
            paths.append(columnText(*s, 0));
        if (rc != SQLITE_DONE)
            return std::unexpected(errorOf(m_db->handle(), QStringLiteral("paths")));
    }
    return paths;
}

std::expected<void, ContentIndexError> ContentIndexStore::purgeRows(const QStringList &notUnderRoots)
{
    QStringList all;
    for (const QString &table : {QStringLiteral("documents"), QStringLiteral("unreadable_files")}) {
        auto s = m_db->prepare(QStringLiteral("SELECT path FROM %1").arg(table));
        if (!s)
            return std::unexpected(errorOf(m_db->handle(), QStringLiteral("purge")));
        StatementReset reset(*s);
        while (sqlite3_step(*s) == SQLITE_ROW)
            all.append(columnText(*s, 0));
    }
    QStringList canonicalRoots;
    for (const QString &root : notUnderRoots)
        if (auto c = CanonicalPath::canonicalize(root))
            canonicalRoots.append(*c);
    QStringList stale;
    for (const QString &path : std::as_const(all)) {
        const std::optional<QString> canonical = CanonicalPath::canonicalize(path);
        const bool kept = canonical && std::any_of(canonicalRoots.begin(), canonicalRoots.end(), [&](const QString &root) {
                              return CanonicalPath::isWithin(*canonical, root);
                          });
        if (!kept)
            stale.append(path);
    }
    if (stale.isEmpty())
        return {};
    stale.removeDuplicates();
    return deletePaths(stale);
}

std::expected<void, ContentIndexError> ContentIndexStore::purgeRowsUnder(const QStringList &roots)
{
    if (roots.isEmpty())
        return {};
    QStringList stale;
    for (const QString &root : roots) {
        auto paths = pathsAtOrUnder(root);
        if (!paths)
            return std::unexpected(paths.error());
        stale += *paths;
    }
    stale.removeDuplicates();
    return deletePaths(stale);
}

std::expected<void, ContentIndexError> ContentIndexStore::reconcile(const QString &root, const QSet<QString> &seenPaths)
{
    auto paths = pathsAtOrUnder(root);
    if (!paths)
        return std::unexpected(paths.error());
    QStringList stale;
    for (const QString &path : std::as_const(*paths))
        if (!seenPaths.contains(path))
            stale.append(path);
    if (stale.isEmpty())
        return {};
    stale.removeDuplicates();
    return deletePaths(stale);
}

void ContentIndexStore::deleteFiles(const QString &path)
{
    for (const char *suffix : {"-wal", "-shm", ""})
        QFile::remove(path + QLatin1String(suffix));
}

QString ContentIndexStore::indexForm(const QString &text)
{
    QString form = foldSharpS(text);
    if (!mayHoldCjk(form))
        return form;
    const QList<Piece> pieces = cjkPieces(form);
    if (std::none_of(pieces.cbegin(), pieces.cend(), [](const Piece &p) { return p.cjk; }))
        return form;
    // After the text, the text again with each run of Chinese or Japanese
    // characters as its overlapping pairs and then its last character on
    // its own (so a word at the end of a run is found by its first
    // character too), the rest of the text between them as it is: a word
    // written half in Latin letters keeps its parts next to each other.
    // The text comes first, so the positions of its own words (and so their
    // snippets) stay as they are.
    QString paired;
    for (const Piece &piece : pieces)
        paired += piece.cjk ? QLatin1Char(' ') + bigrams(piece.characters) +
                                  (piece.characters.size() > 1 ? QLatin1Char(' ') + piece.characters.last() : QString()) +
                                  QLatin1Char(' ')
                            : piece.text;
    return form + QLatin1Char('\n') + paired;
}

QString ContentIndexStore::matchExpression(const QStringList &keywords)
{
    QStringList terms;
    for (const QString &raw : keywords) {
        const QString keyword = foldSharpS(raw.trimmed());
        const QList<Piece> pieces = cjkPieces(keyword);
        if (std::any_of(pieces.cbegin(), pieces.cend(), [](const Piece &p) { return p.cjk; })) {
            // One phrase of the keyword's index form: the pairs of its runs
            // of kana or kanji, and its other words, in their order. A run of
            // one character at its end is found as the first of a pair too,
            // or as a run's last character.
            QStringList parts;
            for (const Piece &piece : pieces) {
                // A run that ends inside the keyword ends there in the text
                // too, where its last character follows its pairs.
                const bool closed = piece.cjk && &piece != &pieces.last() && piece.characters.size() > 1;
                QString part = piece.cjk ? bigrams(piece.characters) + (closed ? QLatin1Char(' ') + piece.characters.last() : QString())
                                         : piece.text;
                part.replace(QLatin1Char('"'), QStringLiteral("\"\""));
                parts.append(part);
            }
            const bool openEnd = pieces.last().cjk && pieces.last().characters.size() == 1;
            terms.append(QStringLiteral("(\"%1\"%2)").arg(parts.join(QLatin1Char(' ')).simplified(),
                                                            openEnd ? QStringLiteral("*") : QString()));
            continue;
        }
        const QString compact = compactForm(keyword);
        // A keyword without a letter or digit has no token to match, and
        // would empty the whole AND.
        if (compact.isEmpty())
            continue;
        QString quoted = keyword;
        quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
        quoted = QLatin1Char('"') + quoted + QLatin1Char('"');
        if (compact.toLower() != keyword.toLower())
            terms.append(QStringLiteral("(%1 OR \"%2\")").arg(quoted, compact));
        else
            terms.append(quoted);
    }
    return terms.join(QStringLiteral(" AND "));
}

std::vector<ContentSearchHit> ContentIndexStore::searchReadOnly(const QStringList &keywords, int limit, const QString &path)
{
    if (matchExpression(keywords).isEmpty())
        return {};
    auto db = openReader(path);
    if (!db || !db->exec(QStringLiteral("PRAGMA query_only = ON")))
        return {};
    auto hits = runSearch(db->handle(), keywords, limit, std::nullopt);
    return hits ? *hits : std::vector<ContentSearchHit>{};
}

std::vector<std::vector<ContentSearchHit>> ContentIndexStore::searchReadOnlyBatch(const std::vector<QStringList> &groups,
                                                                                int limitPerQuery,
                                                                                const std::optional<QString> &within,
                                                                                const QString &path)
{
    if (groups.empty() || groups.size() > 4)
        return {};
    auto db = openReader(path);
    if (!db || !db->exec(QStringLiteral("BEGIN")))
        return {};
    const int limit = std::clamp(limitPerQuery, 1, kMaxBatchLimit);
    std::vector<std::vector<ContentSearchHit>> result;
    for (const QStringList &group : groups) {
        auto hits = runSearch(db->handle(), group, limit, within);
        if (!hits)
            return {};
        result.push_back(std::move(*hits));
    }
    (void)db->exec(QStringLiteral("COMMIT"));
    return result;
}

std::optional<StoredDocumentText> ContentIndexStore::documentTextReadOnly(const QString &documentPath, const QString &path)
{
    auto db = openReader(path);
    if (!db || !db->exec(QStringLiteral("PRAGMA query_only = ON")))
        return std::nullopt;
    Statement s(db->handle(), QStringLiteral("SELECT coalesce(nullif(doc_text, ''), image_text) AS text,\n"
                                             "size_bytes, mtime, extractor\nFROM documents WHERE path = ?"));
    if (!s.stmt)
        return std::nullopt;
    bindText(s.stmt, 1, documentPath);
    if (sqlite3_step(s.stmt) != SQLITE_ROW || sqlite3_column_type(s.stmt, 0) == SQLITE_NULL)
        return std::nullopt;
    const QString text = columnText(s.stmt, 0);
    if (text.trimmed().isEmpty())
        return std::nullopt;
    return StoredDocumentText{text, sqlite3_column_int64(s.stmt, 1), sqlite3_column_double(s.stmt, 2),
                              columnText(s.stmt, 3)};
}

} // namespace quimo
