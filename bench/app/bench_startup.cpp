// Process start to the main window's first frame, with a store of 50,000
// history rows, 200 chat threads of which one is 100 MB and was open at the
// last quit, an inbox of 10,000 files, onboarding and the welcome-back flow
// done (so the start-up work is there to be done, and the window opens on
// its sidebar and router), against a bare Qt Quick window program started
// the same way in the same run. Both programs log "first frame shown" when
// their first frame is swapped. The application opening on its usual first
// tab is started in turns with the bare window, so that each pair of starts
// meets the same machine, and `ratio` compares their means. It is also
// timed opening on the dashboard (`--dashboard`), whose month count and
// inbox listing arrive after the first frame (the inbox card logs "listed"
// when its first listing lands: `inbox_listed_ms`). `store_check_ms` is what
// the check of the store's pages at open took of each start (median).
//
// QUIMO_BENCH_BINARY runs another build of the application instead (an older
// one, to compare); QUIMO_BENCH_MARKER waits for another line of its log
// (an older build logs "App: started" only).
#include "../ChatThreadsFixture.h"
#include "LoggingProcess.h"
#include "SeededHome.h"
#include "support/BuildTree.h"

#include "support/TempHome.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <numeric>
#include <vector>

using namespace quimo;

namespace {

std::unique_ptr<test::TempHome> home;
std::vector<double> storeChecks; // ms, one per start of the application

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
    const QByteArray awaited = program == test::builtFile("bench_bare_window") ? QByteArrayLiteral("first frame shown") : marker();
    process.waitFor(awaited);
    const double window = double(timer.nsecsElapsed()) / 1e6;
    // What the store's check at open cost of that start (logged before the window).
    const QByteArray &log = process.output();
    if (const qsizetype at = log.indexOf("store_check="); at >= 0)
        storeChecks.push_back(log.mid(at + 12, log.indexOf("ms", at) - at - 12).toDouble());
    if (after.isEmpty())
        return {window, -1};
    process.waitFor(after);
    return {window, double(timer.nsecsElapsed()) / 1e6};
}

double mean(const std::vector<double> &times)
{
    return times.empty() ? 0 : std::accumulate(times.begin(), times.end(), 0.0) / double(times.size());
}

double median(std::vector<double> times)
{
    std::sort(times.begin(), times.end());
    return times.empty() ? 0 : times[times.size() / 2];
}

QString quimoBinary()
{
    const QString chosen = qEnvironmentVariable("QUIMO_BENCH_BINARY");
    return chosen.isEmpty() ? test::builtFile("quimo") : chosen;
}

// The mean of the application's starts is what the benchmark reports; the
// median and the fastest start are given too, as a shared machine's load
// lengthens some starts, and the bare window's own figures beside them.
void BM_QuimoWith50kHistory(benchmark::State &state)
{
    std::vector<double> quimo;
    std::vector<double> bare;
    storeChecks.clear();
    for (auto _ : state) {
        bare.push_back(timeToWindow(test::builtFile("bench_bare_window")).first);
        quimo.push_back(timeToWindow(quimoBinary()).first);
        state.SetIterationTime(quimo.back() / 1000.0);
    }
    state.counters["median_ms"] = median(quimo);
    state.counters["fastest_ms"] = *std::min_element(quimo.begin(), quimo.end());
    state.counters["bare_ms"] = mean(bare);
    state.counters["bare_median_ms"] = median(bare);
    state.counters["ratio"] = mean(quimo) / mean(bare);
    state.counters["ratio_median"] = median(quimo) / median(bare);
    state.counters["store_check_ms"] = median(storeChecks);
}

void BM_QuimoDashboardFirst(benchmark::State &state)
{
    std::vector<double> times;
    std::vector<double> listed;
    for (auto _ : state) {
        const auto [window, then] = timeToWindow(quimoBinary(), {QStringLiteral("--dashboard")}, QByteArrayLiteral("InboxCard: listed"));
        times.push_back(window);
        listed.push_back(then);
        state.SetIterationTime(window / 1000.0);
    }
    state.counters["median_ms"] = median(times);
    state.counters["inbox_listed_ms"] = median(listed);
}

BENCHMARK(BM_QuimoWith50kHistory)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(15);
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
