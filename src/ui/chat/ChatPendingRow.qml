import QtQuick
import Quimo.Chat
import Quimo.Design

// While a turn runs and the answer has not begun: what the assistant is
// doing now.
Item {
    id: root
    required property ChatScreenModel screen
    implicitHeight: pendingColumn.implicitHeight
    height: implicitHeight

    Column {
        id: pendingColumn
        width: Math.min(root.width - 40, 720)
        anchors.horizontalCenter: parent.horizontalCenter
        spacing: 4
        Row {
            spacing: 6
            Rectangle {
                width: 18; height: 18; radius: 9
                color: Qt.rgba(0.545, 0.361, 0.965, 0.85)
                SymbolIcon { anchors.centerIn: parent; name: "QuimoSF"; size: 11; color: "white" }
            }
            Text {
                textFormat: Text.PlainText
                anchors.verticalCenter: parent.verticalCenter
                text: root.screen.liveToolName !== "" ? "Quimo · " + root.screen.liveToolName : "Quimo"
                color: Qt.rgba(1, 1, 1, 0.55)
                font: Design.caption
            }
        }
        Text {
            x: 24
            width: parent.width - 24
            text: root.screen.liveThinking.length > 0 ? root.screen.liveThinking[root.screen.liveThinking.length - 1]
                                                      : "Thinking…"
            textFormat: Text.PlainText
            elide: Text.ElideRight
            color: Qt.rgba(1, 1, 1, 0.55)
            font: Design.body
            SequentialAnimation on opacity {
                running: !Design.reduceMotion && root.visible && Design.onScreen(root.Window.visibility)
                loops: Animation.Infinite
                NumberAnimation { to: 0.45; duration: 700 }
                NumberAnimation { to: 1.0; duration: 700 }
            }
        }
    }
}
