// How fast arrivals are seen: (1) from the last write of a file to its
// settled event, beyond the settle rule's own 750 ms; (2) 1,000 files created
// at once, until every one is announced and on the banner, queued or known
// beyond the queue, beside a bare inotify reader of the same folder as the
// floor, with the process's resident memory before and after.

#include "EngineFixture.h"

#include "core/Log.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>

#include "QuimoBenchMain.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <thread>

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

using namespace quimo;
using namespace quimo::test;

namespace {

// Resident memory of this process in KiB, or 0 when the status file can't be opened or has no such
// line. A line "VmRSS:   51200 kB" loses its six-character label, is trimmed to "51200 kB" and
// gives 51200.
qint64 residentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    return 0;
}

// Gives no sign of a time-out, so callers must look at their own counts afterwards to tell whether
// the condition was reached.
void spinUntil(const std::function<bool()> &done, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < timeoutMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        QThread::usleep(100);
    }
}

void BM_SettleLatencyBeyondRule(benchmark::State &state)
{
    constexpr int kFiles = 200;
    constexpr qint64 kRuleMs = 750;
    for (auto _ : state) {
        TempHome home;
        const QString inbox = home.home() + QStringLiteral("/Downloads");
        QDir().mkpath(inbox);
        QElapsedTimer clock;
        clock.start();
        QHash<QString, qint64> written, settled;
        InboxWatcher watcher(inbox, [&](const InboxEvent &e) {
            if (e.kind == InboxEvent::Kind::stable)
                settled.insert(e.files.first().filename, clock.nsecsElapsed());
        });
        watcher.start();
        watcher.sync();
        for (int i = 0; i < kFiles; ++i) {
            const QString name = QStringLiteral("file%1.bin").arg(i);
            writeFile(inbox + u'/' + name, QByteArray(4096, 'x'));
            // Stamped once the write has returned, so the time spent writing is not counted as
            // latency.
            written.insert(name, clock.nsecsElapsed());
            // The condition never holds, so this runs the event loop for the full 5 ms. Over 200
            // files that is about a second, longer than the rule, so early files can settle while
            // later ones are still being written.
            spinUntil([] { return false; }, 5); // spread the files over separate events
        }
        spinUntil([&] { return settled.size() == kFiles; }, 20000);
        double sum = 0, worst = 0;
        for (auto it = settled.cbegin(); it != settled.cend(); ++it) {
            // A file written at 10 ms and settled at 775 ms took 765 ms, which is 15 ms beyond the
            // rule.
            const double beyond = (it.value() - written.value(it.key())) / 1e6 - kRuleMs;
            sum += beyond;
            worst = std::max(worst, beyond);
        }
        state.counters["files_settled"] = double(settled.size());
        // With nothing settled the divisor is 1, so the mean reads 0 instead of dividing by zero.
        state.counters["mean_ms_beyond_rule"] = sum / std::max<qsizetype>(1, settled.size());
        state.counters["max_ms_beyond_rule"] = worst;
    }
}
BENCHMARK(BM_SettleLatencyBeyondRule)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_ThousandFilesAtOnce(benchmark::State &state)
{
    constexpr int kFiles = 1000;
    for (auto _ : state) {
        EngineRig rig(true);
        UserDefaults::standard().setValue(QStringLiteral("quimo.arrival.mode"), QStringLiteral("wait"));
        // Read with the rig already built, so the growth up to the second reading leaves out the
        // rig's own construction.
        const qint64 before = residentKiB();

        // The floor: a bare inotify reader of the same folder.
        std::atomic<int> rawSeen{0};
        std::atomic<qint64> rawDoneNs{0};
        QElapsedTimer clock;
        // The watch is in place before any file is created, so the kernel queues events even if
        // the thread is slow to start.
        const int fd = ::inotify_init1(IN_CLOEXEC);
        ::inotify_add_watch(fd, QFile::encodeName(rig.inbox).constData(), IN_CREATE | IN_MOVED_TO);
        std::thread raw([&] {
            alignas(inotify_event) char buf[65536];
            pollfd p{fd, POLLIN, 0};
            // Twenty seconds without an event ends the loop, so the join below can't hang on a
            // missing file.
            while (rawSeen < kFiles && ::poll(&p, 1, 20000) > 0) {
                const ssize_t n = ::read(fd, buf, sizeof buf);
                for (ssize_t off = 0; off < n;) {
                    auto *ev = reinterpret_cast<inotify_event *>(buf + off);
                    // Records vary in length: each is a fixed header followed by `len` bytes of
                    // padded name.
                    off += ssize_t(sizeof(inotify_event) + ev->len);
                    if (++rawSeen == kFiles)
                        rawDoneNs = clock.nsecsElapsed();
                }
            }
        });

        int handled = 0;
        qint64 engineDoneNs = 0;
        // Declared after the rig and the counters its callback refers to, so it is destroyed
        // before them.
        InboxWatcher watcher(
            rig.inbox,
            [&](const InboxEvent &e) {
                // Routed before the count, so the final time includes the engine's handling of the
                // last event.
                rig.engine.routeInboxEvent(e);
                if (e.kind == InboxEvent::Kind::appeared || e.kind == InboxEvent::Kind::appearedBurst) {
                    // Counts files, not events, since a burst carries several in one event.
                    handled += int(e.files.size());
                    if (handled == kFiles)
                        engineDoneNs = clock.nsecsElapsed();
                }
            },
            InboxWatcher::Options{nullptr, &rig.engine, InboxWatcher::kCoalesce});
        watcher.start();
        watcher.sync();

        Log::setQuiet(true);
        clock.start();
        for (int i = 0; i < kFiles; ++i)
            writeFile(rig.inbox + QStringLiteral("/f%1.dat").arg(i), "x");
        spinUntil([&] { return handled == kFiles && rawSeen == kFiles; }, 20000);
        // The count reaches 1,000 just before the thread stores its time; joining first ensures
        // that time is written and the descriptor is no longer in use when closed.
        raw.join();
        ::close(fd);
        Log::setQuiet(false);

        // Stays 0 if the wait ran out before every file was announced.
        state.counters["engine_ms"] = engineDoneNs / 1e6;
        state.counters["raw_inotify_ms"] = rawDoneNs / 1e6;
        state.counters["on_banner"] = double(rig.engine.group().members().size());
        state.counters["queued"] = double(rig.engine.queue().arrivalQueue().size());
        state.counters["beyond_queue"] = double(rig.engine.queue().beyondQueue().size());
        // Every file is on the banner, in the queue or known beyond it.
        state.counters["accounted"] = double(rig.engine.group().members().size() + rig.engine.queue().arrivalQueue().size() +
                                             rig.engine.queue().beyondQueue().size());
        state.counters["engine_over_raw"] = double(engineDoneNs) / double(std::max<qint64>(1, rawDoneNs));
        state.counters["rss_before_kib"] = double(before);
        state.counters["rss_after_kib"] = double(residentKiB());
    }
}
BENCHMARK(BM_ThousandFilesAtOnce)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

QUIMO_BENCHMARK_MAIN()
