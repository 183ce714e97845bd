#pragma once

// As in the application, whose main window has drawn before any banner or
// conversation shows: the graphics libraries and the QML engine are loaded,
// by one small window drawn to its first frame, before the first measured one.

#include "core/Log.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <memory>

inline void drawFirstWindow()
{
    QQmlEngine engine;
    QQuickWindow window;
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nText { text: 'Quimo' }\n", QUrl());
    std::unique_ptr<QQuickItem> item(qobject_cast<QQuickItem *>(component.create()));
    if (item)
        item->setParentItem(window.contentItem());
    bool framed = false;
    QObject::connect(&window, &QQuickWindow::frameSwapped, &window, [&] { framed = true; });
    // A window without a size is never drawn: the warm-up would wait out its
    // whole time and leave the first timed window to pay what it is for.
    window.resize(240, 80);
    window.show();
    QElapsedTimer clock;
    clock.start();
    while (!framed && clock.elapsed() < 15000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// Spins the event loop until `done` or fifteen seconds have passed.
template <typename F>
bool spinUntil(F done)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < 15000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        // Outside an event loop deleteLater() waits for ever: released views
        // would pile up and outlive their windows, as QTest::qWait knows.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return done();
}

// The main() of a benchmark of windows: a GUI application, a quiet log, and
// one window drawn before the first measured one.
inline int runWindowBenchmarks(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    quimo::Log::setQuiet(true);
    drawFirstWindow();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

#define QUIMO_WINDOW_BENCHMARK_MAIN()                                                                                 \
    int main(int argc, char **argv) { return runWindowBenchmarks(argc, argv); }

// Asks the window for a frame and waits (at most 5 s) until one is on screen.
inline bool waitForFrame(QQuickWindow *window)
{
    QEventLoop loop;
    bool swapped = false;
    auto c = QObject::connect(window, &QQuickWindow::frameSwapped, &loop, [&] {
        swapped = true;
        loop.quit();
    });
    QTimer::singleShot(5000, &loop, &QEventLoop::quit);
    window->requestUpdate();
    loop.exec();
    QObject::disconnect(c);
    return swapped;
}
