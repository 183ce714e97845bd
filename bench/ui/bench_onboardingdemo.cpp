// The watch-and-sort demonstration's animation on screen: the frame times
// from the click on a made-up download until the banner shows its result,
// spoken and waiting modes. Compare the mean with bench_banner's
// BM_SlideInFrameTime (the bare slide-in of the real banner), and the longest
// frame with two vsync periods. Run under a display (xvfb-run -a).

#include "FirstWindow.h"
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

// The step's demonstration half: the mock window and the banner column.
constexpr char kScene[] = R"(
import QtQuick
import Quimo.Onboarding
Rectangle {
    width: 820; height: 320; color: "#161618"
    property alias demo: demo
    WatchSortDemo { id: demo }
    DemoFileWindow { x: 20; y: 20; files: demo.files; onDownload: (row) => demo.runDemo(row) }
    DemoBannerCard { x: 420; y: 20; demo: demo }
}
)";

void demoFrames(benchmark::State &state, const char *mode)
{
    test::TempHome home;
    QQmlEngine engine;
    installDesignSystem(engine);
    installAnswerViews(engine);
    std::vector<double> longest;
    double framesSeen = 0;
    for (auto _ : state) {
        QQuickWindow window;
        window.resize(820, 320);
        QQmlComponent component(&engine);
        component.setData(kScene, QUrl());
        std::unique_ptr<QQuickItem> scene(qobject_cast<QQuickItem *>(component.create()));
        if (!scene) {
            state.SkipWithError(qPrintable(component.errorString()));
            return;
        }
        scene->setParentItem(window.contentItem());
        window.show();
        if (!waitForFrame(&window)) {
            state.SkipWithError("the window drew no frame");
            return;
        }
        auto *demo = scene->property("demo").value<WatchSortDemo *>();
        demo->setSelectedMode(QString::fromLatin1(mode));
        std::vector<double> frames;
        QElapsedTimer clock;
        qint64 last = -1;
        auto c = QObject::connect(&window, &QQuickWindow::frameSwapped, &window, [&] {
            const qint64 now = clock.nsecsElapsed();
            if (last >= 0)
                frames.push_back((now - last) / 1e6);
            last = now;
        });
        clock.start();
        demo->runDemo(0);
        spinUntil([&] { return demo->phase() == QLatin1String("done"); });
        QObject::disconnect(c);
        if (frames.empty()) {
            state.SkipWithError("no frames during the demonstration");
            return;
        }
        double sum = 0;
        for (double f : frames)
            sum += f;
        state.SetIterationTime(sum / frames.size() / 1e3);
        longest.push_back(*std::max_element(frames.begin(), frames.end()));
        framesSeen = double(frames.size());
    }
    state.counters["frames"] = framesSeen;
    if (!longest.empty())
        state.counters["longest_ms"] = *std::max_element(longest.begin(), longest.end());
}

void BM_DemoSpokenFrameTime(benchmark::State &state) { demoFrames(state, "speak"); }
BENCHMARK(BM_DemoSpokenFrameTime)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_DemoWaitingFrameTime(benchmark::State &state) { demoFrames(state, "wait"); }
BENCHMARK(BM_DemoWaitingFrameTime)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

QUIMO_WINDOW_BENCHMARK_MAIN()
