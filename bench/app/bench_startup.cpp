// Process start to the main window's first frame, with a store of 50,000
// history rows, 200 chat threads of which one is 100 MB and was open at the
// last quit, onboarding and the welcome-back flow done (so the start-up work
// is there to be done, and the window opens on its sidebar and router),
// against a bare Qt Quick window program started the same way in the
// same run. Both programs log "first frame shown" when their first frame is
// swapped.
//
// QUIMO_BENCH_BINARY runs another build of the application instead (an older
// one, to compare); QUIMO_BENCH_MARKER waits for another line of its log
// (an older build logs "App: started" only).
#include "../ChatThreadsFixture.h"
#include "LoggingProcess.h"
#include "SeededHome.h"

#include "support/TempHome.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

using namespace quimo;

namespace {

std::unique_ptr<test::TempHome> home;

void seedStore()
{
    bench::seedLongTimeUser(home->home(), 50'000);
    bench::writeThreadsWithAHugeOne(chat::ChatThreadStore::defaultDirectory());
}

QByteArray marker()
{
    const QByteArray chosen = qgetenv("QUIMO_BENCH_MARKER");
    return chosen.isEmpty() ? QByteArrayLiteral("first frame shown") : chosen;
}

// Starts the program and returns the milliseconds until it reports its window.
double timeToWindow(const QString &program)
{
    QElapsedTimer timer;
    timer.start();
    LoggingProcess process(program);
    const QByteArray awaited = program == QStringLiteral(BARE_BINARY) ? QByteArrayLiteral("first frame shown") : marker();
    process.waitFor(awaited);
    return double(timer.nsecsElapsed()) / 1e6;
}

// The mean is what the benchmark reports; the median and the fastest start
// are given too, as a shared machine's load lengthens some starts.
void run(benchmark::State &state, const QString &program)
{
    std::vector<double> times;
    for (auto _ : state) {
        times.push_back(timeToWindow(program));
        state.SetIterationTime(times.back() / 1000.0);
    }
    std::sort(times.begin(), times.end());
    if (!times.empty()) {
        state.counters["median_ms"] = times[times.size() / 2];
        state.counters["fastest_ms"] = times.front();
    }
}

void BM_BareQuickWindow(benchmark::State &state) { run(state, QStringLiteral(BARE_BINARY)); }
void BM_QuimoWith50kHistory(benchmark::State &state)
{
    const QString chosen = qEnvironmentVariable("QUIMO_BENCH_BINARY");
    run(state, chosen.isEmpty() ? QStringLiteral(QUIMO_BINARY) : chosen);
}

BENCHMARK(BM_BareQuickWindow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_QuimoWith50kHistory)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    home = std::make_unique<test::TempHome>();
    seedStore();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    home.reset();
    return 0;
}
