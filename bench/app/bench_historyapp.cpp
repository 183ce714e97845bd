// History and Stash at scale, through the real binary: a home seeded through
// the application's own store code with 50,000 history records filed into the
// folders of 200 projects, the 200 projects, and 2,000 stashed files. Each
// step is timed from its input (a press through the accessibility bus, the
// control found on the bus before the clock starts; keys typed through the
// desktop's device-event controller) to the log line its
// screen writes once the frame that shows the result is on screen ("History:
// on screen: N rows", "Stash: on screen: N items"):
//   history_open   the sidebar's History pressed, all 50,000 rows;
//   search         "12345" typed into the search field, its one row (timed
//                  after the last key);
//   cleared        the five keys taken back, all rows again;
//   stash_open     the sidebar's Stash pressed, all 2,000 items;
//   filter         back on History, a moment and a half after its rows show
//                  (as a person looks before choosing a tab), the Projects
//                  tab pressed: every record under its project;
//   history_key    from the dashboard, Ctrl+3 typed on the window's keyboard
//                  (the X server's test extension), all 50,000 rows, History
//                  having been left on its Projects tab;
//   history_key_all the same, History having been left on its All tab (as
//                  the step before leaves it): every tab it can be left on;
//   stash_key      from the dashboard, Ctrl+5, all 2,000 items.
// The log line is written as the frame that shows the rows is swapped, so
// the key steps measure from a real key event to the first frame with rows.
// The application and a bare Qt Quick window with plain ListViews of the
// same rows (bench_bare_lists) are run in turns, so that each pair meets the
// same machine; `<step>_ratio` compares their means. With BEFORE_BINARY set
// to an earlier build of the application, that build takes its turn too
// (`<step>_before_ms`), so that a change is measured against what it
// replaced on the same machine at the same time. Each program first takes
// a round that is not counted (the first on the bus starts its registry and
// meets the system's caches cold). `load` is the machine's
// load average over the last minute, read after the last round. Each round's
// figures go to stderr as they come ("app: history_open 61.2 ..."), so that
// the spread shows beside the means; ROUNDS sets how many rounds are run (3
// unless told), and with STEP_LOGS naming a folder each program's log of a
// round is kept there (`app-2.log`), to read with QSG_RENDER_TIMING=1 say.
// BM_IdleAfterEveryScreen visits every screen of the application under the
// software renderer, comes back to the dashboard and reads the resident set
// there, then the CPU time and the wake-ups (context switches of all its
// threads) over 60 s of rest; `wakeups_60s_<thread>` tells which of its
// threads woke by itself over that time, and stderr lists every thread.
// Run under a display and a session bus:
//   xvfb-run -a dbus-run-session -- bench_historyapp
#include "DrivenProgram.h"
#include "support/BuildTree.h"
#include "XInput.h"
#include "ProcMemory.h"
#include "SeededHome.h"

#include "store/DataStore.h"
#include "support/TempHome.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QDir>
#include <QFile>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <unistd.h>
#include <numeric>
#include <vector>

using namespace quimo;
using quimo::bench::Driven;

namespace {

constexpr int kHistoryRows = 50'000;
constexpr int kProjects = 200;
constexpr int kStashItems = 2'000;

std::unique_ptr<test::TempHome> home;

QString projectName(int i)
{
    return QStringLiteral("Project %1").arg(i, 3, 10, QLatin1Char('0'));
}

void seedHome()
{
    bench::seedLongTimeUser(home->home(), kHistoryRows, [](int i) {
        return QStringLiteral("~/Documents/Projects/") + projectName(i % kProjects) + QStringLiteral("/Invoices");
    });
    auto container = ContainerFactory::makeContainer();
    DataStore store(container);
    for (int i = 0; i < kProjects; ++i) {
        const QString root = QStringLiteral("~/Documents/Projects/") + projectName(i);
        QDir().mkpath(home->home() + root.mid(1));
        if (!QCoro::waitFor(store.createProject(projectName(i), QStringLiteral("#22C55E"), root, QString())))
            std::abort();
    }
    bench::seedStash(kStashItems);
}

const char *const kSteps[] = {"history_open", "search", "cleared", "stash_open", "filter", "history_key", "history_key_all", "stash_key"};

// The steps in one program, in order; empty when one failed. An earlier
// build whose tabs take no press (`tabsPressable` false) gives -1 for the
// filter.
std::vector<double> oneRound(Driven &p, bool tabsPressable)
{
    const QString button = QStringLiteral("push button");
    const QByteArray all = QByteArray("History: on screen: ") + QByteArray::number(kHistoryRows) + " rows";
    std::vector<double> out;
    out.push_back(p.timedPress(button, QStringLiteral("History"), all));
    const auto field = p.find(QStringLiteral("text"), QStringLiteral("Search files"));
    if (!field || !p.tree().focus(*field)) {
        std::fprintf(stderr, "no search field to type into\n");
        return {};
    }
    out.push_back(p.timed([&] { return p.tree().type(QStringLiteral("12345")); }, "History: on screen: 1 rows", true));
    out.push_back(p.timed(
        [&] {
            for (int i = 0; i < 5; ++i)
                if (!p.tree().pressKey(0xff08))
                    return false;
            return true;
        },
        all, true));
    out.push_back(p.timedPress(button, QStringLiteral("Stash"),
                               QByteArray("Stash: on screen: ") + QByteArray::number(kStashItems) + " items"));
    if (p.timedPress(button, QStringLiteral("History"), all) < 0) {
        out.push_back(-1);
    } else {
        p.process().readFor(1500);
        out.push_back(p.timedPress(QStringLiteral("page tab"), QStringLiteral("Projects"), all));
    }
    // The sidebar's tabs by their keys, from the dashboard (Ctrl+2), the
    // window given the keyboard as a window manager gives it.
    bench::XInput keys;
    if (!keys.connected() || !keys.focusWindowOf(p.process().processId())) {
        std::fprintf(stderr, "no window of the program to type into\n");
        return {};
    }
    const QByteArray stash = QByteArray("Stash: on screen: ") + QByteArray::number(kStashItems) + " items";
    for (const auto &[digit, line] : {std::pair{quint32('3'), all}, std::pair{quint32('3'), all}, std::pair{quint32('5'), stash}}) {
        keys.key('2', true);
        p.process().readFor(1500);
        out.push_back(p.timed([&] { return keys.key(digit, true); }, line));
    }
    for (size_t i = 0; i < out.size(); ++i)
        if (out[i] < 0 && (tabsPressable || std::string(kSteps[i]) != "filter")) {
            std::fprintf(stderr, "step %s failed\n", kSteps[i]);
            return {};
        }
    return out;
}

QProcessEnvironment accessible()
{
    return test::accessibleEnvironment();
}

double mean(const std::vector<double> &v)
{
    return v.empty() ? 0 : std::accumulate(v.begin(), v.end(), 0.0) / double(v.size());
}

void BM_HistoryAndStashAgainstBare(benchmark::State &state)
{
    enum Turn { bare, before, app };
    const QString earlier = qEnvironmentVariable("BEFORE_BINARY");
    std::vector<Turn> turns{bare, app};
    if (!earlier.isEmpty())
        turns.insert(turns.begin() + 1, before);
    std::map<Turn, std::map<std::string, std::vector<double>>> times;
    const QString logs = qEnvironmentVariable("STEP_LOGS");
    const auto start = [&](Turn turn) {
        return bench::startTurn(turn == bare ? test::builtFile("bench_bare_lists") : turn == before ? earlier : test::builtFile("quimo"), turn == bare);
    };
    bench::warmUp(turns, start, [&](Driven &p, Turn turn) { return oneRound(p, turn != before); });
    for (auto _ : state) {
        for (const Turn turn : turns) {
            const auto driven = start(turn);
            Driven &p = *driven;
            if (!p.ready()) {
                state.SkipWithError("no window or no accessibility bus (run under xvfb-run and dbus-run-session)");
                return;
            }
            p.process().readFor(2000); // the start-up work done, as a person would wait
            const std::vector<double> round = oneRound(p, turn != before);
            if (round.empty()) {
                std::fprintf(stderr, "%s", p.process().output().right(4000).constData());
                state.SkipWithError(turn == bare ? "a step of the bare window failed" : "a step of the application failed");
                return;
            }
            const char *const name = turn == bare ? "bare" : turn == before ? "before" : "app";
            std::fprintf(stderr, "%s:", name);
            for (size_t i = 0; i < round.size(); ++i) {
                std::fprintf(stderr, " %s %.1f", kSteps[i], round[i]);
                if (round[i] >= 0)
                    times[turn][kSteps[i]].push_back(round[i]);
            }
            std::fprintf(stderr, "\n");
            if (!logs.isEmpty()) {
                QFile log(QStringLiteral("%1/%2-%3.log").arg(logs, QLatin1String(name)).arg(times[turn][kSteps[0]].size()));
                if (log.open(QIODevice::WriteOnly))
                    log.write(p.process().output());
            }
        }
        state.SetIterationTime(times[app]["history_open"].back() / 1000.0);
    }
    for (const char *step : kSteps) {
        state.counters[std::string(step) + "_ms"] = mean(times[app][step]);
        state.counters[std::string(step) + "_bare_ms"] = mean(times[bare][step]);
        state.counters[std::string(step) + "_ratio"] = mean(times[app][step]) / std::max(mean(times[bare][step]), 0.001);
        if (!earlier.isEmpty())
            state.counters[std::string(step) + "_before_ms"] = mean(times[before][step]);
    }
    double load[1] = {0};
    if (getloadavg(load, 1) == 1)
        state.counters["load"] = load[0];
}

// One thread of the process: its name and how often it gave up the CPU by
// itself (a wait that ended: a wake-up) and was made to.
struct ThreadActivity {
    QString name;
    double voluntary = 0;
    double involuntary = 0;
};

// The process's CPU ticks (its ended threads' too) and the context switches
// of each of its threads, by thread id.
struct Activity {
    double ticks = 0;
    std::map<QString, ThreadActivity> threads;
};

Activity activityOf(qint64 pid)
{
    Activity out;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (stat.open(QIODevice::ReadOnly)) {
        const QByteArray line = stat.readAll();
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        out.ticks = fields.value(11).toDouble() + fields.value(12).toDouble(); // utime, stime
    }
    const QString base = QStringLiteral("/proc/%1/task").arg(pid);
    for (const QString &task : QDir(base).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile status(base + u'/' + task + QStringLiteral("/status"));
        if (!status.open(QIODevice::ReadOnly))
            continue;
        ThreadActivity &thread = out.threads[task];
        for (const QByteArray &line : status.readAll().split('\n')) {
            const QByteArray value = line.mid(line.indexOf(':') + 1).trimmed();
            if (line.startsWith("Name:"))
                thread.name = QString::fromUtf8(value);
            else if (line.startsWith("voluntary_ctxt_switches:"))
                thread.voluntary = value.toDouble();
            else if (line.startsWith("nonvoluntary_ctxt_switches:"))
                thread.involuntary = value.toDouble();
        }
    }
    return out;
}

// Context switches between two readings, by thread name (threads of one
// name summed): those of the threads alive at the second, counted from the
// first (or from their start).
std::map<QString, ThreadActivity> switchesBetween(const Activity &before, const Activity &after)
{
    std::map<QString, ThreadActivity> byName;
    for (const auto &[task, now] : after.threads) {
        const auto was = before.threads.find(task);
        ThreadActivity &sum = byName[now.name];
        sum.name = now.name;
        sum.voluntary += now.voluntary - (was == before.threads.end() ? 0 : was->second.voluntary);
        sum.involuntary += now.involuntary - (was == before.threads.end() ? 0 : was->second.involuntary);
    }
    return byName;
}

void BM_IdleAfterEveryScreen(benchmark::State &state)
{
    qputenv("QT_QUICK_BACKEND", "software");
    for (auto _ : state) {
        Driven p(test::builtFile("quimo"), {QStringLiteral("--dashboard")}, QStringLiteral("Quimo"));
        if (!p.ready()) {
            state.SkipWithError("no window or no accessibility bus (run under xvfb-run and dbus-run-session)");
            return;
        }
        const QString button = QStringLiteral("push button");
        for (const char *screen : {"Quimo", "History", "Projects", "Stash", "Settings", "Bug Report", "Dashboard"}) {
            if (!p.press(button, QString::fromLatin1(screen))) {
                state.SkipWithError("a sidebar entry is missing");
                return;
            }
            p.process().readFor(QByteArray(screen) == "History" ? 5000 : 1500);
        }
        p.process().readFor(10'000); // settle: deferred work, caches, the allocator
        const qint64 pid = p.process().processId();
        state.counters["rss_MB"] = procMegabytes(pid, "status", QStringLiteral("VmRSS"));
        state.counters["rss_goal_MB"] = 150;
        const Activity before = activityOf(pid);
        p.process().readFor(60'000);
        const Activity after = activityOf(pid);
        const double tick = double(sysconf(_SC_CLK_TCK));
        state.counters["idle_cpu_percent"] = (after.ticks - before.ticks) / tick / 60.0 * 100.0;
        double total = 0;
        std::fprintf(stderr, "wake-ups over 60 s of rest, by thread (voluntary / involuntary switches):\n");
        for (const auto &[name, thread] : switchesBetween(before, after)) {
            total += thread.voluntary + thread.involuntary;
            std::fprintf(stderr, "  %-18s %6.0f / %.0f\n", qPrintable(name), thread.voluntary, thread.involuntary);
            if (thread.voluntary > 0)
                state.counters["wakeups_60s_" + name.toStdString()] = thread.voluntary;
        }
        state.counters["idle_wakeups_per_s"] = total / 60.0;
    }
    qunsetenv("QT_QUICK_BACKEND");
}

BENCHMARK(BM_HistoryAndStashAgainstBare)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations([] {
    const int rounds = qEnvironmentVariableIntValue("ROUNDS");
    return rounds > 0 ? rounds : 3;
}());
BENCHMARK(BM_IdleAfterEveryScreen)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    home = std::make_unique<test::TempHome>();
    seedHome();
    // The programs' accessibility bridge on, on the X platform that carries it.
    const QProcessEnvironment env = accessible();
    for (const QString &name : {QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("QT_QPA_PLATFORM")})
        qputenv(name.toUtf8().constData(), env.value(name).toUtf8());
    qputenv("HISTORY_ROWS", QByteArray::number(kHistoryRows));
    qputenv("STASH_ROWS", QByteArray::number(kStashItems));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    home.reset();
    return 0;
}
