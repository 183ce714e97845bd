// From `updateBanner` of an arrival state to the panel's first frame on
// screen, side by side with a bare frameless window holding one rectangle;
// and the frame times of the slide-in. Each iteration makes a fresh window,
// so the first frame includes its graphics context and shaders.

#include "FirstWindow.h"
#include "FrameTimes.h"
#include "SlideInFrames.h"
#include "support/TempHome.h"

#include "ui/answer/AnswerFiles.h"
#include "ui/banner/NotificationWindow.h"
#include "ui/design/SymbolImageProvider.h"

#include <QElapsedTimer>
#include <QGuiApplication>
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

using namespace quimo;
using quimo::bench::awaitingChoice;

namespace {

// The yardstick runs first. On a software renderer every new window
// compiles the shaders of what it draws, and a process that has made and
// dropped many banner windows compiles them more slowly (seen with Mesa's
// llvmpipe): the banner cases that matter most come right after it.
void BM_BareWindowFirstFrame(benchmark::State &state)
{
    QQmlEngine engine;
    for (auto _ : state) {
        bool framed = false;
        QElapsedTimer clock;
        clock.start();
        QQuickWindow window;
        window.setFlags(Qt::Tool | Qt::FramelessWindowHint);
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nRectangle { width: 400; height: 180; color: '#1c1c1e' }\n", QUrl());
        std::unique_ptr<QQuickItem> item(qobject_cast<QQuickItem *>(component.create()));
        item->setParentItem(window.contentItem());
        window.resize(400, 180);
        QObject::connect(&window, &QQuickWindow::frameSwapped, &window, [&] { framed = true; });
        window.show();
        if (!spinUntil([&] { return framed; })) {
            state.SkipWithError("the window drew no frame");
            return;
        }
        state.SetIterationTime(clock.nsecsElapsed() / 1e9);
        item.reset();
    }
}
BENCHMARK(BM_BareWindowFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// The first banner of a process. `prepared`: as the application does, the
// panel was made ahead (after the main window's first frame), so the update
// fills it and shows its window for the first time; otherwise the update
// builds the panel and its chrome too. The QML engine is shared, as in the
// application's tests, so the views' types are compiled once.
void bannerFirstFrame(benchmark::State &state, bool prepared)
{
    test::TempHome home;
    QQmlEngine engine;
    installDesignSystem(engine);
    installAnswerViews(engine);
    for (auto _ : state) {
        NotificationWindow window(&engine);
        if (prepared) {
            window.prepare();
            QCoreApplication::processEvents();
        }
        bool framed = false;
        QElapsedTimer clock;
        clock.start();
        window.updateBanner(awaitingChoice());
        QObject::connect(window.panel(), &QQuickWindow::frameSwapped, window.panel(), [&] { framed = true; });
        if (!spinUntil([&] { return framed; })) {
            state.SkipWithError("the panel drew no frame");
            return;
        }
        state.SetIterationTime(clock.nsecsElapsed() / 1e9);
    }
}

void BM_BannerFirstFrame(benchmark::State &state) { bannerFirstFrame(state, true); }
BENCHMARK(BM_BannerFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// The slide-in's frames: the mean and the longest interval between frames,
// paced as every animation benchmark is (see FrameTimes.h).
void BM_SlideInFrameTime(benchmark::State &state) { bench::slideInFrameTime(state); }
BENCHMARK(BM_SlideInFrameTime)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_BannerFirstFrameUnprepared(benchmark::State &state) { bannerFirstFrame(state, false); }
BENCHMARK(BM_BannerFirstFrameUnprepared)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// Every later banner: the panel exists and was slid out; an update shows it again.
void BM_BannerShowAgainFirstFrame(benchmark::State &state)
{
    test::TempHome home;
    QQmlEngine engine;
    installDesignSystem(engine);
    installAnswerViews(engine);
    NotificationWindow window(&engine);
    window.updateBanner(awaitingChoice());
    for (auto _ : state) {
        bool gone = false;
        window.dismiss([&] { gone = true; });
        spinUntil([&] { return gone; });
        bool framed = false;
        auto connection =
            QObject::connect(window.panel(), &QQuickWindow::frameSwapped, window.panel(), [&] { framed = true; });
        QElapsedTimer clock;
        clock.start();
        window.updateBanner(awaitingChoice());
        if (!spinUntil([&] { return framed; })) {
            state.SkipWithError("the panel drew no frame");
            return;
        }
        state.SetIterationTime(clock.nsecsElapsed() / 1e9);
        QObject::disconnect(connection);
    }
}
BENCHMARK(BM_BannerShowAgainFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);


} // namespace

QUIMO_ANIMATION_BENCHMARK_MAIN()
