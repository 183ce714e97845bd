#pragma once

// The line the application logs when its first frame is swapped, logged by a
// yardstick program the same way, so that a benchmark waits for both alike.

#include <QObject>
#include <QQuickWindow>

#include <cstdio>

inline void logFirstFrame(QQuickWindow *window)
{
    QObject::connect(
        window, &QQuickWindow::frameSwapped, window,
        [] {
            std::fprintf(stderr, "[Quimo] App: first frame shown\n");
            std::fflush(stderr);
        },
        Qt::ConnectionType(Qt::QueuedConnection | Qt::SingleShotConnection));
}
