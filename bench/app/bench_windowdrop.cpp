// 1,000 files dropped on the main window, through the window's own drop
// target, in the whole application object over a temporary home (offscreen
// unless a display is named, the stand-in service in the same process):
// from the drop until the banner shows the burst and the rest are queued or
// counted beyond the queue (and stay so for a second), a timer on the main thread asks for a turn every
// millisecond and the longest wait between two turns is the main thread's
// longest stall. Counters: `main_stall_max_ms` (goal: under 50 ms),
// `main_stall_cpu_ms` (the main thread's own processor time within that
// longest stall: the rest of it is the thread waiting for a core on a loaded
// machine), `stalls_over_50ms`, `waiting` (the files in the tray and beyond it),
// `settled_ms` (from the drop until the tray's count last changed) and `load` (the machine's load average over the last minute, read
// after the run). Each round's figures go to stderr as they come; with
// BENCH_STALLS=<ms> every stall over 50 ms is told as it ends and every event
// that held the main thread longer than <ms> is named (both with the
// monotonic clock's time, which `perf record -k CLOCK_MONOTONIC` stamps its
// samples with, so that a stall can be found in a profile), and with BENCH_LOG
// set the application's log is written too. With BENCH_SHOTS naming a folder,
// the dashboard, the banner and then History are grabbed there after the round.
//   bench_windowdrop [--benchmark_repetitions=N]

#include "AppRoads.h"
#include "support/fakeservice/ServiceTestBed.h"
#include "support/QuickItems.h"

#include "app/QmlModules.h"
#include "app/QuimoApplication.h"
#include "model/ContainerFactory.h"
#include "ui/banner/NotificationWindow.h"
#include "ui/banner/QueueTrayModel.h"

#include "core/Log.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMimeData>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

using namespace quimo;
using namespace quimo::test;

namespace {

constexpr int kFiles = 1000;

double loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    return file.open(QIODevice::ReadOnly) ? file.readAll().split(' ').value(0).toDouble() : -1;
}

// Spins the event loop until `done` or `ms` passed; false on the time-out.
bool spin(const std::function<bool()> &done, int ms)
{
    QElapsedTimer timer;
    timer.start();
    // Waits for events rather than polling, so that the bench itself keeps
    // the main thread free; the ticker wakes it to look at `done` again.
    QTimer ticker;
    ticker.start(5);
    while (!done()) {
        if (timer.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// The processor time the calling thread has used, in nanoseconds.
qint64 threadCpuNs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// The monotonic clock, which `perf record -k CLOCK_MONOTONIC` stamps its
// samples with: a stall told with it can be found in a profile.
qint64 monotonicNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// The main thread's turns: the longest gap between two ticks of a timer
// that asks for one every millisecond, the thread's own processor time in
// that gap, and how many gaps passed 50 ms.
struct TurnWatch {
    QTimer timer;
    QElapsedTimer clock;
    qint64 last = 0;
    qint64 lastCpu = 0;
    qint64 longest = 0;
    qint64 longestCpu = 0;
    int over50 = 0;

    TurnWatch()
    {
        timer.setTimerType(Qt::PreciseTimer);
        timer.setInterval(1);
        QObject::connect(&timer, &QTimer::timeout, [this] { tick(); });
    }
    void start()
    {
        clock.start();
        last = 0;
        lastCpu = threadCpuNs();
        timer.start();
    }
    void tick()
    {
        const qint64 now = clock.nsecsElapsed();
        const qint64 cpu = threadCpuNs();
        const qint64 gap = now - last;
        if (gap > longest) {
            longest = gap;
            longestCpu = cpu - lastCpu;
        }
        if (gap > 50'000'000) {
            ++over50;
            if (!qEnvironmentVariableIsEmpty("BENCH_STALLS"))
                std::fprintf(stderr, "stall of %.1f ms (%.1f ms of it on the processor) ending at %.0f ms (monotonic %.6f s)\n",
                             gap / 1e6, (cpu - lastCpu) / 1e6, now / 1e6, monotonicNs() / 1e9);
        }
        last = now;
        lastCpu = cpu;
    }
    void stop()
    {
        tick();
        timer.stop();
    }
};

// A drag of these files, entered, moved and dropped on the window's content.
void dropOn(QQuickWindow *window, const QList<QUrl> &urls)
{
    QMimeData data;
    data.setUrls(urls);
    const QPoint at(window->width() / 2, window->height() / 2);
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &enter);
    QDragMoveEvent move(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &move);
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &drop);
}

// What the drop left on screen, for a person to look at: the dashboard, the
// banner with its tray, then History as its tab shows it.
void shootScreens(QuimoApplication &app, QQuickWindow *window, const QString &folder)
{
    QDir().mkpath(folder);
    window->grabWindow().save(folder + QStringLiteral("/drop-dashboard.png"));
    if (QQuickWindow *banner = app.bannerWindow().panel())
        banner->grabWindow().save(folder + QStringLiteral("/drop-banner.png"));
    const QList<QQuickItem *> tabs = itemsNamed(window, QStringLiteral("tab_history"));
    if (tabs.isEmpty())
        return;
    QQuickItem *tab = tabs.first();
    QTest::mouseClick(window, Qt::LeftButton, {}, tab->mapToScene(QPointF(tab->width() / 2, tab->height() / 2)).toPoint());
    QSignalSpy drawn(window, &QQuickWindow::frameSwapped);
    spin([&] { return !itemsNamed(window, QStringLiteral("historyRowName")).isEmpty() && drawn.size() >= 2; }, 5000);
    spin([] { return false; }, 800); // the screen's entrance settles
    window->grabWindow().save(folder + QStringLiteral("/drop-history.png"));
}

void BM_ThousandFilesDroppedOnTheWindow(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        ServiceTestBed bed;
        const QString home = bed.home.home();
        // Waiting for the user's choice: the sorts themselves are not measured.
        prepareOnboardedDefaults(home, QStringLiteral("wait"));
        QDir().mkpath(home + QStringLiteral("/Documents/Dropped"));
        QList<QUrl> urls;
        for (int i = 0; i < kFiles; ++i) {
            QFile file(home + QStringLiteral("/Documents/Dropped/scan-%1.pdf").arg(i, 4, 10, QLatin1Char('0')));
            if (!file.open(QIODevice::WriteOnly) || file.write("%PDF-1.4 dropped") < 0) {
                state.SkipWithError("cannot write the dropped files");
                return;
            }
            urls << QUrl::fromLocalFile(file.fileName());
        }
        std::unique_ptr<QQmlApplicationEngine> engine = QuimoApplication::beginLoadingWindow();
        auto app = std::make_unique<QuimoApplication>(ContainerFactory::makeContainer(), std::move(engine));
        QSignalSpy started(app.get(), &QuimoApplication::started);
        if (!app->start() || !started.wait(10000)) {
            state.SkipWithError("the application did not start");
            return;
        }
        QQuickWindow *window = app->mainWindow();
        // The screens are made after the first frame; the drop lands on one.
        if (!spin([&] { return !itemsNamed(window, QStringLiteral("mainContent")).isEmpty() && app->operational().didStartup(); }, 15000)) {
            state.SkipWithError("the main screens never came");
            return;
        }
        // The dashboard, as a person picks it in the sidebar (the chat screen takes no drops).
        const auto dashboard = [&]() -> QQuickItem * {
            const QList<QQuickItem *> found = itemsNamed(window, QStringLiteral("tab_home"));
            return !found.isEmpty() && found.first()->height() > 0 ? found.first() : nullptr;
        };
        spin([&] { return dashboard() != nullptr; }, 10000);
        spin([] { return false; }, 1500); // the start-up work settles
        QQuickItem *homeTab = dashboard();
        if (!homeTab) {
            state.SkipWithError("no dashboard in the sidebar");
            return;
        }
        QTest::mouseClick(window, Qt::LeftButton, {}, homeTab->mapToScene(QPointF(homeTab->width() / 2, homeTab->height() / 2)).toPoint());
        if (!spin([&] { return window->property("router").value<QObject *>()->property("selectedTab") == QStringLiteral("home"); }, 5000)) {
            state.SkipWithError("the dashboard did not open");
            return;
        }
        spin([] { return false; }, 500);
        QueueTrayModel *tray = app->bannerWindow().tray();
        state.ResumeTiming();

        TurnWatch watch;
        QElapsedTimer settled;
        watch.start();
        settled.start();
        dropOn(window, urls);
        // Settled: the banner is up with the burst's first files and the tray
        // has held the same count for a second (the rest wait beyond the queue).
        int seen = -1;
        qint64 seenAt = 0;
        const bool all = spin(
            [&] {
                const int waiting = tray->count() + int(app->arrivalEngine().waitingFiles().beyondQueue().size());
                if (waiting != seen) {
                    seen = waiting;
                    seenAt = settled.elapsed();
                }
                return app->bannerWindow().isUp() && waiting >= kFiles / 2 && settled.elapsed() - seenAt > 1000;
            },
            60000);
        const double settledMs = double(seenAt);
        watch.stop();
        if (!all) {
            std::fprintf(stderr, "tray %d, beyond %d, banner up %d\n", tray->count(), int(app->arrivalEngine().waitingFiles().beyondQueue().size()),
                         int(app->bannerWindow().isUp()));
            state.SkipWithError("not every dropped file reached the banner");
            return;
        }
        state.PauseTiming();
        const double stall = double(watch.longest) / 1e6;
        const double stallCpu = double(watch.longestCpu) / 1e6;
        std::fprintf(stderr, "round: longest stall %.1f ms (%.1f ms on the processor), %d over 50 ms, settled in %.0f ms\n", stall,
                     stallCpu, watch.over50, settledMs);
        state.counters["main_stall_max_ms"] = stall;
        state.counters["main_stall_cpu_ms"] = stallCpu;
        state.counters["stalls_over_50ms"] = watch.over50;
        state.counters["settled_ms"] = settledMs;
        state.counters["waiting"] = seen;
        if (const QString shots = qEnvironmentVariable("BENCH_SHOTS"); !shots.isEmpty())
            shootScreens(*app, window, shots);
        app.reset();
        state.ResumeTiming();
    }
    state.counters["load"] = loadAverage();
}

BENCHMARK(BM_ThousandFilesDroppedOnTheWindow)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

// With BENCH_STALLS set to a number of milliseconds, every event that takes
// the main thread longer is named on stderr: who received it, and what it was.
class NamingApplication : public QApplication
{
public:
    using QApplication::QApplication;
    bool notify(QObject *receiver, QEvent *event) override
    {
        if (!naming)
            return QApplication::notify(receiver, event);
        QElapsedTimer timer;
        timer.start();
        const double startedAt = monotonicNs() / 1e9;
        const qint64 cpuAt = threadCpuNs();
        const int type = event->type();
        const QByteArray who = receiver->metaObject()->className();
        const bool done = QApplication::notify(receiver, event);
        if (const double ms = double(timer.nsecsElapsed()) / 1e6; ms > qEnvironmentVariableIntValue("BENCH_STALLS"))
            std::fprintf(stderr, "event %d to %s took %.1f ms (%.1f ms on the processor) from monotonic %.6f s\n", type,
                         who.constData(), ms, (threadCpuNs() - cpuAt) / 1e6, startedAt);
        return done;
    }
    bool naming = !qEnvironmentVariableIsEmpty("BENCH_STALLS");
};

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    NamingApplication application(argc, argv);
    Log::setQuiet(qEnvironmentVariableIsEmpty("BENCH_LOG"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
