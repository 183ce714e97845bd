// The real binary: from a download's rename to its final name in ~/Downloads
// to the banner's arrival state on screen (the binary logs the first frame of
// each banner state), less the inbox watcher's settle rule. Each run is the
// first arrival of a freshly started process, as after a log-in.
#include "LoggingProcess.h"
#include "support/BuildTree.h"

#include "arrival/InboxWatcher.h"
#include "core/UserDefaults.h"
#include "files/BookmarkManager.h"
#include "files/FilesFixture.h"
#include "store/SettingsManager.h"
#include "support/TempHome.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <benchmark/benchmark.h>

#include <chrono>

using namespace quimo;

namespace {

// The earliest a new file can settle: three equal size readings, the first
// one poll interval after the file appeared.
constexpr double kSettleRuleMs = std::chrono::duration<double, std::milli>(InboxWatcher::kPollInterval * 3).count();

std::unique_ptr<test::TempHome> home;

void writeDefaults()
{
    QDir().mkpath(home->home() + QStringLiteral("/Downloads"));
    QDir().mkpath(home->home() + QStringLiteral("/Documents"));
    test::approve({QStringLiteral("~/Documents"), QStringLiteral("~/Downloads")});
    BookmarkManager::saveBookmark(QStringLiteral("~/Documents"));
    BookmarkManager::saveBookmark(QStringLiteral("~/Downloads"));
    UserDefaults &d = UserDefaults::standard();
    d.setValue(QStringLiteral("inboxPath"), QByteArray(R"(["~/Downloads"])"));
    d.setValue(SettingsManager::kOnboardingCompleteKey, true);
    // Wait mode: the arrival state stays up and no service is asked.
    d.setValue(QStringLiteral("quimo.arrival.mode"), QStringLiteral("wait"));
    d.setValue(QStringLiteral("quimo.banner.audioEnabled"), false);
}

// One process: started, watching, one download; the milliseconds from the
// rename to the arrival state's first frame.
double oneArrival(int run)
{
    LoggingProcess process(test::builtFile("quimo"));
    if (!process.waitFor("InboxWatcher: monitoring")) {
        std::fprintf(stderr, "the inbox was never watched:\n%s\n", process.output().constData());
        std::abort();
    }
    // Whatever the start-up still does after watching begins is part of a
    // real first arrival too; give it the moment a person would.
    process.readFor(300);

    const QString name = QStringLiteral("report-%1.pdf").arg(run);
    const QString partial = home->home() + QStringLiteral("/Downloads/") + name + QStringLiteral(".crdownload");
    {
        QFile f(partial);
        if (!f.open(QIODevice::WriteOnly))
            std::abort();
        for (int i = 0; i < 8; ++i) {
            f.write(QByteArray(8192, char('a' + i)));
            f.flush();
        }
    }
    const qsizetype from = process.output().size();
    QElapsedTimer timer;
    timer.start();
    if (!QFile::rename(partial, home->home() + QStringLiteral("/Downloads/") + name))
        std::abort();
    const bool shown = process.waitFor("Banner: on screen: awaitingChoice", from);
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    if (!shown) {
        std::fprintf(stderr, "the arrival was never shown:\n%s\n", process.output().constData());
        std::abort();
    }
    QFile::remove(home->home() + QStringLiteral("/Downloads/") + name);
    return ms;
}

void BM_RenameToArrivalOnScreen(benchmark::State &state)
{
    int run = 0;
    double total = 0;
    for (auto _ : state) {
        const double ms = oneArrival(run++);
        total += ms;
        state.SetIterationTime(ms / 1000.0);
    }
    state.counters["over_settle_rule_ms"] = total / run - kSettleRuleMs;
    state.counters["settle_rule_ms"] = kSettleRuleMs;
}

BENCHMARK(BM_RenameToArrivalOnScreen)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(8);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    home = std::make_unique<test::TempHome>();
    writeDefaults();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    home.reset();
    return 0;
}
