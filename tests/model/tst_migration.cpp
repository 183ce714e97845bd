/*
 * Makes store files in older, unmarked, damaged or foreign states and checks what opening them
 * does. TestMigration covers the migration plan, the rebuilding of tables and openers that meet on
 * one file; TestContainerFactory covers which file the factory uses and the log lines it writes.
 * writeStore fills a store through the engine at a chosen version, with ids from a Fixture that
 * the caller compares later, while execRaw and writeStoreWithReusableKeys work past the engine
 * with plain SQL. Read-back goes mostly through the current model classes, so data has to survive
 * each stage between the two versions. runBothGroups runs both classes in one program.
 */
#include "RawStore.h"
#include "model/ContainerFactory.h"
#include "model/FileRule.h"
#include "model/HistoryEntry.h"
#include "model/MemoryEntry.h"
#include "model/ModelContainer.h"
#include "model/ModelContext.h"
#include "model/Project.h"
#include "model/QuimoMigrationPlan.h"
#include "model/Schemas.h"
#include "model/StashEntry.h"
#include "model/Template.h"
#include "model/VaultRecord.h"
#include "core/AppPaths.h"
#include "support/LogCapture.h"
#include "support/TempHome.h"

#include <QCryptographicHash>
#include <QUuid>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <sqlite3.h>

#include <functional>
#include <latch>
#include <thread>

using namespace quimo;
using quimo::test::execRaw;
using quimo::test::fileHash;

namespace {

// Overwrites the first byte of a random UUID in RFC 4122 byte order, the byte that the choice of
// quote depends on. The other bytes stay as generated, so two ids with the same first byte still
// differ.
QUuid uuidStartingWith(unsigned char first)
{
    QByteArray bytes = QUuid::createUuid().toRfc4122();
    bytes[0] = char(first);
    return QUuid::fromRfc4122(bytes);
}

// All nine digits below the second are in use, so rounding to milliseconds or microseconds
// anywhere on the way would fail the comparisons.
const Instant kT0 = Instant::fromNanoseconds(1'700'000'000'123'456'789);

// The ids writeStore puts into the file, kept by the caller to recognise the records after
// opening. Each Fixture draws new ones; a test that compares no ids can pass a temporary.
struct Fixture {
    QUuid projectId = QUuid::createUuid();
    QUuid ruleId = QUuid::createUuid();
    QUuid memoryId = QUuid::createUuid();
    QUuid stashId = QUuid::createUuid();
    QUuid vaultId = QUuid::createUuid();
    // First bytes 00 → 0, 2C → 14, FF → 0 (mod 15).
    QUuid history00 = uuidStartingWith(0x00);
    // 0x2C is 44, and 44 - 2 × 15 = 14, the last index of the quote table. This is also the one
    // entry that writeStore links to the vault record.
    QUuid history2C = uuidStartingWith(0x2C);
    // 255 is 17 × 15, so the remainder is 0, as for the first id. From version 2 on, this entry
    // carries a quote of its own.
    QUuid historyFF = uuidStartingWith(0xFF);
};

// A failed check here returns from this helper alone: the test is marked as failed, but the caller
// goes on with its next line.
void set(PersistentRecord &r, const QString &field, const Value &v)
{
    auto ok = r.setValue(field, v);
    QVERIFY2(ok, qPrintable(field + QStringLiteral(": ") + (ok ? QString() : ok.error().message)));
}

// A store written through the engine with SchemaVn and a few records.
void writeStore(const QString &path, int version, const Fixture &f)
{
    const SchemaPtr schema = schemaVersion(version);
    // The plan is null because the store is to stay at `version`; the tests start the migration
    // themselves later.
    auto container = ModelContainer::open(schema, nullptr, {path, true});
    QVERIFY2(container, container ? "" : qPrintable(container.error().description()));
    auto ctx = (*container)->makeContext();
    QVERIFY(ctx);

    // The fields set in this function exist from version 1 on, since it is called with versions 1
    // to 7 and set() fails on a field the schema lacks. A later field needs a version check, as
    // voiceQuote has below.
    auto project = PersistentRecord::create(schema, QStringLiteral("Project"));
    set(project, QStringLiteral("id"), f.projectId);
    set(project, QStringLiteral("name"), QStringLiteral("Client Work"));
    set(project, QStringLiteral("color"), QStringLiteral("#34D399"));
    set(project, QStringLiteral("rootPath"), QStringLiteral("/home/me/Client Work"));
    set(project, QStringLiteral("projectNotes"), QStringLiteral("notes"));
    set(project, QStringLiteral("isActive"), false);
    set(project, QStringLiteral("isTemplate"), false);
    set(project, QStringLiteral("createdAt"), kT0);
    set(project, QStringLiteral("updatedAt"), kT0.addSeconds(1));
    (*ctx)->insert(project);

    // The link to the project lets a test see that relationships survive and not just columns.
    // maxSizeBytes is left unset and is expected to read back as absent.
    auto rule = PersistentRecord::create(schema, QStringLiteral("FileRule"));
    set(rule, QStringLiteral("id"), f.ruleId);
    set(rule, QStringLiteral("type"), QStringLiteral("extension"));
    set(rule, QStringLiteral("targetFolder"), QStringLiteral("Invoices"));
    set(rule, QStringLiteral("extensions"), QStringList{QStringLiteral(".pdf"), QStringLiteral(".png")});
    set(rule, QStringLiteral("minSizeBytes"), qint64(5'242'880));
    set(rule, QStringLiteral("project"), linkTo(project));
    (*ctx)->insert(rule);

    // Widening 0.3f to double is exact, so the float read back after the migration can be compared
    // for equality.
    auto memory = PersistentRecord::create(schema, QStringLiteral("MemoryEntry"));
    set(memory, QStringLiteral("id"), f.memoryId);
    set(memory, QStringLiteral("category"), QStringLiteral("preference"));
    set(memory, QStringLiteral("content"), QStringLiteral("likes tidy folders"));
    set(memory, QStringLiteral("source"), QStringLiteral("chat"));
    set(memory, QStringLiteral("confidence"), double(0.3f));
    set(memory, QStringLiteral("createdAt"), kT0);
    set(memory, QStringLiteral("lastUsedAt"), kT0);
    set(memory, QStringLiteral("useCount"), qint64(2));
    (*ctx)->insert(memory);

    auto stash = PersistentRecord::create(schema, QStringLiteral("StashEntry"));
    set(stash, QStringLiteral("id"), f.stashId);
    set(stash, QStringLiteral("filename"), QStringLiteral("a.pdf"));
    set(stash, QStringLiteral("fileExtension"), QStringLiteral("pdf"));
    set(stash, QStringLiteral("fileSize"), qint64(10));
    set(stash, QStringLiteral("originalPath"), QStringLiteral("/home/me/Downloads"));
    set(stash, QStringLiteral("stashPath"), QStringLiteral("/home/me/.local/share/Quimo/Stash/a.pdf"));
    set(stash, QStringLiteral("stashedAt"), kT0);
    set(stash, QStringLiteral("expiresAt"), kT0.addDays(3));
    (*ctx)->insert(stash);

    // Made before the history entries, because one of them links to it.
    auto vault = PersistentRecord::create(schema, QStringLiteral("VaultRecord"));
    set(vault, QStringLiteral("id"), f.vaultId);
    set(vault, QStringLiteral("originalPath"), QStringLiteral("/home/me/Downloads/a.pdf"));
    set(vault, QStringLiteral("vaultFilename"), QStringLiteral("X.pdf"));
    set(vault, QStringLiteral("fileSize"), qint64(10));
    set(vault, QStringLiteral("isLargeFile"), false);
    set(vault, QStringLiteral("createdAt"), kT0);
    set(vault, QStringLiteral("expiresAt"), kT0.addDays(7));
    (*ctx)->insert(vault);

    // The three entries differ only in id, link and quote, so any other difference after the
    // migration comes from the migration itself.
    for (const QUuid &id : {f.history00, f.history2C, f.historyFF}) {
        auto h = PersistentRecord::create(schema, QStringLiteral("HistoryEntry"));
        set(h, QStringLiteral("id"), id);
        set(h, QStringLiteral("filename"), QStringLiteral("a.pdf"));
        set(h, QStringLiteral("fileExtension"), QStringLiteral("pdf"));
        set(h, QStringLiteral("fileSize"), qint64(10));
        set(h, QStringLiteral("sourcePath"), QStringLiteral("~/Downloads"));
        set(h, QStringLiteral("destinationPath"), QStringLiteral("~/Documents"));
        set(h, QStringLiteral("confidence"), QStringLiteral("medium"));
        set(h, QStringLiteral("trigger"), QStringLiteral("auto"));
        set(h, QStringLiteral("timestamp"), kT0);
        set(h, QStringLiteral("isUndone"), false);
        set(h, QStringLiteral("hasOriginalPending"), false);
        if (id == f.history2C)
            set(h, QStringLiteral("vaultRecord"), linkTo(vault));
        // Version 1 has no voiceQuote field. The value set here is present though empty, which is
        // not the same as absent: the migration tests expect it to stay as it is.
        if (version >= 2 && id == f.historyFF)
            set(h, QStringLiteral("voiceQuote"), QString()); // present, empty
        (*ctx)->insert(h);
    }
    // The container and context are locals, so this function's hold on the file ends when it
    // returns and the test opens the store afresh.
    auto saved = (*ctx)->save();
    QVERIFY2(saved, saved ? "" : qPrintable(saved.error().description()));
}

// Runs `action` once, on the thread of the next connection this process opens
// to any store, just before that connection starts the `occurrence`-th
// statement whose text contains `fragment`: a way to let another opener act
// at an exact point between two reads of the first one.
class StatementTrap
{
public:
    StatementTrap(QByteArray fragment, int occurrence, std::function<void()> action)
        : m_fragment(std::move(fragment)), m_remaining(occurrence), m_action(std::move(action))
    {
        // Set before the hook is registered, because onOpen finds the trap only through this
        // pointer: SQLite's auto-extension call takes a bare function and no user data. It follows
        // that just one trap can be armed at a time.
        s_armed = this;
        sqlite3_auto_extension(reinterpret_cast<void (*)()>(&onOpen));
    }
    ~StatementTrap()
    {
        // The trace on the watched connection is not removed, and that connection may outlive the
        // trap. onStatement then finds a null s_armed and returns, so clearing the pointer is what
        // ends the trap.
        sqlite3_cancel_auto_extension(reinterpret_cast<void (*)()>(&onOpen));
        s_armed = nullptr;
    }
    // s_armed holds this object's address, and the destructor of a copy would disarm the original.
    StatementTrap(const StatementTrap &) = delete;
    StatementTrap &operator=(const StatementTrap &) = delete;

    // Worth checking in each test: if no statement contains the fragment, the action does not run
    // and the test proves nothing about the timing.
    bool fired() const { return m_fired; }

private:
    // SQLite calls this for every connection the process opens while the hook is registered.
    // m_watching lets just the first be traced, so the connections that the action opens cannot
    // set the trap off themselves. A result other than SQLITE_OK would make the open fail.
    static int onOpen(sqlite3 *db, char **, const void *)
    {
        if (s_armed && !s_armed->m_watching) {
            s_armed->m_watching = true;
            sqlite3_trace_v2(db, SQLITE_TRACE_STMT, &onStatement, nullptr);
        }
        return SQLITE_OK;
    }
    // For a statement trace SQLite passes the SQL text as the last argument and calls this as the
    // statement begins to run. The action therefore finishes before that statement reads its first
    // row.
    static int onStatement(unsigned, void *, void *, void *sql)
    {
        StatementTrap *trap = s_armed;
        if (!trap || trap->m_fired || !QByteArray(static_cast<const char *>(sql)).contains(trap->m_fragment))
            return 0;
        // Counts down on matching statements alone: with occurrence 2 the first match leaves 1 and
        // the second reaches 0.
        if (--trap->m_remaining == 0) {
            // Set ahead of the action, so that a statement traced while the action runs is turned
            // away by the check above.
            trap->m_fired = true;
            trap->m_action();
        }
        return 0;
    }

    static inline StatementTrap *s_armed = nullptr;
    QByteArray m_fragment;
    int m_remaining;
    std::function<void()> m_action;
    bool m_watching = false;
    bool m_fired = false;
};

// A store as releases before AUTOINCREMENT keys made it: the tables of
// `version` with plain INTEGER PRIMARY KEY keys, marked, holding three
// projects (keys 1-3) and a rule (key 7) of project 3.
void writeStoreWithReusableKeys(const QString &path, int version, const QString &storeId)
{
    QStringList sql;
    // The SQL is the engine's own, so the tables differ from the usual ones in the key clause
    // alone. The loop takes a copy of each statement because replace() changes the string in
    // place.
    for (QString statement : schemaVersion(version)->createStatements())
        sql << statement.replace(QStringLiteral(" AUTOINCREMENT"), QString());
    // The version is marked twice, as text in quimo_metadata and as the file's user_version.
    // writeUnmarkedV1 takes away both.
    sql << QStringLiteral("CREATE TABLE \"quimo_metadata\" (key TEXT PRIMARY KEY, value TEXT NOT NULL)")
        << QStringLiteral("INSERT INTO quimo_metadata VALUES ('versionIdentifier', '%1'), ('storeIdentifier', '%2')")
               .arg(schemaVersion(version)->versionIdentifier().text(), storeId)
        << QStringLiteral("PRAGMA user_version = %1").arg(version);
    // The keys are written out, so a test can tell whether a rebuild kept them or numbered the
    // rows anew.
    for (int pk = 1; pk <= 3; ++pk)
        sql << QStringLiteral("INSERT INTO Project (pk, id, name, color, rootPath, projectNotes, isActive, isTemplate, createdAt, updatedAt) "
                              "VALUES (%1, randomblob(16), 'P%1', '', '', '', 0, 0, 1, 2)")
                   .arg(pk);
    // The rule hangs on project 3, the newest key and the one the test removes. Its own key 7
    // cannot be mistaken for a position in the table, since it is the only row.
    sql << QStringLiteral("INSERT INTO FileRule (pk, id, type, targetFolder, project) VALUES (7, randomblob(16), 'extension', 'Invoices', 3)");
    execRaw(path, sql.join(QStringLiteral(";\n")));
}

// Reads names and SQL through a separate connection and sorts them by name, so two results can be
// compared as lists. Indexes that SQLite makes by itself have no SQL and are left out. A file that
// cannot be opened gives an empty list.
QStringList tableDefinitions(const QString &path)
{
    QStringList out;
    sqlite3 *db = nullptr;
    if (sqlite3_open(QFile::encodeName(path).constData(), &db) != SQLITE_OK)
        return out;
    sqlite3_stmt *stmt = nullptr;
    sqlite3_prepare_v2(db, "SELECT name || ': ' || sql FROM sqlite_master WHERE sql IS NOT NULL ORDER BY name", -1, &stmt, nullptr);
    while (sqlite3_step(stmt) == SQLITE_ROW)
        out << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0)));
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return out;
}

} // namespace

class TestMigration : public QObject
{
    Q_OBJECT

private slots:
    void quoteIndexByFirstByte_data()
    {
        QTest::addColumn<int>("firstByte");
        QTest::addColumn<int>("index");
        // The index is the first byte modulo 15: 0x0E (14) is the last to map to itself, 0x0F (15)
        // wraps to 0 and 0x10 (16) gives 1.
        QTest::newRow("00") << 0x00 << 0;
        QTest::newRow("0E") << 0x0E << 14;
        QTest::newRow("0F") << 0x0F << 0;
        QTest::newRow("10") << 0x10 << 1;
        QTest::newRow("FF") << 0xFF << 0;
        QTest::newRow("2C") << 0x2C << 14;
    }

    void quoteIndexByFirstByte()
    {
        QFETCH(int, firstByte);
        QFETCH(int, index);
        // The rows go up to index 14, so the table needs all 15 entries before at() may be called.
        QCOMPARE(QuimoMigrationPlan::quoteTable().size(), 15);
        // The random bytes after the first differ from run to run, so this also shows that they
        // have no say in the choice.
        QCOMPARE(QuimoMigrationPlan::quoteFor(uuidStartingWith(uchar(firstByte))), QuimoMigrationPlan::quoteTable().at(index));
    }

    void planShape()
    {
        const auto &stages = QuimoMigrationPlan::stages();
        // Eight schema versions are joined by seven stages. Stage i starts from version i + 1, so
        // the last one, i = 6, starts from version 7.
        QCOMPARE(stages.size(), size_t(7));
        QCOMPARE(stages.front().name, QStringLiteral("v1ToV2"));
        QCOMPARE(stages.front().kind, MigrationStage::Kind::custom);
        for (size_t i = 1; i < stages.size(); ++i) {
            QCOMPARE(stages[i].kind, MigrationStage::Kind::lightweight);
            QCOMPARE(stages[i].from->versionIdentifier().major, int(i + 1));
        }
        QCOMPARE(&QuimoMigrationPlan::stages(), &stages); // built once, shared
        // The field counts guard the schema versions against later edits: a store written with a
        // version's earlier tables would no longer match it.
        QCOMPARE(SchemaV8::schema()->entity(QStringLiteral("HistoryEntry"))->fields.size(), size_t(31));
        QCOMPARE(SchemaV8::schema()->entity(QStringLiteral("StashEntry"))->fields.size(), size_t(12));
        QCOMPARE(schemaVersion(1)->entity(QStringLiteral("HistoryEntry"))->fields.size(), size_t(17));
        QCOMPARE(schemaVersion(5)->entity(QStringLiteral("HistoryEntry"))->fields.size(), size_t(21));
        QCOMPARE(schemaVersion(6)->entity(QStringLiteral("HistoryEntry"))->fields.back().name, QStringLiteral("vaultRecord"));
    }

    void everyOlderVersionOpensAtTheCurrentOne_data()
    {
        QTest::addColumn<int>("version");
        // Version 8 is left out because a store at that version has no stage to run.
        for (int v = 1; v <= 7; ++v)
            QTest::newRow(qPrintable(QStringLiteral("v%1").arg(v))) << v;
    }

    void everyOlderVersionOpensAtTheCurrentOne()
    {
        QFETCH(int, version);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("quimo.store"));
        Fixture f;
        writeStore(path, version, f);

        // In place before the store is opened, so that it catches the lines written while opening.
        test::LogCapture log;
        auto container = ContainerFactory::makeContainer(path);
        QVERIFY(container);
        QVERIFY(log.contains(QStringLiteral("[Quimo] ModelContainer: Tier 1 success")));
        // The first stage is the custom one. For a store already at version 2 or later neither of
        // its lines may appear; for version 1 the count is the three history entries of
        // writeStore.
        QCOMPARE(log.contains(QStringLiteral("[Quimo] Migration V1→V2: starting")), version == 1);
        QCOMPARE(log.contains(QStringLiteral("[Quimo] Migration V1→V2: backfilled voiceQuote on 3 historical entries")), version == 1);

        auto ctx = container->makeContext();
        QVERIFY(ctx);
        auto projects = (*ctx)->fetch<Project>();
        QVERIFY(projects);
        QCOMPARE(projects->size(), size_t(1));
        const Project &p = projects->front();
        QCOMPARE(p.id(), f.projectId);
        QCOMPARE(p.name(), QStringLiteral("Client Work"));
        QCOMPARE(p.createdAt(), kT0);
        QCOMPARE(p.updatedAt(), kT0.addSeconds(1));
        // writeStore makes no templates, so this relationship has to load as an empty list
        // whatever the starting version.
        QCOMPARE(p.templates().size(), size_t(0));
        QCOMPARE(p.rules().size(), size_t(1));

        const FileRule rule = p.rules().front();
        QCOMPARE(rule.id(), f.ruleId);
        QCOMPARE(rule.type(), RuleType::extension);
        QCOMPARE(*rule.extensions(), (QStringList{QStringLiteral(".pdf"), QStringLiteral(".png")}));
        QCOMPARE(*rule.minSizeBytes(), qint64(5'242'880));
        QVERIFY(!rule.maxSizeBytes());

        auto memories = (*ctx)->fetch<MemoryEntry>();
        QCOMPARE(memories->front().category(), MemoryCategory::preference);
        QCOMPARE(memories->front().confidence(), 0.3f);

        auto stash = (*ctx)->fetch<StashEntry>();
        QCOMPARE(stash->front().expiresAt(), kT0.addDays(3));
        QVERIFY(!stash->front().sourceDomain());
        QVERIFY(!stash->front().identityDeviceId()); // stashed before identities were kept
        QVERIFY(!stash->front().identityFileId());
        QVERIFY(!stash->front().identityCreatedAt());

        QCOMPARE(*(*ctx)->fetchCount<Template>(), qint64(0));

        auto history = (*ctx)->fetch<HistoryEntry>();
        QCOMPARE(history->size(), size_t(3));
        // The fields writeStore leaves out must read as absent, or as false for isPending, from
        // every starting version. A stage that filled one of them in would fail here.
        for (const HistoryEntry &h : *history) {
            QVERIFY(!h.isPending());
            QVERIFY(!h.action());
            QVERIFY(!h.originalFilename());
            QVERIFY(!h.currentFilePath());
            QVERIFY(!h.identityDeviceId());
            QVERIFY(!h.identityStatusRaw());
            QCOMPARE(h.confidence(), ConfidenceLevel::medium);
            QCOMPARE(h.trigger(), RoutingTrigger::auto_);
            QCOMPARE(h.timestamp(), kT0);
            // Version 1 has no quote field, so the custom stage fills all three entries from their
            // ids. From version 2 on it does not run: the quote that was set stays, and the two
            // that were not set remain absent.
            if (version == 1)
                QCOMPARE(*h.voiceQuote(), QuimoMigrationPlan::quoteFor(h.id()));
            else if (h.id() == f.historyFF)
                QCOMPARE(*h.voiceQuote(), QString()); // kept, not backfilled
            else
                QVERIFY(!h.voiceQuote());
            // The link is followed both ways, from the entry to the vault record and back to the
            // same entry. The other two entries must not have gained one.
            if (h.id() == f.history2C) {
                QVERIFY(h.vaultRecord());
                QCOMPARE(h.vaultRecord()->id(), f.vaultId);
                QVERIFY(h.vaultRecord()->historyEntry() && *h.vaultRecord()->historyEntry() == h);
            } else {
                QVERIFY(!h.vaultRecord());
            }
        }
        // Checks against fixed positions in the table. The comparison above takes its expected
        // value from quoteFor itself, and would pass even if quoteFor picked the wrong quote.
        if (version == 1) {
            // 00 → 0 and 2C → 14, and FF → 0.
            for (const HistoryEntry &h : *history) {
                if (h.id() == f.history2C)
                    QCOMPARE(*h.voiceQuote(), QuimoMigrationPlan::quoteTable().at(14));
                else
                    QCOMPARE(*h.voiceQuote(), QuimoMigrationPlan::quoteTable().at(0));
            }
        }
    }

    void tablesWithReusableKeysAreRebuiltKeepingEveryRow_data()
    {
        QTest::addColumn<int>("version");
        // No stage runs for this row, so it shows that the rebuild belongs to opening a store and
        // does not depend on a migration.
        QTest::newRow("current version") << 8;
        QTest::newRow("migrated from version 7") << 7;
        QTest::newRow("migrated from version 1") << 1;
    }

    void tablesWithReusableKeysAreRebuiltKeepingEveryRow()
    {
        QFETCH(int, version);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("old.store"));
        const QString storeId = QUuid::createUuid().toString(QUuid::WithoutBraces);
        writeStoreWithReusableKeys(path, version, storeId);

        // Outlives the inner block, which ends the first container's life before the store is
        // opened again, so that the two sets of definitions can be compared.
        QStringList definitions;
        {
            auto container = ModelContainer::open(SchemaV8::schema(), &QuimoMigrationPlan::plan(), {path, true});
            QVERIFY2(container, container ? "" : qPrintable(container.error().description()));
            // The lookup by PersistentIdentifier below is built from this id, so a rebuild that
            // gave the store a new one would break it.
            QCOMPARE((*container)->storeIdentifier(), storeId);
            definitions = tableDefinitions(path);
            for (const auto &entity : SchemaV8::schema()->models()) {
                // The colon in the prefix separates a table from names that merely begin alike, as
                // FileRule and its index FileRule_project do.
                const auto it = std::find_if(definitions.begin(), definitions.end(),
                                             [&](const QString &d) { return d.startsWith(entity.name + QStringLiteral(": ")); });
                QVERIFY2(it != definitions.end() && it->contains(QStringLiteral("AUTOINCREMENT")), qPrintable(entity.name));
            }
            // SQLite drops a table's indexes together with the table, so a rebuild has to create
            // them again.
            QVERIFY(definitions.contains(QStringLiteral("FileRule_project: CREATE INDEX \"FileRule_project\" ON \"FileRule\"(\"project\")")));

            auto ctx = (*container)->makeContext();
            QVERIFY(ctx);
            // Sorting by name gives P1, P2, P3, so position i must hold key i + 1 if the keys were
            // kept.
            FetchDescriptor byKey;
            byKey.sortBy = {SortDescriptor::forward(QStringLiteral("name"))};
            auto projects = (*ctx)->fetch<Project>(byKey);
            QVERIFY(projects);
            QCOMPARE(projects->size(), size_t(3));
            for (int i = 0; i < 3; ++i) {
                QCOMPARE((*projects)[size_t(i)].persistentModelID().primaryKey, qint64(i + 1));
                QCOMPARE((*projects)[size_t(i)].name(), QStringLiteral("P%1").arg(i + 1));
            }
            auto rule = (*ctx)->record<FileRule>(PersistentIdentifier{storeId, QStringLiteral("FileRule"), 7});
            // Two checks in one: the lookup can succeed and still find no record.
            QVERIFY(rule && *rule);
            QVERIFY((*rule)->project() && *(*rule)->project() == projects->back());

            // The newest key is not given out again once its record is gone.
            (*ctx)->remove(projects->back()); // its rule goes with it
            // Saved before the next insert, so that key 3 is gone from the table when a new key is
            // chosen. A plain INTEGER PRIMARY KEY takes the largest key plus one, 2 + 1 = 3, and
            // would hand it out again; AUTOINCREMENT remembers 3 and gives 4.
            QVERIFY((*ctx)->save());
            Project next(QUuid::createUuid(), QStringLiteral("P4"), QString(), QString(), QString(), false, false, kT0, kT0);
            (*ctx)->insert(next);
            QVERIFY((*ctx)->save());
            QCOMPARE(next.persistentModelID().primaryKey, qint64(4));
        }

        // Opening again finds nothing left to rebuild.
        auto again = ModelContainer::open(SchemaV8::schema(), &QuimoMigrationPlan::plan(), {path, true});
        QVERIFY(again);
        // A second rebuild, or one that wrote the tables differently, would show up as a
        // difference in the SQL text.
        QCOMPARE(tableDefinitions(path), definitions);
        // P1, P2 and P4: three projects, less one, plus one.
        QCOMPARE(*(*again)->mainContext().fetchCount<Project>(), qint64(3));
    }

    // Two processes starting at once on the same store: each opens it, and
    // both agree on what it is.
    void twoOpenersAtOnce_data()
    {
        QTest::addColumn<int>("version");
        // With 0 no file is written beforehand, so both openers find nothing and race to create
        // the store.
        QTest::newRow("brand-new store") << 0;
        QTest::newRow("store to migrate") << 6;
    }

    void twoOpenersAtOnce()
    {
        QFETCH(int, version);
        QTemporaryDir dir;
        // Which thread gets ahead differs from run to run, so the race is repeated, each time on a
        // file of its own.
        for (int round = 0; round < 8; ++round) {
            const QString path = dir.filePath(QStringLiteral("store%1").arg(round));
            if (version > 0)
                writeStore(path, version, Fixture{});
            // Holds both threads until the second has arrived. Without it the first could be done
            // before the other thread had started.
            std::latch start(2);
            // Each thread writes just its own slot and the slots are read after both joins, so
            // they need no lock.
            std::expected<std::shared_ptr<ModelContainer>, ObjectStoreError> results[2];
            auto opener = [&](int i) {
                start.arrive_and_wait();
                results[i] = ModelContainer::open(SchemaV8::schema(), &QuimoMigrationPlan::plan(), {path, true});
            };
            std::thread first(opener, 0), second(opener, 1);
            first.join();
            second.join();
            for (const auto &r : results)
                QVERIFY2(r, r ? "" : qPrintable(r.error().description()));
            // Two creators could each draw an identifier of their own. Equal ones show that one
            // opener created the store and the other took it as it was.
            QCOMPARE((*results[0])->storeIdentifier(), (*results[1])->storeIdentifier());
            QCOMPARE(*(*results[0])->mainContext().fetchCount<Project>(), qint64(version > 0 ? 1 : 0));
        }
    }

    // The second opener reads the version-6 mark, then the first one migrates
    // the store to 8 and commits before the second reads on: the second must
    // not judge the new tables against the old mark, but open the store at 8.
    void migrationBetweenTheOpenersReads_data()
    {
        QTest::addColumn<QByteArray>("fragment");
        QTest::addColumn<int>("occurrence");
        // The fragment has to match the text of the engine's own query. If that query is reworded
        // the trap does not fire, and the fired() check fails instead of the test passing for
        // nothing.
        QTest::newRow("before the columns are read") << QByteArray("pragma_table_info") << 1;
        // The first listing is let through and the second one springs the trap, so the first
        // opener commits between the two.
        QTest::newRow("before the tables are listed again") << QByteArray("FROM sqlite_master WHERE type = 'table'") << 2;
    }

    void migrationBetweenTheOpenersReads()
    {
        QFETCH(QByteArray, fragment);
        QFETCH(int, occurrence);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("quimo.store"));
        writeStore(path, 6, Fixture{});
        std::expected<std::shared_ptr<ModelContainer>, ObjectStoreError> first;
        std::expected<std::shared_ptr<ModelContainer>, ObjectStoreError> second;
        {
            StatementTrap trap(fragment, occurrence, [&] { first = ModelContainer::open(SchemaV8::schema(), &QuimoMigrationPlan::plan(), {path, true}); });
            // The first opener runs inside this call, on the same thread, from the trace callback.
            // It must finish there, because the statement that set it off waits until the callback
            // returns.
            second = ModelContainer::open(SchemaV8::schema(), &QuimoMigrationPlan::plan(), {path, true});
            // An expected that was not assigned holds a null pointer and counts as a value, so the
            // check of `first` below would pass even if the action had not run.
            QVERIFY(trap.fired());
        }
        QVERIFY2(first, first ? "" : qPrintable(first.error().description()));
        QVERIFY2(second, second ? "" : qPrintable(second.error().description()));
        QCOMPARE((*second)->storeIdentifier(), (*first)->storeIdentifier());
        QCOMPARE(*(*second)->mainContext().fetchCount<Project>(), qint64(1));
        // Examines the file itself, so the mark and the tables are compared as they were
        // committed, apart from what either container holds in memory.
        auto inspection = ModelContainer::inspectFile(path, *SchemaV8::schema());
        QVERIFY(inspection);
        QCOMPARE(inspection->versionIdentifier, SchemaV8::schema()->versionIdentifier());
        QVERIFY(inspection->tablesMatch);
    }

    void versionOneWithoutHistoryCountsZero()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("quimo.store"));
        // Creates an empty version-1 store; the container is a temporary and is let go on this
        // line. The custom stage must still run and report 0.
        QVERIFY(ModelContainer::open(SchemaV1::schema(), nullptr, {path, true}));
        test::LogCapture log;
        QVERIFY(ContainerFactory::makeContainer(path));
        QVERIFY(log.contains(QStringLiteral("[Quimo] Migration V1→V2: backfilled voiceQuote on 0 historical entries")));
    }

    void failedStageLeavesTheFileAsItWas()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("quimo.store"));
        Fixture f;
        writeStore(path, 1, f);
        // A history row that the custom stage cannot decode ends the migration.
        execRaw(path, QStringLiteral("UPDATE HistoryEntry SET trigger = 'telepathy'"));
        // The stage decodes whole entries, so one bad trigger value stops it even though it only
        // fills in quotes.
        auto opened = ModelContainer::open(SchemaV8::schema(), &QuimoMigrationPlan::plan(), {path, true});
        QVERIFY(!opened);
        QCOMPARE(opened.error().code, ObjectStoreError::Code::dataCorrupted);
        // Opened as version 1 and without a plan, so it would fail if the broken migration had
        // left behind a newer mark or newer tables.
        auto v1 = ModelContainer::open(SchemaV1::schema(), nullptr, {path, true});
        QVERIFY(v1); // still marked 1, with its version-1 tables
    }
};

// Follows ContainerFactory::makeContainer from the file it finds to the lines it logs. Tests that
// use storePath() or appSupport() must have a TempHome first, because both ask AppPaths anew on
// each call.
class TestContainerFactory : public QObject
{
    Q_OBJECT

    static QString storePath() { return AppPaths::dataDir() + QStringLiteral("/quimo.store"); }
    // The parent of the data folder, where the old default.store lies. cleanPath works on the text
    // alone, so this gives a path even before the folder exists.
    static QString appSupport() { return QDir::cleanPath(AppPaths::dataDir() + QStringLiteral("/..")); }

    // A version-1 store as releases before the version mark left it.
    static void writeUnmarkedV1(const QString &path)
    {
        // Written as a regular store first, then stripped of its marks; the version-1 tables and
        // the records stay.
        writeStore(path, 1, Fixture{});
        execRaw(path, QStringLiteral("DROP TABLE quimo_metadata; PRAGMA user_version = 0;"));
    }

private slots:
    void attemptSequence_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QStringList>("expectedLines");
        QTest::addColumn<bool>("opens");
        const QString t1ok = QStringLiteral("[Quimo] ModelContainer: Tier 1 success");
        // The failure lines end at the dash because the logged ones go on with an error text; the
        // test compares beginnings.
        const QString t1fail = QStringLiteral("[Quimo] ModelContainer: Tier 1 failed — ");
        const QString adopt = QStringLiteral("[Quimo] ModelContainer: Tier 2 throwaway recognized V1 — retrying Tier 1");
        const QString t2ok = QStringLiteral("[Quimo] ModelContainer: Tier 2 success (retroactive adoption)");
        const QString t2fail = QStringLiteral("[Quimo] ModelContainer: Tier 2 failed — ");
        const QString down = QStringLiteral("[Quimo] Persistent store unavailable — recovery-only startup");
        QTest::newRow("new store") << "new" << QStringList{t1ok} << true;
        QTest::newRow("current store") << "current" << QStringList{t1ok} << true;
        // Without a mark the first attempt fails. The second recognises the tables as version 1,
        // and its retry runs the migration, so the starting line falls between the adoption and
        // the success.
        QTest::newRow("version 1 without mark") << "unmarkedV1"
                                                << QStringList{t1fail, adopt, QStringLiteral("[Quimo] Migration V1→V2: starting"), t2ok} << true;
        // This row and the next two end alike: a file the factory cannot use is left in place and
        // startup goes on without a store, instead of a new store replacing it.
        QTest::newRow("damaged file") << "damaged" << QStringList{t1fail, t2fail, down} << false;
        QTest::newRow("marked version 9") << "v9" << QStringList{t1fail, t2fail, down} << false;
        QTest::newRow("foreign database") << "foreign" << QStringList{t1fail, t2fail, down} << false;
    }

    void attemptSequence()
    {
        QFETCH(QString, kind);
        QFETCH(QStringList, expectedLines);
        QFETCH(bool, opens);
        test::TempHome home;
        // SQLite and QFile create files but no folders, so the data folder must be there before a
        // test file is put into it.
        QVERIFY(QDir().mkpath(AppPaths::dataDir()));
        const QString path = storePath();
        if (kind == QLatin1String("current")) {
            QVERIFY(ModelContainer::open(SchemaV8::schema(), &QuimoMigrationPlan::plan(), {path, true}));
        } else if (kind == QLatin1String("unmarkedV1")) {
            writeUnmarkedV1(path);
        } else if (kind == QLatin1String("damaged")) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            // The first 15 bytes are those of an SQLite header, but a filler byte stands where the
            // header's closing zero belongs, so SQLite does not accept it as a database.
            f.write(QByteArray("SQLite format 3") + QByteArray(4096, '\x5a'));
        } else if (kind == QLatin1String("v9")) {
            QVERIFY(ModelContainer::open(SchemaV8::schema(), &QuimoMigrationPlan::plan(), {path, true}));
            // One past the newest schema, 8. Both marks are changed so that they agree with each
            // other.
            execRaw(path, QStringLiteral("UPDATE quimo_metadata SET value = '9.0.0' WHERE key = 'versionIdentifier'; PRAGMA user_version = 9;"));
        } else if (kind == QLatin1String("foreign")) {
            execRaw(path, QStringLiteral("CREATE TABLE notes (body TEXT); INSERT INTO notes VALUES ('mine');"));
        }
        // For a new store there is no file yet and the hash is empty; it is not compared then,
        // since that row opens.
        const QByteArray before = fileHash(path);

        test::LogCapture log;
        auto container = ContainerFactory::makeContainer();
        QCOMPARE(bool(container), opens);
        // Only the factory's own lines, in order (failure texts vary).
        QStringList lines;
        for (const auto &line : log.lines())
            if (line.startsWith(QStringLiteral("[Quimo] ModelContainer")) || line.startsWith(QStringLiteral("[Quimo] Persistent"))
                || line.contains(QStringLiteral("Migration V1→V2: starting")))
                lines << line;
        // The sizes come first because the loop uses the same index for both lists.
        QCOMPARE(lines.size(), expectedLines.size());
        for (int i = 0; i < lines.size(); ++i)
            QVERIFY2(lines[i].startsWith(expectedLines[i]), qPrintable(lines[i]));
        if (!opens) {
            QCOMPARE(fileHash(path), before); // no attempt rewrote it
            // In WAL mode a write can sit in the -wal file and leave the main one unchanged, so
            // the hash alone would miss it. A missing log and an empty one are both fine.
            QVERIFY(!QFile::exists(path + QStringLiteral("-wal")) || QFileInfo(path + QStringLiteral("-wal")).size() == 0);
        } else {
            auto ctx = container->makeContext();
            QVERIFY(ctx);
            QVERIFY((*ctx)->fetch<HistoryEntry>());
        }
    }

    void oldStoreMovesIn()
    {
        test::TempHome home;
        const QString old = appSupport() + QStringLiteral("/default.store");
        writeUnmarkedV1(old);
        // SQLite removes its companions when the last connection closes cleanly, so this one is
        // made by hand to see that it moves along with the store.
        QFile(old + QStringLiteral("-shm")).open(QIODevice::WriteOnly); // an empty companion
        test::LogCapture log;
        auto container = ContainerFactory::makeContainer();
        QVERIFY(container);
        // The store must be moved and not copied: a file left here would be found again at the
        // next start.
        QVERIFY(!QFile::exists(old));
        QVERIFY(!QFile::exists(old + QStringLiteral("-shm")));
        QVERIFY(log.contains(QStringLiteral("[Quimo] Legacy store migrated: default.store → %1").arg(storePath())));
        QVERIFY(log.contains(QStringLiteral("[Quimo] Legacy store migrated: default.store-shm → %1-shm").arg(storePath())));
        QVERIFY(log.contains(QStringLiteral("[Quimo] Store now lives at %1 — old path is empty.").arg(storePath())));
        // The old store had no mark, so by now it has been moved, recognised as version 1 and
        // migrated, still with its three entries.
        QCOMPARE(*(*container->makeContext())->fetchCount<HistoryEntry>(), qint64(3));
    }

    void oldStoreSetAsideBesideCurrentOne()
    {
        test::TempHome home;
        QVERIFY(QDir().mkpath(AppPaths::dataDir()));
        // With a store already at the current location, the old one cannot move in without
        // replacing it, so it has to be renamed where it lies.
        QVERIFY(ModelContainer::open(SchemaV8::schema(), &QuimoMigrationPlan::plan(), {storePath(), true}));
        const QString old = appSupport() + QStringLiteral("/default.store");
        QVERIFY(ModelContainer::open(schemaVersion(3), nullptr, {old, true})); // marked 3
        QFile(old + QStringLiteral("-wal")).open(QIODevice::WriteOnly);
        test::LogCapture log;
        QVERIFY(ContainerFactory::makeContainer());
        const QStringList aside = QDir(appSupport()).entryList({QStringLiteral("default.store*")}, QDir::Files | QDir::Hidden);
        // The old store and its -wal, and nothing else: neither may keep its former name, or there
        // would be a third.
        QCOMPARE(aside.size(), 2);
        static const QRegularExpression stamp(QStringLiteral("^default\\.store(-wal)?\\.legacy-\\d{4}-\\d\\d-\\d\\dT\\d\\d-\\d\\d-\\d\\dZ$"));
        for (const auto &name : aside)
            QVERIFY2(stamp.match(name).hasMatch(), qPrintable(name));
        // SQLite pairs a log with its database by name. One stamp for both shows which log belongs
        // to which store.
        QCOMPARE(aside[0].section(QStringLiteral(".legacy-"), 1), aside[1].section(QStringLiteral(".legacy-"), 1));
        QCOMPARE(log.count(QStringLiteral("[Quimo] Legacy store quarantined: ")), 2);
        QVERIFY(log.contains(QStringLiteral("[Quimo] Old default.store files renamed to .legacy-* for 90-day quarantine before deletion.")));
    }

    void foreignFilesInDataHomeStayUntouched_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("other application's database") << "foreign";
        QTest::newRow("not a database") << "text";
        QTest::newRow("lone companion") << "wal";
    }

    void foreignFilesInDataHomeStayUntouched()
    {
        QFETCH(QString, kind);
        test::TempHome home;
        QVERIFY(QDir().mkpath(appSupport()));
        const QString old = appSupport() + QStringLiteral("/default.store");
        QString present = old;
        if (kind == QLatin1String("foreign")) {
            // It has a table named Project, as our store does, but not its columns. A matching
            // table name must not be enough to take the file over.
            execRaw(old, QStringLiteral("CREATE TABLE Project (x INTEGER)"));
        } else if (kind == QLatin1String("text")) {
            QFile f(old);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("hello");
        } else {
            // There is no store beside it, so nothing tells whose companion it is, and it has to
            // stay.
            present = old + QStringLiteral("-wal");
            QFile f(present);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("wal");
        }
        const QByteArray before = fileHash(present);
        test::LogCapture log;
        QVERIFY(ContainerFactory::makeContainer());
        QCOMPARE(fileHash(present), before);
        // Any such line would mean that the factory had taken the file up, even if its bytes came
        // out unchanged.
        QVERIFY(!log.contains(QStringLiteral("Legacy")));
        QVERIFY(!log.contains(QStringLiteral("Store now lives")));
    }

    void givenLocationIsUsedAsIs()
    {
        test::TempHome home;
        QTemporaryDir dir;
        const QString old = appSupport() + QStringLiteral("/default.store");
        QVERIFY(QDir().mkpath(appSupport()));
        writeUnmarkedV1(old);
        // Given a path, the factory must leave the usual places alone: the old store is not moved,
        // and the default data folder is not even created.
        QVERIFY(ContainerFactory::makeContainer(dir.filePath(QStringLiteral("elsewhere.store"))));
        QVERIFY(QFile::exists(old));
        QVERIFY(!QFileInfo::exists(AppPaths::dataDir()));
    }
};

// Both classes share one application object, as a process may have only one at a time. The results
// are joined with OR, so the exit code is nonzero if either class fails, but it is no count: 1 and
// 2 failures give 3, and so do 1 and 3.
static int runBothGroups(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    int status = 0;
    {
        TestMigration t;
        status |= QTest::qExec(&t, argc, argv);
    }
    {
        TestContainerFactory t;
        status |= QTest::qExec(&t, argc, argv);
    }
    return status;
}
QUIMO_TEST_GROUP_MAIN(runBothGroups)

#include "tst_migration.moc"
