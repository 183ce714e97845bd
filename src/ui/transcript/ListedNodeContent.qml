import QtQuick
import Quimo.Answer

// A file the answer found: its name and its buttons.
Item {
    id: row
    objectName: "listedNode"
    required property var node
    required property var message
    implicitHeight: 22

    FileTypeIcon {
        anchors.verticalCenter: parent.verticalCenter
        entry: ({ icon: row.node.icon })
        size: 18
    }
    FileName {
        objectName: "fileName"
        x: 26
        anchors.verticalCenter: parent.verticalCenter
        width: Math.min(implicitWidth, buttons.x - x - 8)
        name: row.node.file
        level: 0.8
    }
    NodeButtons {
        id: buttons
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        message: row.message
        kind: "listed"
        index: row.node.index
    }
}
