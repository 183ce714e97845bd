// Process start to the main window's first frame, with a store of 50,000
// history rows, onboarding and the welcome-back flow done (so the start-up
// work is there to be done, and the window opens on its sidebar and router),
// against a bare Qt Quick window program started the same way in the
// same run. Both programs log "first frame shown" when their first frame is
// swapped.
//
// QUIMO_BENCH_BINARY runs another build of the application instead (an older
// one, to compare); QUIMO_BENCH_MARKER waits for another line of its log
// (an older build logs "App: started" only).
#include "LoggingProcess.h"

#include "model/ContainerFactory.h"
#include "model/HistoryEntry.h"
#include "model/ModelContainer.h"
#include "model/ModelContext.h"
#include "core/UserDefaults.h"
#include "files/BookmarkManager.h"
#include "files/FilesFixture.h"
#include "store/SettingsManager.h"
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
    auto container = ContainerFactory::makeContainer();
    auto context = container->makeContext();
    for (int i = 0; i < 50'000; ++i) {
        HistoryEntry::Init init;
        init.id = QUuid::createUuid();
        init.filename = QStringLiteral("file-%1.pdf").arg(i);
        init.fileExtension = QStringLiteral("pdf");
        init.sourcePath = QStringLiteral("~/Downloads");
        init.destinationPath = QStringLiteral("~/Documents/Archive");
        init.timestamp = Instant::now().addSeconds(-i * 60);
        (*context)->insert(HistoryEntry(init));
    }
    if (!(*context)->save())
        std::abort();
    QDir().mkpath(home->home() + QStringLiteral("/Downloads"));
    QDir().mkpath(home->home() + QStringLiteral("/Documents"));
    test::approve({QStringLiteral("~/Documents"), QStringLiteral("~/Downloads")});
    BookmarkManager::saveBookmark(QStringLiteral("~/Documents"));
    BookmarkManager::saveBookmark(QStringLiteral("~/Downloads"));
    UserDefaults::standard().setValue(QStringLiteral("inboxPath"), QByteArray(R"(["~/Downloads"])"));
    UserDefaults::standard().setValue(SettingsManager::kOnboardingCompleteKey, true);
    UserDefaults::standard().setValue(SettingsManager::kAlphaContinuationSeenKey, true);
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
