// Process start to the main window's first frame, with a store of 50,000
// history rows, 200 chat threads of which one is 100 MB and was open at the
// last quit, an inbox of 10,000 files, onboarding and the welcome-back flow
// done (so the start-up work is there to be done, and the window opens on
// its sidebar and router), against a bare Qt Quick window program started
// the same way in the same run. Both programs log "first frame shown" when
// their first frame is swapped. The application is timed twice: opening on
// its usual first tab, and opening on the dashboard (`--dashboard`), whose
// month count and inbox listing arrive after the first frame (the inbox
// card logs "listed" when its first listing lands: `inbox_listed_ms`).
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
#include <QFile>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

using namespace quimo;

namespace {

std::unique_ptr<test::TempHome> home;

void seedStore()
{
    bench::seedLongTimeUser(home->home(), 50'000);
    for (int i = 0; i < 10'000; ++i) {
        QFile file(home->home() + QStringLiteral("/Downloads/download-%1.pdf").arg(i));
        if (!file.open(QIODevice::WriteOnly))
            std::abort();
    }
    bench::writeThreadsWithAHugeOne(chat::ChatThreadStore::defaultDirectory());
}

QByteArray marker()
{
    const QByteArray chosen = qgetenv("QUIMO_BENCH_MARKER");
    return chosen.isEmpty() ? QByteArrayLiteral("first frame shown") : chosen;
}

// Starts the program and returns the milliseconds until it reports its
// window; with `after`, also those until that later line (else -1).
std::pair<double, double> timeToWindow(const QString &program, const QStringList &arguments = {}, const QByteArray &after = {})
{
    QElapsedTimer timer;
    timer.start();
    LoggingProcess process(program, arguments);
    const QByteArray awaited = program == QStringLiteral(BARE_BINARY) ? QByteArrayLiteral("first frame shown") : marker();
    process.waitFor(awaited);
    const double window = double(timer.nsecsElapsed()) / 1e6;
    if (after.isEmpty())
        return {window, -1};
    process.waitFor(after);
    return {window, double(timer.nsecsElapsed()) / 1e6};
}

// The mean is what the benchmark reports; the median and the fastest start
// are given too, as a shared machine's load lengthens some starts.
void run(benchmark::State &state, const QString &program, const QStringList &arguments = {}, const QByteArray &after = {})
{
    std::vector<double> times;
    std::vector<double> later;
    for (auto _ : state) {
        const auto [window, then] = timeToWindow(program, arguments, after);
        times.push_back(window);
        later.push_back(then);
        state.SetIterationTime(times.back() / 1000.0);
    }
    std::sort(times.begin(), times.end());
    std::sort(later.begin(), later.end());
    if (!times.empty()) {
        state.counters["median_ms"] = times[times.size() / 2];
        state.counters["fastest_ms"] = times.front();
        if (!after.isEmpty())
            state.counters["inbox_listed_ms"] = later[later.size() / 2];
    }
}

void BM_BareQuickWindow(benchmark::State &state) { run(state, QStringLiteral(BARE_BINARY)); }
QString quimoBinary()
{
    const QString chosen = qEnvironmentVariable("QUIMO_BENCH_BINARY");
    return chosen.isEmpty() ? QStringLiteral(QUIMO_BINARY) : chosen;
}
void BM_QuimoWith50kHistory(benchmark::State &state) { run(state, quimoBinary()); }
void BM_QuimoDashboardFirst(benchmark::State &state)
{
    run(state, quimoBinary(), {QStringLiteral("--dashboard")}, QByteArrayLiteral("InboxCard: listed"));
}

BENCHMARK(BM_BareQuickWindow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_QuimoWith50kHistory)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_QuimoDashboardFirst)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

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
