// Switching tabs in the main window: from the router's switch to the first
// frame of a tab shown for the first time, side by side with a bare Loader
// switching between two trivial pages in a window of the same size. Each
// iteration makes a fresh engine and window, so the switched-to screen is
// made for the first time in it. Run under a display (xvfb-run -a) for the
// real figures.
#include "FirstWindow.h"
#include "support/TempHome.h"
#include "ui/design/SymbolImageProvider.h"
#include "ui/main/MainRouter.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>

#include <benchmark/benchmark.h>

#include <memory>

Q_IMPORT_QML_PLUGIN(Quimo_DesignPlugin)
Q_IMPORT_QML_PLUGIN(Quimo_ContentPlugin)
Q_IMPORT_QML_PLUGIN(Quimo_MainPlugin)

using namespace quimo;

namespace {

template <typename F>
bool spinUntil(F done)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < 15000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return done();
}

// Shows `root` in a fresh 1100 x 700 window, waits for its first frame, runs
// `switchTab` and measures until the next frame is on screen.
template <typename Switch>
bool timeSwitch(benchmark::State &state, QQuickItem *root, Switch switchTab)
{
    QQuickWindow window;
    window.resize(1100, 700);
    root->setParentItem(window.contentItem());
    root->setSize(QSizeF(1100, 700));
    int frames = 0;
    QObject::connect(&window, &QQuickWindow::frameSwapped, &window, [&] { ++frames; });
    window.show();
    if (!spinUntil([&] { return frames > 0; }))
        return false;
    // Let the first screen settle (its fade-in) before the switch.
    QElapsedTimer wait;
    wait.start();
    while (wait.elapsed() < 300)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    const int before = frames;
    QElapsedTimer clock;
    clock.start();
    switchTab();
    if (!spinUntil([&] { return frames > before; }))
        return false;
    state.SetIterationTime(clock.nsecsElapsed() / 1e9);
    return true;
}

void BM_BareLoaderSwitch(benchmark::State &state)
{
    for (auto _ : state) {
        QQmlEngine engine;
        QQmlComponent component(&engine);
        component.setData(R"(
import QtQuick
Rectangle {
    color: "#161618"
    property int page: 0
    Component { id: first; Rectangle { color: "#202024"; Text { anchors.centerIn: parent; text: "First"; color: "white" } } }
    Component { id: second; Rectangle { color: "#242428"; Text { anchors.centerIn: parent; text: "Second"; color: "white" } } }
    Loader { anchors.fill: parent; sourceComponent: page === 0 ? first : second }
}
)",
                          QUrl());
        std::unique_ptr<QQuickItem> root(qobject_cast<QQuickItem *>(component.create()));
        if (!root || !timeSwitch(state, root.get(), [&] { root->setProperty("page", 1); })) {
            state.SkipWithError("the bare window drew no frame");
            return;
        }
    }
}
BENCHMARK(BM_BareLoaderSwitch)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// The main screens on the Dashboard's tab, switched to History through the
// router (a sidebar click's path).
void BM_TabFirstShown(benchmark::State &state)
{
    test::TempHome home;
    for (auto _ : state) {
        QQmlEngine engine;
        installDesignSystem(engine);
        mainui::MainRouter router;
        router.select(QStringLiteral("home"));
        QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/Quimo/Main/MainContent.qml")));
        std::unique_ptr<QQuickItem> root(qobject_cast<QQuickItem *>(
            component.createWithInitialProperties({{QStringLiteral("router"), QVariant::fromValue(&router)}})));
        if (!root || !timeSwitch(state, root.get(), [&] { router.select(QStringLiteral("history")); })) {
            state.SkipWithError(qPrintable(component.errorString()));
            return;
        }
    }
}
BENCHMARK(BM_TabFirstShown)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    drawFirstWindow();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
