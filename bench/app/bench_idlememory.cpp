// What the running application holds in memory once it has settled: a store
// of 50,000 history rows, the content index built over 10,000 files in the
// approved folders, the main window open on the dashboard. Resident and
// proportional set sizes are read from /proc after the index is built and a
// quiet spell.
#include "LoggingProcess.h"
#include "ProcMemory.h"
#include "SeededHome.h"
#include "support/BuildTree.h"

#include "support/TempHome.h"

#include <QCoreApplication>
#include <QFile>

#include <benchmark/benchmark.h>

using namespace quimo;

namespace {

std::unique_ptr<test::TempHome> home;

void seedFiles(const QString &root, int count)
{
    for (int i = 0; i < count; ++i) {
        const QString folder = root + QStringLiteral("/project-%1").arg(i / 100);
        QDir().mkpath(folder);
        QFile file(folder + QStringLiteral("/note-%1.txt").arg(i));
        if (!file.open(QIODevice::WriteOnly))
            std::abort();
        file.write(QStringLiteral("Meeting notes %1: budget, invoices, travel to Lisbon, quarterly report.\n")
                       .arg(i)
                       .toUtf8()
                       .repeated(20));
    }
}

void BM_IdleMemory(benchmark::State &state)
{
    for (auto _ : state) {
        LoggingProcess quimo(test::builtFile("quimo"), {QStringLiteral("--dashboard")});
        if (!quimo.waitFor("first frame shown") || !quimo.waitFor("backfill done", 0, 600'000)) {
            state.SkipWithError("the application did not build its index");
            return;
        }
        quimo.readFor(10'000); // settle: deferred work, caches, the allocator
        state.counters["rss_MB"] = procMegabytes(quimo.processId(), "status", QStringLiteral("VmRSS"));
        state.counters["pss_MB"] = procMegabytes(quimo.processId(), "smaps_rollup", QStringLiteral("Pss"));
        state.counters["goal_MB"] = 120;
    }
}

BENCHMARK(BM_IdleMemory)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    home = std::make_unique<test::TempHome>();
    bench::seedLongTimeUser(home->home(), 50'000);
    seedFiles(home->home() + QStringLiteral("/Documents/Corpus"), 10'000);
    UserDefaults::standard().setValue(SettingsManager::kFileContentAccessEnabledKey, true);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    home.reset();
    return 0;
}
