import QtQuick
import QtQuick.Controls
import Quimo.Answer
import Quimo.Design

// A file the answer moved: its name, the undo button (always there until the
// move is undone), the other buttons while the pointer is over the row, and
// where it went. Undone, the name is struck through and marked UNDONE.
Item {
    id: row
    objectName: "movedNode"
    required property var node
    required property var message
    readonly property bool undone: node.undone
    readonly property bool hovered: hover.hovered
    implicitHeight: column.implicitHeight
    HoverHandler { id: hover }

    Column {
        id: column
        width: row.width
        spacing: 3
        Item {
            width: column.width
            height: Math.max(22, name.implicitHeight)
            FileTypeIcon {
                id: chip
                anchors.verticalCenter: parent.verticalCenter
                entry: ({ icon: row.node.icon })
                size: 18
            }
            FileName {
                id: name
                objectName: "fileName"
                x: 26
                anchors.verticalCenter: parent.verticalCenter
                width: Math.min(implicitWidth, trailing.x - x - 8)
                name: row.node.file
                level: row.undone ? 0.3 : 0.85
                struck: row.undone
            }
            Row {
                id: trailing
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                spacing: 8
                Text {
                    objectName: "undoneLabel"
                    visible: row.undone
                    anchors.verticalCenter: parent.verticalCenter
                    text: qsTr("UNDONE")
                    font.pixelSize: 9
                    font.weight: Font.DemiBold
                    font.family: Design.fontFamily
                    color: Qt.rgba(1, 1, 1, 0.25)
                }
                NodeButtons {
                    visible: !row.undone
                    anchors.verticalCenter: parent.verticalCenter
                    opacity: row.hovered ? 1 : 0
                    Accessible.ignored: !row.hovered
                    message: row.message
                    kind: "moved"
                    index: row.node.index
                }
                UndoButton {
                    objectName: "undoButton"
                    visible: !row.undone
                    anchors.verticalCenter: parent.verticalCenter
                    label: row.node.undoFailed ? qsTr("Retry Undo") : qsTr("Undo")
                    tint: Qt.rgba(1, 1, 1, 0.85)
                    enabled: row.node.undoEnabled
                    Accessible.name: qsTr("Undo move of %1").arg(NameDisplay.text(row.node.file))
                    onClicked: row.message.undoMove(row.node.index)
                }
            }
        }
        NameText {
            objectName: "destination"
            visible: !row.undone
            x: 26
            width: column.width - 26
            name: row.node.destination
            textFormat: Text.PlainText
            maximumLineCount: 1
            elide: Text.ElideMiddle
            font.family: Design.fontFamily
            font.pixelSize: 10
            color: Qt.rgba(Design.success.r, Design.success.g, Design.success.b, 0.55)
        }
    }
}
