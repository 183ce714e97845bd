#pragma once

// As in the application, whose main window has drawn before any banner or
// conversation shows: the graphics libraries and the QML engine are loaded,
// by one small window drawn to its first frame, before the first measured one.

#include "core/Log.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QElapsedTimer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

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
    window.show();
    QElapsedTimer clock;
    clock.start();
    while (!framed && clock.elapsed() < 15000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// The main() of a window benchmark: a quiet log, and the first window drawn
// before anything is measured.
#define QUIMO_WINDOW_BENCHMARK_MAIN()                                                                                 \
    int main(int argc, char **argv)                                                                                   \
    {                                                                                                                 \
        QGuiApplication app(argc, argv);                                                                              \
        quimo::Log::setQuiet(true);                                                                                   \
        drawFirstWindow();                                                                                            \
        benchmark::Initialize(&argc, argv);                                                                           \
        benchmark::RunSpecifiedBenchmarks();                                                                          \
        benchmark::Shutdown();                                                                                        \
        return 0;                                                                                                     \
    }
