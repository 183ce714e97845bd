// The local overhead of a sort run against the fake hosted service on
// loopback with no scripted delay: the run's wall time minus the time spent
// awaiting the service's answers, per round, split into evidence, context
// (and request bodies), tool calls and moves. Two shapes: one file sorted in
// three rounds (list_folder, move_file, respond), and one group sorted by a
// single apply_sort_plan (as many files as a plan may carry).
#include "QuimoBenchMain.h"

#include "../../tests/agent/SortRunBed.h"

#include "agent/SortRunState.h"

#include <QDir>

using namespace quimo;
using namespace quimo::agent;
using namespace quimo::test;

namespace {

struct Split {
    double wall = 0, service = 0, evidence = 0, context = 0, tools = 0, moves = 0;
    int rounds = 0;
};

void report(benchmark::State &state, const Split &total, int runs)
{
    const double local = (total.wall - total.service) / runs;
    state.counters["local_ms_per_run"] = local;
    state.counters["local_ms_per_round"] = local / (double(total.rounds) / runs);
    state.counters["service_ms_per_run"] = total.service / runs;
    state.counters["evidence_ms"] = total.evidence / runs;
    state.counters["context_ms"] = total.context / runs;
    state.counters["tools_ms"] = total.tools / runs;
    state.counters["moves_ms"] = total.moves / runs;
}

double ms(std::chrono::nanoseconds d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

// One run, timed by its own phase record.
void runOnce(SortRunBed &bed, SortRunRequest request, Split &total, benchmark::State &state)
{
    SortRunPhaseTimes times;
    SortAgentServices services;
    services.mover = bed.mover.get();
    services.phaseTimes = [&times](const SortRunPhaseTimes &t) { times = t; };
    const SortAgent agent(services);
    const auto start = std::chrono::steady_clock::now();
    auto outcome = QCoro::waitFor(agent.handleToolChat(std::move(request), nullptr, {}));
    total.wall += ms(std::chrono::steady_clock::now() - start);
    if (!outcome || outcome->executedMoveIDs.empty())
        state.SkipWithError("the sort did not move its files");
    total.service += ms(times.service);
    total.evidence += ms(times.evidence);
    total.context += ms(times.context);
    total.tools += ms(times.tools);
    total.moves += ms(times.moves);
    total.rounds += times.rounds;
}

void BM_SortOneFileThreeRounds(benchmark::State &state)
{
    SortRunBed bed(false);
    Split total;
    int runs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const QString file = touch(bed.H(QStringLiteral("Downloads/scan-%1.txt").arg(runs)), "scan");
        bed.service.service->script(
            "/v2/sort",
            {plainAnswer({{"l1", "list_folder", json{{"path", "~/Work/Finance"}}}}),
             plainAnswer({{"m1", "move_file",
                           json{{"source", toStd(file)}, {"destination", toStd(bed.H("Work/Finance/") + QFileInfo(file).fileName())}}}}),
             plainAnswer({respond("Filed.")})});
        SortRunRequest request = bed.request({file});
        state.ResumeTiming();
        runOnce(bed, std::move(request), total, state);
        ++runs;
    }
    report(state, total, runs);
}

void BM_SortGroupOnePlan(benchmark::State &state)
{
    const int files = int(state.range(0));
    SortRunBed bed(false);
    Split total;
    int runs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const QString target = mkdirs(bed.H(QStringLiteral("Work/Finance/batch-%1").arg(runs)));
        QStringList paths;
        json items = json::array();
        for (int i = 0; i < files; ++i) {
            paths << touch(bed.H(QStringLiteral("Downloads/g%1-%2.txt").arg(runs).arg(i)), "group member");
            items.push_back(json{{"source_id", toStd(QStringLiteral("f%1").arg(i + 1))}, {"destination_folder", toStd(target)}});
        }
        bed.service.service->script(
            "/v2/sort",
            {plainAnswer({{"p1", "apply_sort_plan", json{{"voice", "Filed."}, {"items", items}, {"deferred", json::array()}}}})});
        SortRunRequest request = bed.request(paths);
        request.preparedFolderTree->append(target);
        state.ResumeTiming();
        runOnce(bed, std::move(request), total, state);
        ++runs;
    }
    report(state, total, runs);
}

} // namespace

BENCHMARK(BM_SortOneFileThreeRounds)->Unit(benchmark::kMillisecond)->Iterations(20)->UseRealTime();
// A plan carries at most 12 files (the members of one sort).
BENCHMARK(BM_SortGroupOnePlan)->Arg(12)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();

QUIMO_BENCHMARK_MAIN();
