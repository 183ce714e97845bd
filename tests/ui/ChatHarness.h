#pragma once

// What the chat screen's offscreen tests share: the screen in a window of
// its own, a mouse click in an item's middle, and a picture of the window
// when QUIMO_SCREENSHOTS names a folder.

#include "support/QuickItems.h"

#include <QDir>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

namespace quimo::test {

inline const char kChatHarness[] = R"(
    import QtQuick
    import QtQuick.Window
    import Quimo.Chat
    Window {
        id: w
        required property ChatScreenServices services
        property alias screen: chat.screen
        width: 1000; height: 700; visible: true; color: "#161618"
        ChatScreen { id: chat; anchors.fill: parent; services: w.services }
    })";

inline void clickItem(QQuickWindow *window, QQuickItem *item)
{
    QVERIFY(item);
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
}

inline void shootWindow(QQuickWindow *window, const char *name) { saveScreenshot(window, QString::fromUtf8(name)); }

} // namespace quimo::test
