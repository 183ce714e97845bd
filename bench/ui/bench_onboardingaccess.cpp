// The onboarding's access tests over an approved folder of 100,000 files:
// the longest main-thread stall while they run, seen by a frame-interval
// probe (a 4 ms timer on the main thread, as a 240 Hz frame clock would tick),
// against the same test run on the main thread. Counter "longest_stall_ms".
#include "QuimoBenchMain.h"

#include "support/TempHome.h"

#include "core/UserDefaults.h"
#include "store/SettingsManager.h"
#include "ui/onboarding/FolderAccess.h"
#include "ui/onboarding/OnboardingFlow.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>

#include <fcntl.h>
#include <unistd.h>

using namespace quimo;
using namespace quimo::onboarding;

namespace {

constexpr int kFiles = 100'000;

// Watches the main thread's timer ticks and keeps the longest gap between two.
class FrameProbe
{
public:
    FrameProbe()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(4);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            m_longest = std::max(m_longest, now - m_last);
            m_last = now;
        });
        m_clock.start();
        m_last = 0;
        m_timer.start();
    }
    double longestMs() const { return m_longest / 1e6; }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_longest = 0;
};

void fillFolder(const QString &folder)
{
    QDir().mkpath(folder);
    const QByteArray base = QFile::encodeName(folder) + "/file-";
    for (int i = 0; i < kFiles; ++i) {
        const QByteArray name = base + QByteArray::number(i) + ".pdf";
        const int fd = ::open(name.constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
        if (fd >= 0)
            ::close(fd);
    }
}

void spin(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
}

struct Home {
    test::TempHome home;
    Home() { fillFolder(home.home() + QStringLiteral("/Downloads")); }
};

Home &sharedHome()
{
    static Home h;
    return h;
}

// The flow's inbox test and its permissions probe, both on workers.
void BM_FlowAccessTests(benchmark::State &state)
{
    sharedHome();
    double longest = 0;
    for (auto _ : state) {
        SettingsManager settings(UserDefaults::standard());
        OnboardingFlow flow;
        flow.setSettingsObject(&settings);
        flow.setPreviewMode(false);
        FrameProbe probe;
        spin(20);
        flow.selectInboxes({QStringLiteral("~/Downloads")});
        flow.testFolders({QStringLiteral("~/Downloads"), QStringLiteral("~/Desktop"), QStringLiteral("~/Documents")});
        QElapsedTimer t;
        t.start();
        while (flow.folderAccess().size() < 3 && t.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
        spin(20);
        longest = std::max(longest, probe.longestMs());
    }
    state.counters["longest_stall_ms"] = longest;
}
BENCHMARK(BM_FlowAccessTests)->Unit(benchmark::kMillisecond)->Iterations(20);

// For comparison: the same folders tested on the main thread, listing the
// whole folder as a plain directory listing would.
void BM_MainThreadListing(benchmark::State &state)
{
    sharedHome();
    double longest = 0;
    for (auto _ : state) {
        FrameProbe probe;
        spin(20);
        benchmark::DoNotOptimize(QDir(QDir::homePath() + QStringLiteral("/Downloads")).entryList().size());
        spin(20);
        longest = std::max(longest, probe.longestMs());
    }
    state.counters["longest_stall_ms"] = longest;
}
BENCHMARK(BM_MainThreadListing)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

QUIMO_BENCHMARK_MAIN();
