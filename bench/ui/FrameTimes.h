#pragma once

// Frame times of an animation on screen, taken the same way wherever one
// animation is set beside another: the intervals between a window's
// frameSwapped signals, from the first frame drawn after the animation has
// started moving to the frame that shows where it ends.

#include "FirstWindow.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMetaObject>
#include <QQuickWindow>
#include <QTimer>
#include <QtGlobal>

#include <benchmark/benchmark.h>

#include <ctime>

#include <algorithm>
#include <numeric>
#include <vector>

// Sets the scene graph up so that animations move one step per 60 Hz tick,
// as on a desktop, whatever display the program runs on. Called before the
// application object exists; a variable set by whoever runs it is kept.
//
// Xvfb has no vsync: a swap returns at once. Qt's threaded render loop
// assumes a swap waits for the next vsync, so it steps every animation by a
// whole vsync period per frame and draws the next frame straight away, as
// fast as the renderer goes (about 5 ms a frame here). Only after some twenty
// frames of a window does it find its swaps too quick and move the
// animations onto a 16 ms timer. A short animation in a new window, such as
// a banner's slide-in, spends most of its course in that first stretch and
// draws about two frames per tick, while a long one in an older window is
// timed almost wholly after it. Saying that there is no vsync puts every
// window on the timer from its first frame.
inline void paceAnimationsByTimer()
{
    if (!qEnvironmentVariableIsSet("QSG_RENDER_LOOP"))
        qputenv("QSG_RENDER_LOOP", "threaded");
    if (!qEnvironmentVariableIsSet("QSG_NO_VSYNC"))
        qputenv("QSG_NO_VSYNC", "1");
}

// Runs the event loop until `done`, asking every 5 ms, or until `timeoutMs`
// have passed. The loop sleeps between events: a loop that spun would keep a
// core busy and take it from the renderer, and its time would count as the
// frames' cost.
template <typename F>
bool waitUntil(F done, int timeoutMs = 15000)
{
    if (done())
        return true;
    QEventLoop loop;
    QTimer poll;
    QElapsedTimer clock;
    clock.start();
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done() || clock.elapsed() >= timeoutMs)
            loop.quit();
    });
    poll.start(5);
    loop.exec();
    return done();
}

// The frames one window draws while it is recording.
class FrameIntervals
{
public:
    explicit FrameIntervals(QQuickWindow *window)
        : m_connection(QObject::connect(window, &QQuickWindow::frameSwapped, window, [this] { swapped(); }))
    {
        m_clock.start();
    }
    ~FrameIntervals() { QObject::disconnect(m_connection); }
    FrameIntervals(const FrameIntervals &) = delete;
    FrameIntervals &operator=(const FrameIntervals &) = delete;

    // Counts from the next frame on.
    void start()
    {
        m_recording = true;
        m_last = -1;
    }
    // Counts up to the next frame, the one that shows the last change.
    void stopAfterNextFrame() { m_stopping = true; }
    bool stopped() const { return !m_recording && m_stopping; }

    const std::vector<double> &intervals() const { return m_intervals; }
    double meanMs() const
    {
        return m_intervals.empty() ? 0 : std::accumulate(m_intervals.begin(), m_intervals.end(), 0.0) / m_intervals.size();
    }
    double longestMs() const
    {
        return m_intervals.empty() ? 0 : *std::max_element(m_intervals.begin(), m_intervals.end());
    }
    // The processor time of the whole program (the render thread's and the
    // renderer's included) per interval: what the frames cost, where the
    // intervals only show whether they kept up with the ticks.
    double cpuMsPerFrame() const { return m_intervals.empty() ? 0 : (m_cpuLast - m_cpuFirst) / 1e6 / m_intervals.size(); }

private:
    void swapped()
    {
        if (!m_recording)
            return;
        const qint64 now = m_clock.nsecsElapsed();
        if (m_last >= 0)
            m_intervals.push_back((now - m_last) / 1e6);
        else
            m_cpuFirst = processCpuNs();
        m_last = now;
        m_cpuLast = processCpuNs();
        if (m_stopping)
            m_recording = false;
    }

    static qint64 processCpuNs()
    {
        timespec t{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
        return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
    }

    QMetaObject::Connection m_connection;
    QElapsedTimer m_clock;
    bool m_recording = false;
    bool m_stopping = false;
    qint64 m_last = -1;
    qint64 m_cpuFirst = 0;
    qint64 m_cpuLast = 0;
    std::vector<double> m_intervals;
};

// Reports one animation's frames over the iterations of a case: the mean
// interval as the iteration's time, the longest interval of every iteration,
// the processor time per frame over all of them and the frames of the last.
class FrameReport
{
public:
    void add(benchmark::State &state, const FrameIntervals &frames)
    {
        state.SetIterationTime(frames.meanMs() / 1e3);
        m_longest = std::max(m_longest, frames.longestMs());
        m_cpuPerFrame += frames.cpuMsPerFrame();
        ++m_runs;
        m_frames = double(frames.intervals().size());
    }
    void finish(benchmark::State &state) const
    {
        state.counters["frames"] = m_frames;
        state.counters["longest_ms"] = m_longest;
        state.counters["cpu_ms_per_frame"] = m_runs ? m_cpuPerFrame / m_runs : 0;
    }

private:
    double m_longest = 0;
    double m_cpuPerFrame = 0;
    int m_runs = 0;
    double m_frames = 0;
};

// The main() of a benchmark of animations: that of windows, with the
// animations paced as above.
#define QUIMO_ANIMATION_BENCHMARK_MAIN()                                                                              \
    int main(int argc, char **argv)                                                                                   \
    {                                                                                                                 \
        paceAnimationsByTimer();                                                                                      \
        return runWindowBenchmarks(argc, argv);                                                                       \
    }
