// The watch-and-sort demonstration's animation on screen: the frame times
// while the demonstration banner moves, from the click to its result, beside
// the yardstick run first in the same program: the bare slide-in of the real
// banner (bench_banner's BM_SlideInFrameTime). Both are timed the same way
// (FrameTimes.h): frameSwapped intervals of the threaded render loop, the
// animations stepped by a 60 Hz timer. The goal: a mean within 10 % of the
// slide-in's and no frame longer than two vsync periods. The banner column
// alone is measured in a window of the banner panel's size, and the whole
// step's scene in the onboarding's size. A waiting banner rests while it
// waits for the pick: its frames are counted from the moment it is answered.
// Run under a display (xvfb-run -a).

#include "FirstWindow.h"
#include "FrameTimes.h"
#include "SlideInFrames.h"
#include "support/TempHome.h"

#include "ui/answer/AnswerFiles.h"
#include "ui/design/SymbolImageProvider.h"
#include "ui/onboarding/WatchSortDemo.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

Q_IMPORT_QML_PLUGIN(Quimo_DesignPlugin)
Q_IMPORT_QML_PLUGIN(Quimo_AnswerPlugin)
Q_IMPORT_QML_PLUGIN(Quimo_BannerPlugin)
Q_IMPORT_QML_PLUGIN(Quimo_ContentPlugin)
Q_IMPORT_QML_PLUGIN(Quimo_DragCopyPlugin)
Q_IMPORT_QML_PLUGIN(Quimo_OnboardingPlugin)

using namespace quimo;
using namespace quimo::onboarding;

namespace {

// The banner column alone.
constexpr char kColumn[] = R"(
import QtQuick
import Quimo.Onboarding
Rectangle {
    width: 420; height: 200; color: "#161618"
    property alias demo: demo
    WatchSortDemo { id: demo }
    DemoBannerCard { x: 20; y: 20; demo: demo }
}
)";

// The step's scene at the onboarding canvas's size: the mock window, the
// banner column and the mode cards' row below them.
constexpr char kStep[] = R"(
import QtQuick
import Quimo.Onboarding
Rectangle {
    width: 1100; height: 700; color: "#161618"
    property alias demo: demo
    WatchSortDemo { id: demo }
    DemoFileWindow { x: 80; y: 170; files: demo.files; onDownload: (row) => demo.runDemo(row) }
    DemoBannerCard { x: 500; y: 170; demo: demo }
    Row {
        x: 80; y: 440; spacing: 12
        Repeater {
            model: ["speak", "wait", "type"]
            ModeCard { required property string modelData; width: 300; value: modelData; title: modelData; description: "mode"; selected: demo.selectedMode === modelData }
        }
    }
}
)";

// The yardstick, first.
void BM_SlideInFrameTime(benchmark::State &state) { bench::slideInFrameTime(state); }
BENCHMARK(BM_SlideInFrameTime)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void demoFrames(benchmark::State &state, const char *scene, const char *mode)
{
    test::TempHome home;
    QQmlEngine engine;
    installDesignSystem(engine);
    installAnswerViews(engine);
    FrameReport report;
    for (auto _ : state) {
        QQuickWindow window;
        QQmlComponent component(&engine);
        component.setData(scene, QUrl());
        std::unique_ptr<QQuickItem> root(qobject_cast<QQuickItem *>(component.create()));
        if (!root) {
            state.SkipWithError(qPrintable(component.errorString()));
            return;
        }
        root->setParentItem(window.contentItem());
        window.resize(int(root->width()), int(root->height()));
        window.show();
        if (!waitForFrame(&window)) {
            state.SkipWithError("the window drew no frame");
            return;
        }
        auto *demo = root->property("demo").value<WatchSortDemo *>();
        demo->setSelectedMode(QString::fromLatin1(mode));
        // A waiting banner answered by speaking, so the waveform moves.
        demo->setCoinFlip([] { return false; });
        const auto waiting = [demo] {
            return demo->phase() == QLatin1String("greeting") || demo->phase() == QLatin1String("waitClick");
        };
        FrameIntervals frames(&window);
        demo->runDemo(0);
        if (waiting()) {
            // A waiting banner is counted once it is answered.
            auto answered = QObject::connect(demo, &WatchSortDemo::bannerChanged, demo, [&] {
                if (!waiting())
                    frames.start();
            });
            waitUntil([&] { return !waiting(); });
            QObject::disconnect(answered);
        } else {
            frames.start();
        }
        if (!waitUntil([&] { return demo->phase() == QLatin1String("done"); })) {
            state.SkipWithError("the demonstration did not end");
            return;
        }
        bench::recordLastFrame(frames);
        if (frames.intervals().empty()) {
            state.SkipWithError("no frames during the demonstration");
            return;
        }
        report.add(state, frames);
    }
    report.finish(state);
}

void BM_DemoSpokenFrameTime(benchmark::State &state) { demoFrames(state, kColumn, "speak"); }
BENCHMARK(BM_DemoSpokenFrameTime)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_DemoWaitingFrameTime(benchmark::State &state) { demoFrames(state, kColumn, "wait"); }
BENCHMARK(BM_DemoWaitingFrameTime)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_StepSpokenFrameTime(benchmark::State &state) { demoFrames(state, kStep, "speak"); }
BENCHMARK(BM_StepSpokenFrameTime)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

QUIMO_ANIMATION_BENCHMARK_MAIN()
