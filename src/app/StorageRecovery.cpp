/*
 * Loads the recovery window into a QML engine local to the function, then runs the event loop of
 * the QApplication that the caller must already have created.
 */
#include "StorageRecovery.h"

#include "Appearance.h"

#include "core/Log.h"

#include <QApplication>
#include <QQmlApplicationEngine>

namespace quimo {

int runStorageRecovery()
{
    applyDarkAppearance();
    applyWindowIcon();
    QQmlApplicationEngine engine;
    addQuimoImportPaths(engine);
    engine.setInitialProperties({{QStringLiteral("supportAddress"), QStringLiteral(QUIMO_SUPPORT_EMAIL)}});
    engine.load(QUrl(QStringLiteral("qrc:/qml/RecoveryWindow.qml")));
    // A failed load shows here as an empty root list; exec() would then run with no window.
    if (engine.rootObjects().isEmpty()) {
        Log::error(QStringLiteral("App"), QStringLiteral("the recovery window could not be loaded"));
        return 1;
    }
    Log::info(QStringLiteral("App"), QStringLiteral("recovery window shown"));
    return QApplication::exec();
}

} // namespace quimo
