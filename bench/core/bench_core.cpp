// Costs of the core primitives every later layer leans on.
#include "core/FileOps.h"
#include "core/UserDefaults.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace quimo;

// Times settings writes and reads, no-replace moves, no-follow copies and identity capture,
// against files in a temporary directory that goes away when the benchmark function returns. The
// files and keys are made before the timed loop, so setup stays out of the figures. State that one
// iteration changes is put right for the next, by swapping a move's direction or deleting a copy.
static void BM_UserDefaultsWrite(benchmark::State &state)
{
    QTemporaryDir dir;
    UserDefaults defaults(dir.path() + QStringLiteral("/defaults.json"));
    for (int i = 0; i < state.range(0); ++i)
        defaults.setValue(QStringLiteral("key%1").arg(i), i);
    // Counting up gives each iteration a value that differs from the stored one, so no write
    // repeats what is already there.
    qint64 n = 0;
    for (auto _ : state)
        defaults.setValue(QStringLiteral("stashLifeDays"), ++n);
    state.SetLabel(std::to_string(state.range(0)) + " other keys");
}
BENCHMARK(BM_UserDefaultsWrite)->Arg(10)->Arg(200)->Unit(benchmark::kMicrosecond);

static void BM_UserDefaultsRead(benchmark::State &state)
{
    QTemporaryDir dir;
    UserDefaults defaults(dir.path() + QStringLiteral("/defaults.json"));
    defaults.setValue(QStringLiteral("approvedFolders"), QStringList{QStringLiteral("~/Documents"), QStringLiteral("~/Desktop")});
    for (auto _ : state)
        benchmark::DoNotOptimize(defaults.stringListValue(QStringLiteral("approvedFolders")));
}
BENCHMARK(BM_UserDefaultsRead);

static void BM_MoveNoReplace(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString a = dir.path() + QStringLiteral("/a"), b = dir.path() + QStringLiteral("/b");
    QFile f(a);
    f.open(QIODevice::WriteOnly);
    f.write("x");
    f.close();
    // Tells where the file lies: true for a, false for b. The first iteration moves a to b, the
    // second b to a, so the source exists and the destination is free without an untimed reset
    // between moves.
    bool forward = true;
    for (auto _ : state) {
        benchmark::DoNotOptimize(forward ? FileOps::moveNoReplace(a, b) : FileOps::moveNoReplace(b, a));
        forward = !forward;
    }
}
BENCHMARK(BM_MoveNoReplace);

static void BM_CopyNoFollow(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString src = dir.path() + QStringLiteral("/src");
    QFile f(src);
    f.open(QIODevice::WriteOnly);
    f.write(QByteArray(int(state.range(0)), 'q'));
    f.close();
    const QString dst = dir.path() + QStringLiteral("/dst");
    for (auto _ : state) {
        benchmark::DoNotOptimize(FileOps::copyNoFollow(src, dst));
        // Deleting the copy is untimed, and it lets the next iteration start again with no file at
        // dst.
        state.PauseTiming();
        QFile::remove(dst);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_CopyNoFollow)->Arg(64 * 1024)->Arg(16 * 1024 * 1024)->Unit(benchmark::kMicrosecond);

static void BM_CaptureIdentity(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/file");
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.close();
    for (auto _ : state)
        benchmark::DoNotOptimize(FileOps::captureIdentity(path));
}
BENCHMARK(BM_CaptureIdentity);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
