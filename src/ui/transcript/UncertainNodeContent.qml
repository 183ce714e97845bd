import QtQuick
import Quimo.Answer
import Quimo.Design

// A file the assistant was unsure about: a small orange card with its name,
// "NEEDS YOU", the assistant's question and the file's buttons.
Item {
    id: row
    objectName: "uncertainNode"
    required property var node
    required property var message
    implicitHeight: column.implicitHeight + 16

    Rectangle {
        anchors.fill: parent
        radius: 7
        color: Qt.rgba(0.976, 0.451, 0.086, 0.05)
        border.width: 0.5
        border.color: Qt.rgba(0.976, 0.451, 0.086, 0.18)
    }
    Column {
        id: column
        x: 10
        y: 8
        width: row.width - 20
        spacing: 4
        Item {
            width: column.width
            height: 20
            FileTypeIcon {
                anchors.verticalCenter: parent.verticalCenter
                entry: ({ icon: row.node.icon })
                size: 18
            }
            FileName {
                objectName: "fileName"
                x: 26
                anchors.verticalCenter: parent.verticalCenter
                width: Math.min(implicitWidth, needs.x - x - 8)
                name: row.node.file
            }
            Text {
                id: needs
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                text: qsTr("NEEDS YOU")
                font.family: Design.fontFamily
                font.pixelSize: 9
                font.weight: Font.DemiBold
                font.letterSpacing: 0.4
                color: Qt.rgba(0.976, 0.451, 0.086, 0.8)
            }
        }
        Text {
            objectName: "hint"
            x: 26
            width: column.width - 26
            text: NameDisplay.text(row.node.hint)
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
            font.family: Design.fontFamily
            font.pixelSize: 11
            color: Qt.rgba(1, 1, 1, 0.55)
        }
        Item {
            width: column.width
            height: buttons.implicitHeight + 2
            NodeButtons {
                id: buttons
                y: 2
                anchors.right: parent.right
                message: row.message
                kind: "uncertain"
                index: row.node.index
            }
        }
    }
}
