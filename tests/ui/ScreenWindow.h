#pragma once

#include "ui/design/SymbolImageProvider.h"

#include <QDir>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QTest>

#include <memory>

namespace quimo::test {

// A screen's harness (a Window taking `services`) made and shown; the window
// is null when the harness did not load or show.
inline std::unique_ptr<QObject> showScreen(QQmlEngine &engine, const char *harness, QObject *services, QQuickWindow **window)
{
    installDesignSystem(engine);
    QQmlComponent component(&engine);
    component.setData(harness, QUrl(QStringLiteral("qrc:/screenharness.qml")));
    *window = nullptr;
    if (!component.isReady()) {
        qWarning() << component.errors();
        return nullptr;
    }
    std::unique_ptr<QObject> root(component.createWithInitialProperties({{"services", QVariant::fromValue(services)}}));
    *window = qobject_cast<QQuickWindow *>(root.get());
    if (*window && !QTest::qWaitForWindowExposed(*window))
        *window = nullptr;
    return root;
}

// With QUIMO_SCREENSHOTS set, the drawn window is kept there as a picture.
inline void shootScreen(QQuickWindow *window, const QString &name)
{
    const QString dir = qEnvironmentVariable("QUIMO_SCREENSHOTS");
    if (dir.isEmpty())
        return;
    QTest::qWait(400);
    QDir().mkpath(dir);
    window->grabWindow().save(dir + '/' + QString(name).replace(' ', '-') + ".png");
}

} // namespace quimo::test
