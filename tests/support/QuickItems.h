#pragma once

#include <QDir>
#include <QQuickItem>
#include <QTest>
#include <QQuickWindow>
#include <QStringList>

namespace quimo::test {

// What an offscreen view test needs: every warning (and worse) that Qt or QML
// writes, kept so that a test can fail on it, and the items of a window by
// object name.
inline QStringList g_warnings;
inline QtMessageHandler g_previous = nullptr;

inline void recordWarnings(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type != QtDebugMsg && type != QtInfoMsg)
        g_warnings.append(message);
    g_previous(type, context, message);
}

// Every item of that name under `item`, in drawing order (items made by
// repeaters are not QObject children, so the item tree is walked).
inline void collect(QQuickItem *item, const QString &name, QList<QQuickItem *> &out)
{
    if (item->objectName() == name)
        out.append(item);
    for (QQuickItem *child : item->childItems())
        collect(child, name, out);
}

inline QList<QQuickItem *> itemsNamed(QQuickWindow *window, const QString &name, bool visibleOnly = true)
{
    QList<QQuickItem *> found;
    collect(window->contentItem(), name, found);
    if (visibleOnly)
        found.removeIf([](QQuickItem *i) { return !i->isVisible(); });
    return found;
}

// Saves the window as a PNG named after `name` into the folder that
// QUIMO_SCREENSHOTS names (nothing when it is unset), after the animations of
// the moment have settled.
inline void saveScreenshot(QQuickWindow *window, const char *name)
{
    const QString dir = qEnvironmentVariable("QUIMO_SCREENSHOTS");
    if (dir.isEmpty())
        return;
    QTest::qWait(400);
    QDir().mkpath(dir);
    window->grabWindow().save(dir + '/' + QString::fromUtf8(name).replace(' ', '-') + ".png");
}

} // namespace quimo::test
