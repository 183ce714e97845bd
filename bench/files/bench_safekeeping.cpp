// Backup, checked move and journal of 1,000 files of 100 KiB each, beside a
// plain copy and rename of the same kind of files in the same run, and beside
// the durable floor: the same copy and rename made crash-safe the cheapest
// way (copy, sync the copy, rename, sync the folder). The checked move should
// stay within three times the floor. To count the syncs of one move:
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

// A copy of each file beside the destination and a rename into it; `durable`
// makes it crash-safe the cheapest way: sync the copy, sync the folder after
// the rename.
void copyAndRename(benchmark::State &state, bool durable)
{
    Setup &s = moveSetup();
    namespace fs = std::filesystem;
    for (auto _ : state) {
        state.PauseTiming();
        const auto [files, to] = makeMoveBatch(s);
        const QString backups = to + "-copies";
        QDir().mkpath(backups);
        const int toFolder = ::open(QFile::encodeName(to).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        state.ResumeTiming();
        for (const QString &file : files) {
            const fs::path source(file.toStdString());
            const fs::path copy = fs::path(backups.toStdString()) / source.filename();
            fs::copy_file(source, copy);
            if (durable) {
                const int fd = ::open(copy.c_str(), O_RDONLY | O_CLOEXEC);
                const bool synced = fd >= 0 && ::fsync(fd) == 0;
                if (fd >= 0)
                    ::close(fd);
                if (!synced) {
                    state.SkipWithError("sync failed");
                    return;
                }
            }
            fs::rename(source, fs::path(to.toStdString()) / source.filename());
            if (durable && ::fsync(toFolder) != 0) {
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

} // namespace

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
