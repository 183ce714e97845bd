#pragma once

// The arrival banner's slide-in, frame by frame: the yardstick of every
// animation on screen. The panel with a waiting file's banner is made and
// slid in afresh each iteration; its frames are counted from the slide's
// first step (the frames before it show the new panel where the slide
// starts) to the frame that shows it at rest.

#include "FirstWindow.h"
#include "FrameTimes.h"
#include "support/TempHome.h"

#include "arrival/NotificationState.h"
#include "ui/banner/NotificationWindow.h"

#include <benchmark/benchmark.h>

namespace quimo::bench {

inline BannerUpdate awaitingChoice()
{
    BannerUpdate u;
    u.state = BannerState::awaitingChoice{QStringLiteral("Invoice-March-2026.pdf"), QStringLiteral("pdf"), false};
    u.callbacks.onArrivalSpeak = [] {};
    u.callbacks.onArrivalType = [] {};
    u.callbacks.onArrivalAuto = [] {};
    u.callbacks.onStash = [] {};
    u.callbacks.onDismiss = [] {};
    return u;
}

// Spins until the frame that shows the last change, or a fifth of a second
// when nothing changed after all.
inline void recordLastFrame(FrameIntervals &frames)
{
    frames.stopAfterNextFrame();
    waitUntil([&] { return frames.stopped(); }, 200);
}

inline void slideInFrameTime(benchmark::State &state)
{
    test::TempHome home;
    FrameReport report;
    for (auto _ : state) {
        NotificationWindow window;
        window.updateBanner(awaitingChoice());
        FrameIntervals frames(window.panel());
        bool moving = false;
        QObject::connect(&window, &NotificationWindow::slideOffsetChanged, &window, [&] {
            if (!std::exchange(moving, true))
                frames.start();
        });
        if (!waitUntil([&] { return window.hasFinishedSlideIn(); })) {
            state.SkipWithError("the slide-in did not end");
            return;
        }
        recordLastFrame(frames);
        if (frames.intervals().empty()) {
            state.SkipWithError("no frames during the slide-in");
            return;
        }
        report.add(state, frames);
    }
    report.finish(state);
}

} // namespace quimo::bench
