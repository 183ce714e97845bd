import QtQuick
import Quimo.Design

// One failure line on a faint red fill; the text is shown as stored, never as markup.
Rectangle {
    id: root
    property string message
    implicitHeight: Math.max(line.implicitHeight, 13) + 18
    radius: 10
    color: Qt.rgba(0.937, 0.267, 0.267, 0.08)
    Row {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: 12
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        spacing: 10
        SymbolIcon { name: "exclamationmark.circle.fill"; size: 13; color: "#ef4444"; anchors.verticalCenter: parent.verticalCenter }
        Text {
            id: line
            objectName: "errorText"
            width: parent.width - 23
            text: root.message
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font: Design.small
            color: Qt.rgba(1, 1, 1, 0.55)
            anchors.verticalCenter: parent.verticalCenter
        }
    }
}
