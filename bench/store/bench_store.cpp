// Benchmarks of the data store: pruning a large history, and the rate of
// recording single file moves (each one a save of its own).

#include "store/DataStore.h"

#include "core/Log.h"
#include "model/HistoryEntry.h"
#include "model/ModelContainer.h"
#include "model/ModelContext.h"
#include "model/QuimoMigrationPlan.h"
#include "model/Schemas.h"
#include "model/VaultRecord.h"
#include "support/TempHome.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QFile>

#include "QuimoBenchMain.h"

#include <benchmark/benchmark.h>

using namespace quimo;

namespace {

// Every seeded store holds 200,000 finished rows and 200 pending ones. Pruning to the cap of
// 50,000 therefore has to delete 150,000 rows and leave 50,200.
constexpr int kRows = 200'000;
constexpr int kCap = 50'000;
constexpr int kPendingRows = 200;

// Opens the store at `path` with the V8 schema and the migration plan. A failure ends the program
// through qFatal, so the pointer returned always comes from a successful open.
std::shared_ptr<ModelContainer> openStore(const QString &path)
{
    auto container = ModelContainer::open(SchemaV8::schema(), &QuimoMigrationPlan::plan(), ModelConfiguration{path, true});
    if (!container)
        qFatal("store did not open: %s", qPrintable(container.error().description()));
    return *container;
}

// A store with kRows finished rows (one in ten with a vault record) and some
// pending journal rows, made once and copied for every run.
QString seededStore(const QString &folder)
{
    const QString path = folder + QStringLiteral("/seed.store");
    auto container = openStore(path);
    auto context = std::move(*container->makeContext());
    // Row times are this start plus an offset of 0 to 200,199 seconds. As 7919 shares no factor
    // with 200,200, no two rows get the same offset: row 25 gets 197,975 and row 26 wraps round to
    // 5,694. So no two rows tie on age where the cap cuts.
    const Instant start = Instant::fromSeconds(1'600'000'000);
    for (int i = 0; i < kRows + kPendingRows; ++i) {
        const bool pending = i >= kRows;
        HistoryEntry::Init init;
        init.id = QUuid::createUuid();
        init.filename = QStringLiteral("file-%1.pdf").arg(i);
        init.fileExtension = QStringLiteral("pdf");
        init.fileSize = 1000 + i;
        init.sourcePath = QStringLiteral("~/Downloads");
        init.destinationPath = QStringLiteral("~/Documents/Taxes/2024");
        init.trigger = RoutingTrigger::auto_;
        init.ruleType = pending ? std::optional<QString>(JournalMarker::chatTransaction) : std::nullopt;
        // Written in shuffled time order so the oldest are spread over the table.
        init.timestamp = start.addSeconds((qint64(i) * 7919) % (kRows + kPendingRows));
        init.isPending = pending;
        init.action = HistoryAction::move;
        // Rows 0, 10, 20 and so on get a vault record: 20,020 in all, 20 of them on pending rows.
        if (i % 10 == 0)
            init.vaultRecord = VaultRecord(QUuid::createUuid(), QStringLiteral("/in/x"), QStringLiteral("V%1.pdf").arg(i), 10, false, start,
                                           start.addDays(7), std::nullopt);
        context->insert(HistoryEntry(init));
    }
    // All rows go in with this one save.
    if (auto saved = context->save(); !saved)
        qFatal("seed failed: %s", qPrintable(saved.error().description()));
    // The local context and container are released on return, context first, before copyStore
    // reads the files.
    return path;
}

// Copies the main file and whichever side files exist. The target is removed first because
// QFile::copy does not overwrite, and it is removed even when the source lacks that file: a -wal
// left by the previous run must not be paired with a fresh main file.
void copyStore(const QString &from, const QString &to)
{
    for (const char *suffix : {"", "-wal", "-shm"}) {
        QFile::remove(to + QLatin1String(suffix));
        if (QFile::exists(from + QLatin1String(suffix)))
            QFile::copy(from + QLatin1String(suffix), to + QLatin1String(suffix));
    }
}

// Pruning uses up its input, so each of the three runs works on a new copy of the seed. Copying,
// opening, checking and closing happen while the clock is paused.
void BM_PruneHistory(benchmark::State &state)
{
    test::TempHome home;
    const QString seed = seededStore(home.path());
    const QString work = home.path() + QStringLiteral("/work.store");
    for (auto _ : state) {
        state.PauseTiming();
        copyStore(seed, work);
        auto container = openStore(work);
        auto store = std::make_unique<DataStore>(container);
        QCoro::waitFor(store->allVaultFilenames()); // the context is open before the clock runs
        state.ResumeTiming();

        auto pruned = QCoro::waitFor(store->pruneHistory(kCap));

        state.PauseTiming();
        if (!pruned)
            state.SkipWithError("pruneHistory failed");
        // Counts through a context of its own. Finished rows must number exactly 50,000 and all
        // rows 50,200, so a prune that also took pending rows is reported as an error.
        auto context = std::move(*container->makeContext());
        FetchDescriptor finished;
        finished.predicate = Predicate::equal(QStringLiteral("isPending"), Value(false));
        if (*context->fetchCount<HistoryEntry>(finished) != kCap || *context->fetchCount<HistoryEntry>() != kCap + kPendingRows)
            state.SkipWithError("wrong number of rows left");
        // Lets go of the work store before the next copyStore replaces its files, still off the
        // clock.
        context.reset();
        store.reset();
        container.reset();
        state.ResumeTiming();
    }
    state.counters["rowsDeleted"] = kRows - kCap;
}
BENCHMARK(BM_PruneHistory)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// All iterations write to one store, so it grows by a row's worth of history with each successful
// call. The counter goes up before use, making the first name invoice-1.PDF and no name repeat
// within a run.
void BM_RecordFileMove(benchmark::State &state)
{
    test::TempHome home;
    auto container = openStore(home.path() + QStringLiteral("/moves.store"));
    DataStore store(container);
    FileMoveRecord move;
    move.fileExtension = QStringLiteral("PDF");
    move.fileSize = 4096;
    move.sourcePath = QStringLiteral("~/Downloads");
    move.destinationPath = QStringLiteral("~/Documents/Taxes");
    move.trigger = RoutingTrigger::stash;
    move.projectName = QStringLiteral("Taxes");
    qint64 n = 0;
    for (auto _ : state) {
        move.filename = QStringLiteral("invoice-%1.PDF").arg(++n);
        if (!QCoro::waitFor(store.recordFileMove(move)))
            state.SkipWithError("recordFileMove failed");
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RecordFileMove)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace

QUIMO_BENCHMARK_MAIN()
