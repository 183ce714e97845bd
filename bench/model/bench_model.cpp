// 50,000 history rows written in one save and read back by a timestamp
// predicate: through the object store, and through raw sqlite3 prepared
// statements on the same table layout, in the same run.

#include "model/HistoryEntry.h"
#include "model/ModelContainer.h"
#include "model/ModelContext.h"
#include "model/QuimoMigrationPlan.h"
#include "model/Schemas.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <vector>

using namespace quimo;

namespace {

// Fills stores with the same generated rows and fetches them back, once through ModelContext and
// once through the SQLite C API, so that the two timings can be set against each other. rows()
// supplies the input to both insert paths, and freshStore creates the tables for both, which keeps
// the schema the same. The insert benchmarks write to a new store in each iteration, while the
// three fetch benchmarks share one store that filled() builds on first use. Fetches check that
// they got kRows rows back.
constexpr int kRows = 50'000;
// The earliest timestamp in the data. The fetches ask for timestamps at or after it, so they match
// the full 50,000 rows; a strict comparison would lose row 0 and give 49,999.
const Instant kStart = Instant::fromSeconds(1'700'000'000);

// One history row in plain types. It is the source for both insert paths and also the target the
// raw fetch decodes into. An empty optional stands for NULL in the column.
struct Row {
    QUuid id;
    QString filename;
    QString fileExtension;
    qint64 fileSize;
    QString sourcePath;
    QString destinationPath;
    QString confidence;
    QString trigger;
    std::optional<QUuid> projectId;
    std::optional<QString> projectName;
    std::optional<QString> projectColor;
    std::optional<QString> ruleType;
    Instant timestamp;
    bool isUndone;
    bool hasOriginalPending;
    std::optional<QString> voiceQuote;
    bool isPending;
    QString action;
    std::optional<QString> currentFilePath;
    std::optional<QString> identityDeviceId;
    std::optional<QString> identityFileId;
    std::optional<qint64> identityFileSize;
};

// Builds the rows on the first call and hands out the same vector afterwards, so both insert paths
// write the same ids and values. Row i has size 100,000 + i and a timestamp i seconds after
// kStart: row 49,999 has size 149,999.
const std::vector<Row> &rows()
{
    static const std::vector<Row> all = [] {
        std::vector<Row> out;
        out.reserve(kRows);
        const QUuid project = QUuid::createUuid();
        for (int i = 0; i < kRows; ++i) {
            // The initialiser is positional, so these values must stay in the order of Row's
            // members; two neighbouring strings swapped would still compile.
            out.push_back(Row{QUuid::createUuid(),
                              QStringLiteral("Invoice %1.pdf").arg(i),
                              QStringLiteral("pdf"),
                              100'000 + i,
                              QStringLiteral("~/Downloads"),
                              QStringLiteral("~/Documents/Client Work/Invoices"),
                              QStringLiteral("high"),
                              QStringLiteral("voice"),
                              project,
                              QStringLiteral("Client Work"),
                              QStringLiteral("#34D399"),
                              std::nullopt,
                              kStart.addSeconds(i),
                              false,
                              false,
                              QStringLiteral("Filed. Another artifact in your ever-growing archive."),
                              false,
                              QStringLiteral("move"),
                              QStringLiteral("~/Documents/Client Work/Invoices/Invoice %1.pdf").arg(i),
                              QStringLiteral("2049"),
                              QString::number(1'000'000 + i),
                              100'000 + i});
        }
        return out;
    }();
    return all;
}

// Opens a store file named after n in dir, such as s3.store for 3, so a new n means a new, empty
// file. Gives null if the open fails.
std::shared_ptr<ModelContainer> freshStore(const QTemporaryDir &dir, int n)
{
    auto c = ModelContainer::open(SchemaV8::schema(), &QuimoMigrationPlan::plan(), {dir.filePath(QStringLiteral("s%1.store").arg(n)), true});
    return c ? *c : nullptr;
}

void insertWithObjectStore(ModelContainer &container)
{
    auto ctx = container.makeContext();
    for (const Row &r : rows()) {
        HistoryEntry::Init init;
        init.id = r.id;
        init.filename = r.filename;
        init.fileExtension = r.fileExtension;
        init.fileSize = r.fileSize;
        init.sourcePath = r.sourcePath;
        init.destinationPath = r.destinationPath;
        // The enum values here must match the texts high, voice and move that rows() holds for the
        // raw path, or the two paths would write different data. Fields not set here, such as
        // ruleType and isPending, keep Init's defaults; the rows hold nothing or false for them.
        init.confidence = ConfidenceLevel::high;
        init.trigger = RoutingTrigger::voice;
        init.projectId = r.projectId;
        init.projectName = r.projectName;
        init.projectColor = r.projectColor;
        init.timestamp = r.timestamp;
        init.voiceQuote = r.voiceQuote;
        init.action = HistoryAction::move;
        init.currentFilePath = r.currentFilePath;
        init.identityDeviceId = r.identityDeviceId;
        init.identityFileId = r.identityFileId;
        init.identityFileSize = r.identityFileSize;
        (*ctx)->insert(HistoryEntry(init));
    }
    if (!(*ctx)->save())
        std::abort();
}

// The same 31 columns, through one prepared statement in one transaction.
void insertRaw(const QString &path)
{
    sqlite3 *db = nullptr;
    sqlite3_open(path.toUtf8().constData(), &db);
    sqlite3_exec(db, "PRAGMA foreign_keys=ON; PRAGMA synchronous=FULL; BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    const EntitySpec &e = *SchemaV8::schema()->entity(QStringLiteral("HistoryEntry"));
    QStringList names, marks;
    // Names and marks grow together, so the nth question mark stands for the nth field with a
    // column. The numbers bound below rely on that order: a field added or moved in the schema
    // shifts them.
    for (const auto &f : e.fields)
        if (f.hasColumn) {
            names << quoteIdentifier(f.name);
            marks << QStringLiteral("?");
        }
    const QByteArray sql = QStringLiteral("INSERT INTO \"HistoryEntry\" (%1) VALUES (%2)").arg(names.join(','), marks.join(',')).toUtf8();
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(db, sql.constData(), -1, &st, nullptr);
    // Parameter numbers start at 1. SQLITE_TRANSIENT makes SQLite copy the bytes during the call,
    // which it must, as u is gone when the lambda returns.
    auto text = [&](int i, const QString &s) {
        const QByteArray u = s.toUtf8();
        sqlite3_bind_text(st, i, u.constData(), int(u.size()), SQLITE_TRANSIENT);
    };
    auto optText = [&](int i, const std::optional<QString> &s) {
        if (s)
            text(i, *s);
        else
            sqlite3_bind_null(st, i);
    };
    auto uuid = [&](int i, const QUuid &u) {
        const QByteArray b = u.toRfc4122();
        sqlite3_bind_blob(st, i, b.constData(), 16, SQLITE_TRANSIENT);
    };
    // Bindings outlast sqlite3_reset, so each pass sets every parameter from 1 to 31, NULLs
    // included; one left out would keep the previous row's value.
    for (const Row &r : rows()) {
        uuid(1, r.id);
        text(2, r.filename);
        text(3, r.fileExtension.toLower());
        sqlite3_bind_int64(st, 4, r.fileSize);
        text(5, r.sourcePath);
        text(6, r.destinationPath);
        text(7, r.confidence);
        text(8, r.trigger);
        if (r.projectId)
            uuid(9, *r.projectId);
        else
            sqlite3_bind_null(st, 9);
        optText(10, r.projectName);
        optText(11, r.projectColor);
        optText(12, r.ruleType);
        sqlite3_bind_int64(st, 13, r.timestamp.nanoseconds);
        sqlite3_bind_int(st, 14, r.isUndone);
        sqlite3_bind_null(st, 15);
        sqlite3_bind_int(st, 16, r.hasOriginalPending);
        optText(17, r.voiceQuote);
        sqlite3_bind_int(st, 18, r.isPending);
        text(19, r.action);
        sqlite3_bind_null(st, 20);
        optText(21, r.currentFilePath);
        sqlite3_bind_null(st, 22);
        optText(23, r.identityDeviceId);
        optText(24, r.identityFileId);
        if (r.identityFileSize)
            sqlite3_bind_int64(st, 25, *r.identityFileSize);
        else
            sqlite3_bind_null(st, 25);
        for (int i = 26; i <= 31; ++i)
            sqlite3_bind_null(st, i);
        if (sqlite3_step(st) != SQLITE_DONE)
            std::abort();
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

void BM_Insert50k_ObjectStore(benchmark::State &state)
{
    QTemporaryDir dir;
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto container = freshStore(dir, ++n);
        state.ResumeTiming();
        insertWithObjectStore(*container);
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_Insert50k_RawSqlite(benchmark::State &state)
{
    QTemporaryDir dir;
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto container = freshStore(dir, ++n); // the same tables and indexes
        // The path is copied out first, as the container is let go before the raw connection opens
        // the same file.
        const QString path = container->path();
        container.reset();
        state.ResumeTiming();
        insertRaw(path);
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

// A store holding the full set of rows, shared by the fetch benchmarks, which leave it unchanged.
// dir is declared before container, so on destruction the container goes first, while its
// directory still exists.
struct FilledStore {
    QTemporaryDir dir;
    std::shared_ptr<ModelContainer> container;
    FilledStore()
    {
        container = freshStore(dir, 0);
        insertWithObjectStore(*container);
    }
};

// Built on the first call, which the fetch benchmarks make before their loops, so filling it is
// not timed.
FilledStore &filled()
{
    static FilledStore store;
    return store;
}

void BM_FetchByTimestamp_ObjectStore(benchmark::State &state)
{
    FilledStore &store = filled();
    size_t count = 0;
    for (auto _ : state) {
        auto ctx = store.container->makeContext(); // a fresh identity map each time
        FetchDescriptor d;
        d.predicate = Predicate::greaterOrEqual(QStringLiteral("timestamp"), kStart);
        auto result = (*ctx)->fetch<HistoryEntry>(d);
        count = result->size();
        benchmark::DoNotOptimize(result);
    }
    if (count != size_t(kRows))
        state.SkipWithError("wrong row count");
    state.SetItemsProcessed(state.iterations() * kRows);
}

// The same fetch, then one field of every record read: what a caller pays
// when it looks at each record it fetched (a record's values are decoded on
// its first access).
void BM_FetchByTimestampAndReadEach_ObjectStore(benchmark::State &state)
{
    FilledStore &store = filled();
    size_t count = 0;
    for (auto _ : state) {
        auto ctx = store.container->makeContext();
        FetchDescriptor d;
        d.predicate = Predicate::greaterOrEqual(QStringLiteral("timestamp"), kStart);
        auto result = (*ctx)->fetch<HistoryEntry>(d);
        // Counts records with a non-empty filename, so the check below fails both on a missing
        // record and on one that reads back blank.
        count = 0;
        for (const HistoryEntry &e : *result)
            count += e.filename().isEmpty() ? 0 : 1;
        benchmark::DoNotOptimize(result);
    }
    if (count != size_t(kRows))
        state.SkipWithError("wrong row count");
    state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_FetchByTimestamp_RawSqlite(benchmark::State &state)
{
    FilledStore &store = filled();
    const EntitySpec &e = *SchemaV8::schema()->entity(QStringLiteral("HistoryEntry"));
    QStringList names;
    for (const auto &f : e.fields)
        if (f.hasColumn)
            names << quoteIdentifier(f.name);
    // pk takes column 0, so the fields start at column 1 and have the same numbers here as their
    // parameters in insertRaw: timestamp is 13 in both.
    const QByteArray sql = QStringLiteral("SELECT \"pk\", %1 FROM \"HistoryEntry\" WHERE \"timestamp\" >= ?").arg(names.join(',')).toUtf8();
    size_t count = 0;
    for (auto _ : state) {
        sqlite3 *db = nullptr;
        sqlite3_open(store.container->path().toUtf8().constData(), &db);
        sqlite3_stmt *st = nullptr;
        sqlite3_prepare_v2(db, sql.constData(), -1, &st, nullptr);
        sqlite3_bind_int64(st, 1, kStart.nanoseconds);
        std::vector<Row> out;
        // QString takes its own copy; the pointer from SQLite is good only until the next step.
        auto text = [&](int c) {
            return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, c)), sqlite3_column_bytes(st, c));
        };
        auto optText = [&](int c) -> std::optional<QString> {
            if (sqlite3_column_type(st, c) == SQLITE_NULL)
                return std::nullopt;
            return text(c);
        };
        auto uuid = [&](int c) {
            return QUuid::fromRfc4122(QByteArrayView(static_cast<const char *>(sqlite3_column_blob(st, c)), 16));
        };
        while (sqlite3_step(st) == SQLITE_ROW) {
            // A new Row for each result keeps optionals empty where the column is NULL. Columns
            // 15, 20, 22 and 26 to 31 are selected but not decoded, as Row has no member for them.
            Row r;
            r.id = uuid(1);
            r.filename = text(2);
            r.fileExtension = text(3);
            r.fileSize = sqlite3_column_int64(st, 4);
            r.sourcePath = text(5);
            r.destinationPath = text(6);
            r.confidence = text(7);
            r.trigger = text(8);
            if (sqlite3_column_type(st, 9) != SQLITE_NULL)
                r.projectId = uuid(9);
            r.projectName = optText(10);
            r.projectColor = optText(11);
            r.ruleType = optText(12);
            r.timestamp = Instant{sqlite3_column_int64(st, 13)};
            r.isUndone = sqlite3_column_int(st, 14) != 0;
            r.hasOriginalPending = sqlite3_column_int(st, 16) != 0;
            r.voiceQuote = optText(17);
            r.isPending = sqlite3_column_int(st, 18) != 0;
            r.action = text(19);
            r.currentFilePath = optText(21);
            r.identityDeviceId = optText(23);
            r.identityFileId = optText(24);
            if (sqlite3_column_type(st, 25) != SQLITE_NULL)
                r.identityFileSize = sqlite3_column_int64(st, 25);
            out.push_back(std::move(r));
        }
        count = out.size();
        benchmark::DoNotOptimize(out);
        sqlite3_finalize(st);
        sqlite3_close(db);
    }
    if (count != size_t(kRows))
        state.SkipWithError("wrong row count");
    state.SetItemsProcessed(state.iterations() * kRows);
}

} // namespace

// The count is fixed at five iterations, so one insert benchmark writes 250,000 rows into five
// stores.
BENCHMARK(BM_Insert50k_ObjectStore)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Insert50k_RawSqlite)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_FetchByTimestamp_ObjectStore)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_FetchByTimestampAndReadEach_ObjectStore)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_FetchByTimestamp_RawSqlite)->Unit(benchmark::kMillisecond)->Iterations(5);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    rows(); // built once, outside every measurement
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
