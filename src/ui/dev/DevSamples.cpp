#include "DevSamples.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QWindow>

namespace quimo::devui {

QObject *DevWindows::window(const QString &kind) const
{
    return m_windows.value(kind).data();
}

QObject *DevWindows::show(const QString &kind, QObject *settings)
{
    QQmlEngine *engine = qmlEngine(this);
    if (!engine || (kind != QStringLiteral("mock") && kind != QStringLiteral("onboarding")
                    && kind != QStringLiteral("continuation")))
        return nullptr;
    auto *open = qobject_cast<QWindow *>(m_windows.value(kind).data());
    if (open && kind == QStringLiteral("mock")) {
        open->show();
        open->requestActivate();
        return open;
    }
    // Each press starts the flow from its first step, in a new window.
    if (open) {
        open->close();
        delete open;
    }
    // Made in the engine's root context: the tab that asked may be gone long
    // before the window closes.
    QQmlComponent component(engine, QUrl(QStringLiteral("qrc:/Quimo/Dev/DevPreviewWindow.qml")));
    QObject *made = component.createWithInitialProperties(
        {{QStringLiteral("kind"), kind}, {QStringLiteral("settings"), QVariant::fromValue(settings)}},
        engine->rootContext());
    auto *window = qobject_cast<QWindow *>(made);
    if (!window) {
        qWarning("%s", qPrintable(component.errorString()));
        delete made;
        return nullptr;
    }
    // Owned here; a top-level window all the same.
    static_cast<QObject *>(window)->setParent(this);
    QQmlEngine::setObjectOwnership(window, QQmlEngine::CppOwnership);
    m_windows.insert(kind, window);
    // A closed window is let go, so the next press makes a new one.
    connect(window, &QWindow::visibleChanged, window, [window](bool visible) {
        if (!visible)
            window->deleteLater();
    });
    window->show();
    window->requestActivate();
    return window;
}

} // namespace quimo::devui
