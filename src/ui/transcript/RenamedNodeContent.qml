import QtQuick
import Quimo.Answer
import Quimo.Design

// A renamed file: the old name struck through, an arrow, the new name, and
// the folder that holds it when the answer said.
Item {
    id: row
    objectName: "renamedNode"
    required property var node
    required property var message
    implicitHeight: column.implicitHeight

    Column {
        id: column
        width: row.width
        spacing: 2
        Item {
            width: column.width
            height: Math.max(22, names.implicitHeight)
            FileTypeIcon {
                anchors.verticalCenter: parent.verticalCenter
                entry: ({ icon: row.node.icon })
                size: 18
            }
            Row {
                id: names
                x: 26
                anchors.verticalCenter: parent.verticalCenter
                spacing: 4
                readonly property real room: buttons.x - x - 8 - 16
                FileName {
                    objectName: "oldName"
                    anchors.verticalCenter: parent.verticalCenter
                    width: Math.min(implicitWidth, names.room / 2)
                    name: row.node.from
                    level: 0.3
                    struck: true
                }
                SymbolIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    name: "arrow.right"
                    size: 8
                    color: Qt.rgba(1, 1, 1, 0.25)
                }
                FileName {
                    objectName: "fileName"
                    anchors.verticalCenter: parent.verticalCenter
                    width: Math.min(implicitWidth, names.room / 2)
                    name: row.node.file
                }
            }
            NodeButtons {
                id: buttons
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                message: row.message
                kind: "renamed"
                index: row.node.index
                open: false
            }
        }
        NameText {
            objectName: "pathLine"
            visible: row.node.path.length > 0
            x: 26
            width: column.width - 26
            name: row.node.path
            textFormat: Text.PlainText
            maximumLineCount: 1
            elide: Text.ElideMiddle
            font.family: Design.fontFamily
            font.pixelSize: 10
            color: Qt.rgba(1, 1, 1, 0.35)
        }
    }
}
