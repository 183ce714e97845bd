// An arrival given an instruction, whose sort quotes the first pages of the
// PDF: the milliseconds from the moment the file settled (the flow already
// waiting for it) to the excerpts being ready for the sort's first request.
// The stand-in agent asks for the excerpts as the sort agent does and
// answers at once; the rest of the path (pre-flight copy, projects and
// memories, folder tree, summary) is the engine's own.
//
// In turns, for each file: the watcher's quiet reading told 250 ms before the
// file settles (as the watcher does), and not told (a file that was queued
// while it kept still). Each with the document reader running, and with the
// reader to be started (the first PDF after start).

#include "SortFlowFixture.h"
#include "SpinUntil.h"

#include "QuimoBenchMain.h"

#include "support/HandWrittenPdf.h"

#include "agent/SortRun.h"
#include "content/ExtractorClient.h"
#include "files/AccessSettings.h"
#include "tools/SortEvidence.h"

#include <benchmark/benchmark.h>

#include <algorithm>

using namespace quimo;
using namespace quimo::test;

namespace {

void spinFor(qint64 ms)
{
    QElapsedTimer timer;
    timer.start();
    spinUntil([&] { return timer.elapsed() >= ms; });
}

// Asks for the excerpts of the sort's members and notes when they are ready.
struct QuotingAgent {
    QElapsedTimer *clock = nullptr;
    qint64 readyNs = -1;
    QString excerpts = {};

    agent::SortAgentCall call()
    {
        return [this](agent::SortRunRequest request, agent::SortOperationContext *, CancellationToken) {
            return run(this, std::move(request));
        };
    }
    static QCoro::Task<agent::SortRunOutcome> run(QuotingAgent *self, agent::SortRunRequest request)
    {
        QString text;
        if (request.prepareActiveFileContent && request.snapshot.contentAccessEnabled) {
            auto preparing = SortEvidence::prepareAsync(request.activeSortPaths, request.snapshot);
            text = co_await preparing;
        }
        self->readyNs = self->clock->nsecsElapsed();
        self->excerpts = text;
        ToolChatResult result;
        result.reply = QStringLiteral("Left it where it is.");
        co_return result;
    }
};

double oneArrival(int n, bool quiet, bool coldReader)
{
    SortRig rig(QStringLiteral("type"));
    UserDefaults::standard().setValue(AccessSettings::kContentAccess, true);
    QElapsedTimer clock;
    QuotingAgent agent{&clock};
    rig.engine.setSortAgent(agent.call());
    QStringList pages;
    for (int i = 0; i < 3; ++i)
        pages << QStringLiteral("Lease %1, page %2: terms for the flat, rent due on the first").arg(n).arg(i);
    const DetectedFile file = rig.file(QStringLiteral("lease-%1.pdf").arg(n), pdfBytes(pages, {{"Title", "Lease"}}, 20000));
    if (coldReader)
        ExtractorClient::shared().stop();

    rig.engine.handleFileAppeared(file, false, false, false, SortRequestOrigin::backgroundArrival);
    spinUntil([&] { return rig.engine.input().waitsForText(); });
    rig.engine.submitTypedText(QStringLiteral("with the flat's papers"));
    spinUntil([&] { return rig.engine.arrival().stabilityWaiter().has_value(); });
    if (quiet)
        rig.engine.handleFileQuiet(file);
    spinFor(InboxWatcher::kPollInterval.count());
    clock.start();
    rig.engine.handleFileStable(file);
    spinUntil([&] { return agent.readyNs >= 0; });
    spinUntil([&] { return rig.isResult(); });
    if (!agent.excerpts.contains(QStringLiteral("Lease %1, page 0").arg(n)))
        std::abort();
    return double(agent.readyNs) / 1e6;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void BM_InstructedPdfSettleToExcerpts(benchmark::State &state)
{
    const bool coldReader = state.range(0) != 0;
    static int arrivals = 0;
    std::vector<double> told;
    std::vector<double> untold;
    for (auto _ : state) {
        const double t = oneArrival(arrivals++, true, coldReader);
        const double u = oneArrival(arrivals++, false, coldReader);
        told.push_back(t);
        untold.push_back(u);
        state.SetIterationTime((t + u) / 1000.0);
    }
    state.counters["read_while_settling_ms"] = median(told);
    state.counters["read_at_settling_ms"] = median(untold);
}

} // namespace

BENCHMARK(BM_InstructedPdfSettleToExcerpts)
    ->ArgName("cold_reader")
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(9);

QUIMO_BENCHMARK_MAIN()
