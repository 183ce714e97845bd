import QtQuick
import Quimo.Design

// The small glass button of an undo: a back arrow and a label.
Item {
    id: button
    property string label
    property color tint: Qt.rgba(1, 1, 1, 0.85)
    signal clicked()
    implicitWidth: content.implicitWidth + 16
    implicitHeight: content.implicitHeight + 8
    Accessible.role: Accessible.Button
    Accessible.name: label
    Accessible.onPressAction: if (enabled) button.clicked()

    GlassSurface {
        anchors.fill: parent
        depth: Design.Control
    }
    Row {
        id: content
        anchors.centerIn: parent
        spacing: 4
        SymbolIcon {
            anchors.verticalCenter: parent.verticalCenter
            name: "arrow.uturn.backward"
            size: 9
            color: button.tint
        }
        Text {
            objectName: "undoLabel"
            anchors.verticalCenter: parent.verticalCenter
            text: button.label
            textFormat: Text.PlainText
            font.family: Design.fontFamily
            font.pixelSize: 11
            font.weight: Font.Medium
            color: button.tint
        }
    }
    MouseArea {
        anchors.fill: parent
        enabled: button.enabled
        cursorShape: Qt.PointingHandCursor
        onClicked: button.clicked()
    }
}
