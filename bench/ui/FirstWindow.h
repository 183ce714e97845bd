#pragma once

// As in the application, whose main window has drawn before any banner or
// conversation shows: the graphics libraries and the QML engine are loaded,
// by one small window drawn to its first frame, before the first measured one.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>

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
