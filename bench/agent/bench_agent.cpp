// Durable moves of 1,000 files of 100 KiB each (all the refusal checks, vault
// backup, journal row, checked rename, self-write, journal close) beside the
// bare checked move of the file layer (backup, journal, checked rename) in
// the same run, on the same kind of files; the durable move should stay
// within 1.3 times the checked move. And the context of one request built
// over 50 projects with 500 rules.
#include "QuimoBenchMain.h"

#include "agent/DurableMove.h"
#include "agent/SortContextBuilder.h"
#include "core/Json.h"
#include "core/UserDefaults.h"
#include "files/ApprovedPath.h"
#include "files/ChatFileMove.h"
#include "files/StoreFileServices.h"
#include "model/ContainerFactory.h"
#include "model/ModelContext.h"
#include "store/ChatMoveJournal.h"
#include "support/TempHome.h"
#include "MoveBenchFixture.h"

#include <QDir>
#include <QFile>

#include <memory>

using namespace quimo;
using namespace quimo::agent;

namespace {

using bench::kMoveFiles;
using bench::makeMoveBatch;
using bench::moveSetup;
using Setup = bench::MoveSetup;
constexpr int kFiles = kMoveFiles;

void BM_CheckedMove(benchmark::State &state)
{
    bench::runCheckedMoves(state);
}

void BM_DurableMove(benchmark::State &state)
{
    Setup &s = moveSetup();
    // The application keeps its main context open for its life; without it
    // every short-lived store would be the last connection and checkpoint
    // the store on closing, which the application never pays per move.
    (void)s.container->mainContext();
    const DurableMove mover(std::make_shared<ProjectToolContainer>(s.container), nullptr);
    for (auto _ : state) {
        state.PauseTiming();
        const auto [files, to] = makeMoveBatch(s);
        DurableMoveRequest request;
        request.members = DurableMove::membersOf(files);
        state.ResumeTiming();
        for (const QString &file : files) {
            request.input = json{{"source", toStd(file)}, {"destination", toStd(to)}};
            if (!mover.execute(request).receipt) {
                state.SkipWithError("a move failed");
                return;
            }
        }
    }
    state.SetItemsProcessed(state.iterations() * kFiles);
}

// What one short-lived store of a durable move costs by itself: opening a
// context over the shared container and closing it again.
void BM_OpenJournalContext(benchmark::State &state)
{
    Setup &s = moveSetup();
    (void)s.container->mainContext();
    for (auto _ : state)
        benchmark::DoNotOptimize(ModelContext::create(*s.container));
}

void BM_BuildSortContext(benchmark::State &state)
{
    Setup &s = moveSetup();
    SortContextBuilder::Inputs in;
    QStringList tree;
    for (int p = 0; p < 50; ++p) {
        ProjectSnapshot project;
        project.id = QUuid::createUuid();
        project.name = QStringLiteral("Project %1").arg(p);
        project.rootPath = QStringLiteral("~/Work/Project %1").arg(p);
        project.projectNotes = QStringLiteral("notes of project %1").arg(p);
        tree << project.rootPath + QStringLiteral("  (project)");
        for (int r = 0; r < 10; ++r) {
            RuleSnapshot rule;
            rule.type = r % 2 ? RuleType::extension : RuleType::namingScheme;
            rule.targetFolder = QStringLiteral("Area %1/Sub %2").arg(r / 3).arg(r);
            rule.extensions = QStringList{"pdf", "docx"};
            rule.namingExamples = QStringList{"INV_yyyy-mm-dd"};
            rule.namingDescription = QStringLiteral("invoice prefix, then the date");
            project.rules.push_back(rule);
        }
        in.projects.push_back(project);
    }
    in.annotatedTree = tree.join('\n');
    (void)s;
    for (auto _ : state)
        benchmark::DoNotOptimize(SortContextBuilder::build(in, UserDefaults::standard()));
}

} // namespace

BENCHMARK(BM_CheckedMove)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_DurableMove)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_OpenJournalContext)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BuildSortContext)->Unit(benchmark::kMicrosecond);

QUIMO_BENCHMARK_MAIN()
