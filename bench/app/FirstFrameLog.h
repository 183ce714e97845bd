#pragma once

// The line the application logs when its first frame is swapped, logged by a
// yardstick program the same way, so that a benchmark waits for both alike;
// and the yardsticks' row counts.

#include <QObject>
#include <QQuickWindow>

#include <cstdio>

// How many rows a yardstick shows: the environment's `name`, else `otherwise`
// (the benchmark sets them to the seeded home's numbers).
inline int rowsFromEnvironment(const char *name, int otherwise)
{
    return qEnvironmentVariableIsSet(name) ? qEnvironmentVariableIntValue(name) : otherwise;
}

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
