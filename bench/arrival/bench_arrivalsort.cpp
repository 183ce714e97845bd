// The local cost of an arrival's sort: from the moment the file settled in
// the inbox (the flow already waiting for it) to its result state on the
// banner, with a scripted agent that answers at once, minus the time spent
// inside the agent (its moves included). One file, and a group of 20.

#include "SortFlowFixture.h"
#include "SpinUntil.h"

#include "QuimoBenchMain.h"

#include <benchmark/benchmark.h>

using namespace quimo;
using namespace quimo::test;

namespace {

void BM_OneArrivalToResult(benchmark::State &state)
{
    for (auto _ : state) {
        SortRig rig(QStringLiteral("skip"));
        const DetectedFile file = rig.file(QStringLiteral("report.pdf"));
        rig.agent.moves = {{file.path(), rig.H("Documents/Invoices")}};
        rig.engine.handleFileAppeared(file, false, false, false, SortRequestOrigin::backgroundArrival);
        spinUntil([&] { return rig.engine.arrival().stabilityWaiter().has_value(); });
        QElapsedTimer timer;
        timer.start();
        rig.engine.handleFileStable(file);
        spinUntil([&] { return rig.isResult(); });
        const qint64 total = timer.nsecsElapsed();
        if (!isState<BannerState::done>(rig.engine.banner().currentState()))
            state.SkipWithError("the arrival did not end in a done state");
        state.SetIterationTime(double(total - rig.agent.elapsedNs) / 1e9);
        state.counters["agent_ms"] = double(rig.agent.elapsedNs) / 1e6;
    }
}

void BM_GroupOfTwentyToResult(benchmark::State &state)
{
    for (auto _ : state) {
        SortRig rig(QStringLiteral("skip"));
        QList<DetectedFile> files;
        for (int i = 0; i < 20; ++i) {
            files << rig.file(QStringLiteral("scan%1.pdf").arg(i));
            rig.agent.moves << ScriptedAgent::Move{files.last().path(), rig.H("Documents/Invoices")};
        }
        rig.engine.activateGroup(files, {}, false, {});
        spinUntil([&] { return rig.banner.last().endsWith(QStringLiteral("Letting files settle…")); });
        QElapsedTimer timer;
        timer.start();
        for (const DetectedFile &file : files)
            rig.engine.handleFileStable(file);
        // The group gate looks again at its next poll; the manual clock moves it on at once.
        rig.clock.advance(NotificationEngine::kGroupGatePoll);
        spinUntil([&] { return rig.isResult(); });
        const qint64 total = timer.nsecsElapsed();
        if (!isState<BannerState::batchDone>(rig.engine.banner().currentState()))
            state.SkipWithError("the group did not end in a batchDone state");
        state.SetIterationTime(double(total - rig.agent.elapsedNs) / 1e9);
        state.counters["agent_ms"] = double(rig.agent.elapsedNs) / 1e6;
    }
}

} // namespace

BENCHMARK(BM_OneArrivalToResult)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);
BENCHMARK(BM_GroupOfTwentyToResult)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

QUIMO_BENCHMARK_MAIN()
