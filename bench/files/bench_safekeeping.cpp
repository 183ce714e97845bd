// Backup, checked move and journal of 1,000 files of 100 KiB each, beside a
// plain copy and rename of the same kind of files in the same run, and beside
// the durable floor: the same copy and rename made crash-safe the cheapest
// way (copy, sync the copy, rename, sync the folder). The checked move should
// stay within two times the floor; on a machine whose disk other work shares,
// read the ratio of BM_CheckedMoveAgainstFloorInTurns, which takes the two
// turn about. A checked move syncs twice, as the floor does: its journal row
// before the rename, and the destination folder after it. Its vault backup
// reaches the disk with the system's writeback: the rename leaves the
// original's bytes as they were, so a crash that loses the backup loses no
// data. To count the syncs:
//   strace -f -c -e trace=fsync,fdatasync,syncfs bench_safekeeping
//          --benchmark_filter=BackupCheckedMoveJournal   (one command line)
// and divide by the files moved (3,000 with the default iterations).
#include "core/Json.h"
#include "core/UserDefaults.h"
#include "files/ApprovedPath.h"
#include "files/ChatFileMove.h"
#include "files/StoreFileServices.h"
#include "model/ContainerFactory.h"
#include "model/ModelContext.h"
#include "store/ChatMoveJournal.h"
#include "support/TempHome.h"
#include "MoveBenchFixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>

#include <fcntl.h>
#include <unistd.h>

using namespace quimo;

namespace {

using bench::kMoveFiles;
using bench::makeMoveBatch;
using bench::moveSetup;
using Setup = bench::MoveSetup;
constexpr int kFiles = kMoveFiles;

void BM_BackupCheckedMoveJournal(benchmark::State &state)
{
    bench::runCheckedMoves(state);
}

// A copy of `file` into `backups` and a rename into `to`; `durable` makes
// it crash-safe the cheapest way: sync the copy, sync the folder after the
// rename.
bool copyAndRenameOne(const QString &file, const QString &backups, const QString &to, int toFolder, bool durable)
{
    namespace fs = std::filesystem;
    const fs::path source(file.toStdString());
    const fs::path copy = fs::path(backups.toStdString()) / source.filename();
    fs::copy_file(source, copy);
    if (durable) {
        const int fd = ::open(copy.c_str(), O_RDONLY | O_CLOEXEC);
        const bool synced = fd >= 0 && ::fsync(fd) == 0;
        if (fd >= 0)
            ::close(fd);
        if (!synced)
            return false;
    }
    fs::rename(source, fs::path(to.toStdString()) / source.filename());
    return !durable || ::fsync(toFolder) == 0;
}

void copyAndRename(benchmark::State &state, bool durable)
{
    Setup &s = moveSetup();
    for (auto _ : state) {
        state.PauseTiming();
        const auto [files, to] = makeMoveBatch(s);
        const QString backups = to + "-copies";
        QDir().mkpath(backups);
        const int toFolder = ::open(QFile::encodeName(to).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        state.ResumeTiming();
        for (const QString &file : files) {
            if (!copyAndRenameOne(file, backups, to, toFolder, durable)) {
                state.SkipWithError("sync failed");
                return;
            }
        }
        state.PauseTiming();
        ::close(toFolder);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kFiles);
}

void BM_PlainCopyAndRename(benchmark::State &state)
{
    copyAndRename(state, false);
}

void BM_DurableCopyAndRename(benchmark::State &state)
{
    copyAndRename(state, true);
}

// The checked move and the durable floor taken turn about, 50 files each,
// so that both meet the same moments of a disk that other work shares: the
// ratio of their summed times is the figure to read on a busy machine.
void BM_CheckedMoveAgainstFloorInTurns(benchmark::State &state)
{
    Setup &s = moveSetup();
    ChatMoveJournalCore journal(s.container->mainContext());
    constexpr int kTurn = 50;
    double checkedNs = 0;
    double floorNs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const auto [checked, checkedTo] = makeMoveBatch(s);
        const auto [plain, plainTo] = makeMoveBatch(s);
        const QString backups = plainTo + "-copies";
        QDir().mkpath(backups);
        const int toFolder = ::open(QFile::encodeName(plainTo).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        state.ResumeTiming();
        QElapsedTimer timer;
        for (int first = 0; first < kFiles; first += kTurn) {
            timer.start();
            for (int i = first; i < first + kTurn; ++i) {
                if (!bench::checkedMove(s, journal, checked[i], checkedTo)) {
                    state.SkipWithError("a move failed");
                    return;
                }
            }
            checkedNs += double(timer.nsecsElapsed());
            timer.start();
            for (int i = first; i < first + kTurn; ++i) {
                if (!copyAndRenameOne(plain[i], backups, plainTo, toFolder, true)) {
                    state.SkipWithError("sync failed");
                    return;
                }
            }
            floorNs += double(timer.nsecsElapsed());
        }
        state.PauseTiming();
        ::close(toFolder);
        state.ResumeTiming();
    }
    state.counters["checked_ms"] = checkedNs / 1e6;
    state.counters["floor_ms"] = floorNs / 1e6;
    state.counters["ratio"] = floorNs > 0 ? checkedNs / floorNs : 0;
}

} // namespace

BENCHMARK(BM_CheckedMoveAgainstFloorInTurns)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_BackupCheckedMoveJournal)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_PlainCopyAndRename)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_DurableCopyAndRename)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
