// Durable moves of 1,000 files of 100 KiB each (vault backup, journal row,
// checked rename, journal close, with the store opened per move) beside the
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

#include <QDir>
#include <QFile>

#include <memory>

using namespace quimo;
using namespace quimo::agent;

namespace {

constexpr int kFiles = 1000;
constexpr int kFileSize = 100 * 1024;

struct Setup {
    std::unique_ptr<test::TempHome> home;
    std::shared_ptr<ModelContainer> container;
    QString h;
    QStringList roots;
    int batch = 0;
};

Setup &setup()
{
    static Setup s = [] {
        Setup s;
        s.home = std::make_unique<test::TempHome>();
        s.h = s.home->home();
        QDir().mkpath(s.h + "/Inbox");
        QDir().mkpath(s.h + "/Work");
        UserDefaults &d = UserDefaults::standard();
        for (const char *f : {"~/Work", "~/Inbox"})
            ApprovedPath::recordGrant(QString::fromLatin1(f), d);
        d.setValue(QStringLiteral("approvedFolders"),
                   QByteArray::fromStdString(json::array({"~/Work", "~/Inbox"}).dump()));
        s.roots = {s.h + "/Work", s.h + "/Inbox"};
        StoreFileServices::install();
        s.container = ContainerFactory::makeContainer(s.home->path() + "/bench.store");
        return s;
    }();
    return s;
}

std::pair<QStringList, QString> makeBatch(Setup &s)
{
    const int n = ++s.batch;
    const QString from = QStringLiteral("%1/Inbox/batch%2").arg(s.h).arg(n);
    const QString to = QStringLiteral("%1/Work/batch%2").arg(s.h).arg(n);
    QDir().mkpath(from);
    QDir().mkpath(to);
    const QByteArray bytes(kFileSize, 'q');
    QStringList files;
    for (int i = 0; i < kFiles; ++i) {
        const QString path = QStringLiteral("%1/file-%2.dat").arg(from).arg(i);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        files << path;
    }
    return {files, to};
}

void BM_CheckedMove(benchmark::State &state)
{
    Setup &s = setup();
    ChatMoveJournalCore journal(s.container->mainContext());
    for (auto _ : state) {
        state.PauseTiming();
        const auto [files, to] = makeBatch(s);
        state.ResumeTiming();
        for (const QString &file : files) {
            auto move = ChatFileMove::prepare(file, to, s.roots);
            if (!move || !journal.beginChatMove(*move, std::nullopt) || !move->perform(s.roots) ||
                !journal.finishChatMove(move->id)) {
                state.SkipWithError("a move failed");
                return;
            }
        }
    }
    state.SetItemsProcessed(state.iterations() * kFiles);
}

void BM_DurableMove(benchmark::State &state)
{
    Setup &s = setup();
    const DurableMove mover(std::make_shared<ProjectToolContainer>(s.container), nullptr);
    for (auto _ : state) {
        state.PauseTiming();
        const auto [files, to] = makeBatch(s);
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

void BM_BuildSortContext(benchmark::State &state)
{
    Setup &s = setup();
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
BENCHMARK(BM_BuildSortContext)->Unit(benchmark::kMicrosecond);

QUIMO_BENCHMARK_MAIN()
