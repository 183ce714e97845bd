import QtQuick
import Quimo.Design

// A file the answer moved to the Trash: its name struck through, "Trashed".
Item {
    id: row
    objectName: "deletedNode"
    required property var node
    required property var message
    implicitHeight: 22

    SymbolIcon {
        x: 3
        anchors.verticalCenter: parent.verticalCenter
        name: "trash"
        size: 11
        color: Qt.rgba(1, 1, 1, 0.55)
    }
    FileName {
        objectName: "fileName"
        x: 26
        anchors.verticalCenter: parent.verticalCenter
        width: Math.min(implicitWidth, label.x - x - 8)
        name: row.node.file
        level: 0.45
        struck: true
    }
    Text {
        id: label
        objectName: "trashedLabel"
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        text: qsTr("Trashed")
        font.family: Design.fontFamily
        font.pixelSize: 9
        font.weight: Font.DemiBold
        font.letterSpacing: 0.3
        color: Qt.rgba(1, 1, 1, 0.3)
    }
}
