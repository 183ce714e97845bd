// The Projects screen at scale, through the real binary: a home seeded
// through the application's own store code with 50,000 history records, 200
// projects of 20 rules each (their folders on disk), and one more project,
// "Project 000 Big", of 5,000 folders and 3 rules whose folders are gone.
// Each step is timed from its press through the accessibility bus (the
// control found on the bus before the clock starts) to the log line its
// screen writes once the frame that shows the result is on screen:
//   projects_open  the sidebar's Projects pressed, the list of 201 projects
//                  ("Projects: on screen: 201 projects");
//   big_tree       the big project's row pressed, its tree of 5,000 folders
//                  ("FolderTree: on screen: 5000 rows").
// The application and a bare Qt Quick window with plain ListViews of the
// same rows (bench_bare_projects) are run in turns, so that each pair meets
// the same machine; `<step>_ratio` compares their means (goal: 2 or less),
// `<step>_median_ratio` their medians.
// Then, with another project chosen first, the big project is chosen again
// while the main thread is asked a question over the accessibility bus every
// few milliseconds for five seconds: `main_stall_max_ms` is the longest
// answer (goal: under 50 ms), `main_stall_bare_max_ms` the same in the bare
// window, the measure of the machine and the bus themselves. Each program
// first takes a round that is not counted (the first on the bus starts its
// registry and meets the system's caches cold). With
// BEFORE_BINARY set to an earlier build of the application, that build takes
// its turn too (`<step>_before_ms`, `main_stall_before_max_ms`), so that a
// change is measured against what it replaced on the same machine at the
// same time. Each turn's figures go to stderr as they come, for their spread;
// `load` is the machine's load average over the last minute, read after the
// last round. With STEP_LOGS naming a folder each program's log of a turn is
// kept there (`app-2.log`), to read with QSG_RENDER_TIMING=1 say.
// Run under a display and a session bus:
//   xvfb-run -a dbus-run-session -- bench_projectsapp
#include "DrivenProgram.h"
#include "SeededHome.h"
#include "support/BuildTree.h"

#include "model/FileRule.h"
#include "model/Project.h"
#include "support/TempHome.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>

#include <map>
#include <memory>
#include <numeric>
#include <vector>

using namespace quimo;
using quimo::bench::Driven;

namespace {

constexpr int kHistoryRows = 50'000;
constexpr int kProjects = 200;
constexpr int kRulesEach = 20;
constexpr int kBigFolders = 5'000;
const QString kBig = QStringLiteral("Project 000 Big");

std::unique_ptr<test::TempHome> home;

QString projectName(int i)
{
    return QStringLiteral("Project %1").arg(i, 3, 10, QLatin1Char('0'));
}

// A project's row as an assistive tool reads it: the name isolated.
QString rowOf(const QString &name)
{
    return QChar(0x2068) + name + QChar(0x2069);
}

void addProject(ModelContext &context, const QString &name, const QStringList &folders, const QStringList &ruleFolders)
{
    const QString root = QStringLiteral("~/Documents/Projects/") + name;
    for (const QString &folder : folders)
        QDir().mkpath(home->home() + root.mid(1) + u'/' + folder);
    QDir().mkpath(home->home() + root.mid(1));
    Project project(QUuid::createUuid(), name, QStringLiteral("#22C55E"), root, QString(), true, false, Instant::now(), Instant::now());
    context.insert(project);
    for (const QString &folder : ruleFolders) {
        FileRule::Init init;
        init.id = QUuid::createUuid();
        init.type = RuleType::folderNote;
        init.targetFolder = folder;
        init.notes = QStringLiteral("Notes of ") + folder;
        init.project = project;
        context.insert(FileRule(init));
    }
}

void seedHome()
{
    bench::seedLongTimeUser(home->home(), kHistoryRows, [](int i) {
        return QStringLiteral("~/Documents/Projects/") + projectName(i % kProjects) + QStringLiteral("/Folder 0");
    });
    auto container = ContainerFactory::makeContainer();
    auto context = container->makeContext();
    const QStringList four{QStringLiteral("Folder 0"), QStringLiteral("Folder 1"), QStringLiteral("Folder 2"), QStringLiteral("Folder 3")};
    QStringList twenty;
    for (int i = 0; i < kRulesEach; ++i)
        twenty << four.at(i % 4);
    for (int i = 0; i < kProjects; ++i)
        addProject(**context, projectName(i), four, twenty);
    QStringList big;
    for (int i = 0; i < kBigFolders; ++i)
        big << QStringLiteral("Folder %1").arg(i, 4, 10, QLatin1Char('0'));
    addProject(**context, kBig, big, {QStringLiteral("Gone 1"), QStringLiteral("Gone 2"), QStringLiteral("Gone 3")});
    if (!(*context)->save())
        std::abort();
}

const char *const kSteps[] = {"projects_open", "big_tree"};

// The steps in one program, in order; empty when one failed.
std::vector<double> oneRound(Driven &p)
{
    const QString button = QStringLiteral("push button");
    std::vector<double> out;
    out.push_back(p.timedPress(button, QStringLiteral("Projects"),
                               QByteArray("Projects: on screen: ") + QByteArray::number(kProjects + 1) + " projects"));
    p.process().readFor(1000);
    out.push_back(p.timedPress(button, rowOf(kBig),
                               QByteArray("FolderTree: on screen: ") + QByteArray::number(kBigFolders) + " rows"));
    for (size_t i = 0; i < out.size(); ++i)
        if (out[i] < 0) {
            std::fprintf(stderr, "step %s failed\n", kSteps[i]);
            return {};
        }
    return out;
}

// The longest the program's main thread took to answer the accessibility
// bus, asked again and again for `ms` after the big project is chosen (from
// another one); -1 when a press failed.
double longestStall(Driven &p, int ms)
{
    const QString button = QStringLiteral("push button");
    if (!p.press(button, rowOf(projectName(1))))
        return -1;
    p.process().readFor(1500);
    if (!p.press(button, rowOf(kBig)))
        return -1;
    double longest = 0;
    QElapsedTimer overall;
    overall.start();
    while (overall.elapsed() < ms) {
        QElapsedTimer asked;
        asked.start();
        (void)p.tree().name(p.app());
        longest = std::max(longest, double(asked.nsecsElapsed()) / 1e6);
        p.process().readFor(5);
    }
    return longest;
}

double mean(const std::vector<double> &v)
{
    return v.empty() ? 0 : std::accumulate(v.begin(), v.end(), 0.0) / double(v.size());
}

// The middle turn: one turn that met a busy moment of the machine moves the
// mean by a third of its excess, and the median not at all.
double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const size_t half = v.size() / 2;
    return v.size() % 2 ? v[half] : (v[half - 1] + v[half]) / 2;
}

void BM_ProjectsAgainstBare(benchmark::State &state)
{
    enum Turn { bare, before, app };
    const char *const turnNames[] = {"bare", "before", "app"};
    const QString earlier = qEnvironmentVariable("BEFORE_BINARY");
    std::vector<Turn> turns{bare, app};
    if (!earlier.isEmpty())
        turns.insert(turns.begin() + 1, before);
    std::map<Turn, std::map<std::string, std::vector<double>>> times;
    std::map<Turn, std::vector<double>> stalls;
    const QString logs = qEnvironmentVariable("STEP_LOGS");
    const auto start = [&](Turn turn) {
        return bench::startTurn(turn == bare ? test::builtFile("bench_bare_projects") : turn == before ? earlier : test::builtFile("quimo"), turn == bare);
    };
    bench::warmUp(turns, start, [](Driven &p, Turn) { return oneRound(p); });
    for (auto _ : state) {
        for (const Turn turn : turns) {
            const auto driven = start(turn);
            Driven &p = *driven;
            if (!p.ready()) {
                state.SkipWithError("no window or no accessibility bus (run under xvfb-run and dbus-run-session)");
                return;
            }
            p.process().readFor(2000); // the start-up work done, as a person would wait
            const std::vector<double> round = oneRound(p);
            const double stall = round.empty() ? -1 : longestStall(p, 5000);
            if (round.empty() || stall < 0) {
                std::fprintf(stderr, "%s", p.process().output().right(4000).constData());
                state.SkipWithError(turn == bare ? "a step of the bare window failed" : "a step of the application failed");
                return;
            }
            std::fprintf(stderr, "%-6s", turnNames[turn]);
            for (size_t i = 0; i < round.size(); ++i) {
                times[turn][kSteps[i]].push_back(round[i]);
                std::fprintf(stderr, " %s %.1f ms", kSteps[i], round[i]);
            }
            std::fprintf(stderr, " stall %.1f ms\n", stall);
            stalls[turn].push_back(stall);
            if (!logs.isEmpty()) {
                QFile log(QStringLiteral("%1/%2-%3.log").arg(logs, QLatin1String(turnNames[turn])).arg(stalls[turn].size()));
                if (log.open(QIODevice::WriteOnly))
                    log.write(p.process().output());
            }
        }
        state.SetIterationTime(times[app]["projects_open"].back() / 1000.0);
    }
    for (const char *step : kSteps) {
        state.counters[std::string(step) + "_ms"] = mean(times[app][step]);
        state.counters[std::string(step) + "_bare_ms"] = mean(times[bare][step]);
        state.counters[std::string(step) + "_ratio"] = mean(times[app][step]) / std::max(mean(times[bare][step]), 0.001);
        state.counters[std::string(step) + "_median_ratio"] = median(times[app][step]) / std::max(median(times[bare][step]), 0.001);
        if (!earlier.isEmpty())
            state.counters[std::string(step) + "_before_ms"] = mean(times[before][step]);
    }
    const auto longest = [&](Turn turn) { return *std::max_element(stalls[turn].begin(), stalls[turn].end()); };
    state.counters["main_stall_max_ms"] = longest(app);
    state.counters["main_stall_bare_max_ms"] = longest(bare);
    if (!earlier.isEmpty())
        state.counters["main_stall_before_max_ms"] = longest(before);
    double load[1] = {0};
    if (getloadavg(load, 1) == 1)
        state.counters["load"] = load[0];
}

BENCHMARK(BM_ProjectsAgainstBare)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    home = std::make_unique<test::TempHome>();
    seedHome();
    // The programs' accessibility bridge on, on the X platform that carries it.
    const QProcessEnvironment env = test::accessibleEnvironment();
    for (const QString &name : {QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("QT_QPA_PLATFORM")})
        qputenv(name.toUtf8().constData(), env.value(name).toUtf8());
    qputenv("PROJECT_ROWS", QByteArray::number(kProjects + 1));
    qputenv("TREE_ROWS", QByteArray::number(kBigFolders));
    qputenv("BIG_PROJECT", kBig.toUtf8());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    home.reset();
    return 0;
}
