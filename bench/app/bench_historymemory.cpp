// What the running application holds once it has settled with its main
// window on the History screen over a store of 50,000 history rows, against
// the same launch left on the dashboard. The program is driven as an
// assistive tool drives it (the accessibility bus): the sidebar's History is
// pressed and the newest record's line waited for. Resident and proportional
// set sizes are read from /proc after a quiet spell.
// Run under a display and a session bus:
//   xvfb-run -a dbus-run-session -- bench_historymemory
// Under Xvfb the scene graph draws through Mesa's software OpenGL, whose own
// buffers count too; QT_QUICK_BACKEND=software draws as the offscreen runs of
// bench_idlememory do, for a like-for-like figure. ROWS sets the history's
// length (50,000 unless given), to tell the screen's own cost from the rows'.
#include "LoggingProcess.h"
#include "ProcMemory.h"
#include "SeededHome.h"

#include "e2e/AccessibilityBus.h"
#include "support/TempHome.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

using namespace quimo;

namespace {

const int kHistoryRows = qEnvironmentVariableIsSet("ROWS") ? qEnvironmentVariableIntValue("ROWS") : 50000;

std::unique_ptr<test::TempHome> home;

// Launches the program, brings its window to History when `history`, waits
// 10 s and reads what it holds.
void measureSettled(benchmark::State &state, bool history)
{
    for (auto _ : state) {
        LoggingProcess quimo(QStringLiteral(QUIMO_BINARY), {QStringLiteral("--dashboard")});
        if (!quimo.waitFor("first frame shown")) {
            state.SkipWithError("the main window did not show");
            return;
        }
        const auto tree = test::AccessibleTree::ofSession();
        const auto app = tree ? tree->waitForApplication() : std::nullopt;
        if (!app) {
            state.SkipWithError("no accessibility bus, or the program is not on it (run under xvfb-run and dbus-run-session)");
            return;
        }
        if (history) {
            const auto tab = test::waitFor([&] { return tree->find(*app, QStringLiteral("push button"), QStringLiteral("History")); });
            if (!tab || !tree->press(*tab)) {
                state.SkipWithError("no History in the sidebar");
                return;
            }
            // The newest record's line: the screen has read the store and drawn its rows.
            const auto newest = test::waitFor([&] { return tree->find(*app, QStringLiteral("list item"), QStringLiteral("\u2068file-0.pdf")); });
            if (!newest) {
                state.SkipWithError("the History screen showed no rows");
                return;
            }
        }
        quimo.readFor(10'000); // settle: deferred work, caches, the allocator
        state.counters["rss_MB"] = procMegabytes(quimo.processId(), "status", QStringLiteral("VmRSS"));
        state.counters["pss_MB"] = procMegabytes(quimo.processId(), "smaps_rollup", QStringLiteral("Pss"));
        state.counters["goal_MB"] = 150;
    }
}

void BM_SettledOnDashboard(benchmark::State &state)
{
    measureSettled(state, false);
}

void BM_SettledOnHistory(benchmark::State &state)
{
    measureSettled(state, true);
}

BENCHMARK(BM_SettledOnDashboard)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_SettledOnHistory)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    home = std::make_unique<test::TempHome>();
    bench::seedLongTimeUser(home->home(), kHistoryRows);
    // The program's accessibility bridge on, on the X platform that carries it.
    const QProcessEnvironment accessible = test::accessibleEnvironment();
    for (const QString &name : {QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("QT_QPA_PLATFORM")})
        qputenv(name.toUtf8().constData(), accessible.value(name).toUtf8());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    home.reset();
    return 0;
}
