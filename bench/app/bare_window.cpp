// The yardstick: a QApplication showing one Qt Quick window, and nothing else.
#include "FirstFrameLog.h"

#include <QApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QTimer>

#include <cstdio>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QQmlApplicationEngine engine;
    engine.loadData(R"(
        import QtQuick
        import QtQuick.Controls
        ApplicationWindow { width: 1100; height: 700; visible: true; color: "#161618"
            Text { anchors.centerIn: parent; text: "Quimo"; color: "white"; font.pixelSize: 30 } }
    )");
    if (engine.rootObjects().isEmpty())
        return 1;
    std::fprintf(stderr, "[Quimo] App: started\n");
    std::fflush(stderr);
    // The application logs the same line when its first frame is swapped.
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().first());
    logFirstFrame(window);
    return app.exec();
}
