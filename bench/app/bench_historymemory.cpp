// What the running application holds once it has settled, through the real
// binary over a home of 50,000 history rows filed into the folders of 200
// projects, 2,000 stashed files and a project of 5,000 folders. Resident and
// proportional set sizes are read from /proc after a quiet spell.
//   BM_SettledOnDashboard  the launch left on the dashboard;
//   BM_SettledOnHistory    the same launch brought to History, its newest
//                          record's line drawn;
//   BM_FullVisit           the dashboard again after a person's full visit:
//                          History searched ("12345", then the keys taken
//                          back) and scrolled to its end, the Stash scrolled
//                          to its end, on Projects the 5,000-folder tree shown
//                          and scrolled to its end and then another project
//                          chosen. Under the software renderer (goal: 150 MB
//                          or less, `rss_MB`);
//   BM_RoundsOnGl          fifteen rounds of History, Stash, Projects (the
//                          big tree, then another project) and Dashboard,
//                          drawn through OpenGL (Mesa's software GL under
//                          Xvfb): `rss_round_<n>_MB` after each round back on
//                          the dashboard, `rss_growth_MB` from the first to
//                          the last (goal: flat). Skipped where no OpenGL
//                          context is made.
// The program is driven as a person drives it: the sidebar pressed through
// the accessibility bus, keys, clicks and the wheel through the X server's
// test extension, each step waited for by the line the screen logs once
// the frame that shows it is on screen, or by what the bus shows. Each
// figure goes to stderr as it comes, with the anonymous memory beside it.
// Run under a display and a session bus:
//   xvfb-run -a dbus-run-session -- bench_historymemory
// ROWS sets the history's length (50,000 unless given), to tell the screens'
// own cost from the rows'; with STEP_LOGS naming a folder, the program's log
// of the full visit and of the rounds is kept there.
#include "DrivenProgram.h"
#include "ProcMemory.h"
#include "SeededHome.h"
#include "support/BuildTree.h"
#include "XInput.h"

#include "model/Project.h"
#include "support/TempHome.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <functional>
#include <unistd.h>

using namespace quimo;
using quimo::bench::Driven;

namespace {

const int kHistoryRows = qEnvironmentVariableIsSet("ROWS") ? qEnvironmentVariableIntValue("ROWS") : 50000;
constexpr int kProjects = 200;
constexpr int kStashItems = 2'000;
constexpr int kBigFolders = 5'000;
const QString kBig = QStringLiteral("Project 000 Big");

std::unique_ptr<test::TempHome> home;

QString projectName(int i)
{
    return QStringLiteral("Project %1").arg(i, 3, 10, QLatin1Char('0'));
}

// A name as the program shows it to an assistive tool: isolated.
QString shown(const QString &name)
{
    return QChar(0x2068) + name + QChar(0x2069);
}

void addProject(ModelContext &context, const QString &name, int folders)
{
    const QString root = QStringLiteral("~/Documents/Projects/") + name;
    QDir().mkpath(home->home() + root.mid(1));
    for (int i = 0; i < folders; ++i)
        QDir().mkpath(home->home() + root.mid(1) + QStringLiteral("/Folder %1").arg(i, 4, 10, QLatin1Char('0')));
    context.insert(Project(QUuid::createUuid(), name, QStringLiteral("#22C55E"), root, QString(), true, false, Instant::now(), Instant::now()));
}

void seedHome()
{
    bench::seedLongTimeUser(home->home(), kHistoryRows, [](int i) {
        return QStringLiteral("~/Documents/Projects/") + projectName(i % kProjects) + QStringLiteral("/Folder 0000");
    });
    auto container = ContainerFactory::makeContainer();
    auto context = container->makeContext();
    for (int i = 0; i < kProjects; ++i)
        addProject(**context, projectName(i), 4);
    addProject(**context, kBig, kBigFolders);
    if (!(*context)->save())
        std::abort();
    bench::seedStash(kStashItems);
}

// What the program holds now, in MB, written to stderr under `what`.
double residentNow(LoggingProcess &process, const char *what)
{
    const double rss = procMegabytes(process.processId(), "status", QStringLiteral("VmRSS"));
    std::fprintf(stderr, "  %-26s rss %6.1f MB  anonymous %6.1f MB\n", what, rss,
                 procMegabytes(process.processId(), "smaps_rollup", QStringLiteral("Anonymous")));
    return rss;
}

// The wheel turned over the middle of `box` until `atEnd` says so (looked at
// after every few turns), or, without one, until what `box` shows stops
// moving; false when it never moved or never got there.
bool wheelToTheEnd(Driven &p, bench::XInput &x, const QRect &box, const std::function<bool()> &atEnd = {})
{
    QByteArray before = x.picture(box);
    bool moved = false;
    for (int turn = 1; turn <= 2000; ++turn) {
        x.wheel(box.center(), 100);
        p.process().readFor(100);
        if (atEnd) {
            if (turn % 5 == 0 && atEnd())
                return true;
            continue;
        }
        const QByteArray now = x.picture(box);
        if (now == before)
            return moved;
        moved = true;
        before = now;
    }
    return false;
}

// A person's visit, the program's window (at `window` on screen) already
// given the keyboard:
// `full` adds the search, the scrolling to each list's end and the big
// tree's. False, said on stderr, when a step did not show.
bool visit(Driven &p, bench::XInput &x, const QRect &window, bool full)
{
    const QString button = QStringLiteral("push button");
    const auto step = [&](bool done, const char *what) {
        if (!done)
            std::fprintf(stderr, "step failed: %s\n", what);
        return done;
    };
    const auto waitLine = [&](const QByteArray &line, qsizetype from) { return p.process().waitFor(line, from); };
    const auto showing = [&](const QString &role, const QString &name) { return p.find(role, name).has_value(); };
    const QByteArray allRows = QByteArray("History: on screen: ") + QByteArray::number(kHistoryRows) + " rows";

    qsizetype from = p.process().output().size();
    if (!step(p.press(button, QStringLiteral("History")) && waitLine(allRows, from), "History shows its rows"))
        return false;
    if (full) {
        const auto field = p.find(QStringLiteral("text"), QStringLiteral("Search files"));
        from = p.process().output().size();
        if (!step(field && p.tree().focus(*field) && p.tree().type(QStringLiteral("12345")) && waitLine("History: on screen: 1 rows", from),
                  "History's search"))
            return false;
        from = p.process().output().size();
        for (int i = 0; i < 5; ++i)
            p.tree().pressKey(0xff08);
        if (!step(waitLine(allRows, from), "the search taken back"))
            return false;
        // A click on the newest line gives the list the keys; End goes to the last.
        const auto newest = p.find(QStringLiteral("list item"), shown(QStringLiteral("file-0.pdf")));
        const auto box = newest ? p.tree().extents(*newest) : std::nullopt;
        if (!step(box.has_value(), "History's newest line"))
            return false;
        x.click(box->center());
        x.key(0xff57); // End
        if (!step(showing(QStringLiteral("list item"), shown(QStringLiteral("file-%1.pdf").arg(kHistoryRows - 1))), "History's last line"))
            return false;
    }

    from = p.process().output().size();
    if (!step(p.press(button, QStringLiteral("Stash"))
                  && waitLine(QByteArray("Stash: on screen: ") + QByteArray::number(kStashItems) + " items", from),
              "the Stash shows its cards"))
        return false;
    if (full) {
        const bool atEnd = wheelToTheEnd(p, x, window);
        if (!step(atEnd, "the Stash's last card"))
            return false;
    }

    from = p.process().output().size();
    if (!step(p.press(button, QStringLiteral("Projects"))
                  && waitLine(QByteArray("Projects: on screen: ") + QByteArray::number(kProjects + 1) + " projects", from),
              "Projects shows its list"))
        return false;
    from = p.process().output().size();
    if (!step(p.press(button, shown(kBig)) && waitLine(QByteArray("FolderTree: on screen: ") + QByteArray::number(kBigFolders) + " rows", from),
              "the big project's tree"))
        return false;
    if (full) {
        const auto first = p.find(button, shown(QStringLiteral("Folder 0000")));
        const auto box = first ? p.tree().extents(*first) : std::nullopt;
        if (!step(box.has_value(), "the tree's first folder"))
            return false;
        const QString last = shown(QStringLiteral("Folder %1").arg(kBigFolders - 1, 4, 10, QLatin1Char('0')));
        const bool atEnd = wheelToTheEnd(p, x, *box, [&] { return p.tree().find(p.app(), button, last).has_value(); });
        if (!step(atEnd, "the tree's last folder"))
            return false;
    }
    from = p.process().output().size();
    if (!step(p.press(button, shown(projectName(1))) && waitLine("FolderTree: on screen: 4 rows", from), "another project's tree"))
        return false;

    return step(p.press(button, QStringLiteral("Dashboard")), "back to the dashboard");
}

// The program started on its dashboard, its window (at `window` on screen)
// given the keyboard as a window manager gives it to the window clicked.
struct Started {
    bench::XInput x;
    QRect window;
    std::unique_ptr<Driven> p;
};

std::unique_ptr<Started> started(benchmark::State &state)
{
    auto out = std::make_unique<Started>();
    out->p = std::make_unique<Driven>(test::builtFile("quimo"), QStringList{QStringLiteral("--dashboard")}, QStringLiteral("Quimo"));
    if (!out->p->ready() || !out->x.connected()) {
        state.SkipWithError("no window or no accessibility bus (run under xvfb-run and dbus-run-session)");
        return nullptr;
    }
    out->p->process().readFor(3000); // the start-up work done, the kept screens made
    const auto box = out->x.focusWindowOf(out->p->process().processId());
    if (!box) {
        state.SkipWithError("the program's window is not on the X server");
        return nullptr;
    }
    out->window = *box;
    return out;
}

// With STEP_LOGS naming a folder, the program's log is kept there as `<name>.log`.
void keepLog(Driven &p, const char *name)
{
    const QString logs = qEnvironmentVariable("STEP_LOGS");
    QFile log(QStringLiteral("%1/%2.log").arg(logs, QLatin1String(name)));
    if (!logs.isEmpty() && log.open(QIODevice::WriteOnly))
        log.write(p.process().output());
}

void settle(Driven &p)
{
    p.process().readFor(10'000); // deferred work, caches, the allocator
}

// The machine's load average over the last minute.
void load(benchmark::State &state)
{
    double load[1] = {0};
    if (getloadavg(load, 1) == 1)
        state.counters["load"] = load[0];
}

// The figures of a program settled where it is now (`where`, for stderr).
void settledFigures(benchmark::State &state, Driven &p, const char *where)
{
    settle(p);
    state.counters["rss_MB"] = residentNow(p.process(), where);
    state.counters["pss_MB"] = procMegabytes(p.process().processId(), "smaps_rollup", QStringLiteral("Pss"));
    state.counters["goal_MB"] = 150;
    load(state);
}

// Where the program is brought before it settles.
enum class Stay { dashboard, history, afterFullVisit };

// Under the software renderer, as the offscreen runs of bench_idlememory draw.
void measureSettled(benchmark::State &state, Stay stay)
{
    qputenv("QT_QUICK_BACKEND", "software");
    for (auto _ : state) {
        const auto s = started(state);
        if (!s)
            break;
        Driven &p = *s->p;
        if (stay == Stay::history
            && !(p.press(QStringLiteral("push button"), QStringLiteral("History"))
                 && p.find(QStringLiteral("list item"), shown(QStringLiteral("file-0.pdf"))))) {
            state.SkipWithError("the History screen showed no rows");
            break;
        }
        if (stay == Stay::afterFullVisit) {
            settle(p);
            state.counters["rss_before_MB"] = residentNow(p.process(), "on the dashboard");
            if (!visit(p, s->x, s->window, true)) {
                std::fprintf(stderr, "%s", p.process().output().right(3000).constData());
                state.SkipWithError("a step of the visit did not show");
                break;
            }
        }
        settledFigures(state, p, stay == Stay::history ? "settled on History" : stay == Stay::dashboard ? "settled on the dashboard" : "back after the full visit");
        keepLog(p, stay == Stay::history ? "history" : stay == Stay::dashboard ? "dashboard" : "full-visit");
    }
    qunsetenv("QT_QUICK_BACKEND");
}

void BM_SettledOnDashboard(benchmark::State &state)
{
    measureSettled(state, Stay::dashboard);
}

void BM_SettledOnHistory(benchmark::State &state)
{
    measureSettled(state, Stay::history);
}

void BM_FullVisit(benchmark::State &state)
{
    measureSettled(state, Stay::afterFullVisit);
}

void BM_RoundsOnGl(benchmark::State &state)
{
    qputenv("QSG_RHI_BACKEND", "opengl");
    qputenv("QSG_INFO", "1");
    constexpr int kRounds = 15;
    for (auto _ : state) {
        const auto s = started(state);
        if (!s)
            break;
        Driven &p = *s->p;
        if (!p.process().output().contains("OpenGL")) {
            state.SkipWithError("no OpenGL context (the scene graph says nothing of OpenGL)");
            break;
        }
        settle(p);
        state.counters["rss_start_MB"] = residentNow(p.process(), "on the dashboard");
        double last = 0;
        for (int round = 1; round <= kRounds; ++round) {
            if (!visit(p, s->x, s->window, false)) {
                state.SkipWithError("a step of a round did not show");
                break;
            }
            p.process().readFor(7000); // past the quiet spell after which a screen's memory is given back
            const QByteArray what = "after round " + QByteArray::number(round);
            last = state.counters["rss_round_" + std::to_string(round) + "_MB"] = residentNow(p.process(), what.constData());
        }
        state.counters["rss_growth_MB"] = last - state.counters["rss_round_1_MB"];
        keepLog(p, "rounds-gl");
    }
    load(state);
    qunsetenv("QSG_INFO");
    qunsetenv("QSG_RHI_BACKEND");
}

BENCHMARK(BM_SettledOnDashboard)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_SettledOnHistory)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_FullVisit)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_RoundsOnGl)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    home = std::make_unique<test::TempHome>();
    seedHome();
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
