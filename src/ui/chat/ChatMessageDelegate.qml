import QtQuick
import Quimo.Chat
import Quimo.Design

// One row of the transcript. Its body is a plain bubble: the user's text on
// the right, the assistant's on the left under its name. The row's object
// ("message") carries everything a richer bubble needs.
Item {
    id: root
    required property int index
    required property QtObject message
    required property bool fromUser
    required property string content
    required property bool showsAvatar
    required property bool isLatest

    readonly property real columnWidth: Math.min(width - 40, 720)
    implicitHeight: column.implicitHeight
    height: implicitHeight

    Column {
        id: column
        width: root.columnWidth
        anchors.horizontalCenter: parent.horizontalCenter
        spacing: 4

        Row {
            visible: !root.fromUser && root.showsAvatar
            spacing: 6
            Rectangle {
                width: 18; height: 18; radius: 9
                color: Qt.rgba(0.545, 0.361, 0.965, 0.85)
                SymbolIcon { anchors.centerIn: parent; name: "QuimoSF"; size: 11; color: "white" }
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: "Quimo"
                color: Qt.rgba(1, 1, 1, 0.55)
                font: Design.caption
            }
        }

        Item {
            width: parent.width
            height: bubble.height

            Rectangle {
                id: bubble
                anchors.right: root.fromUser ? parent.right : undefined
                anchors.left: root.fromUser ? undefined : parent.left
                anchors.leftMargin: root.fromUser ? 0 : 24
                width: Math.min(body.implicitWidth, parent.width * (root.fromUser ? 0.78 : 0.92) - 28) + 28
                height: body.height + files.height + 20
                radius: 16
                color: root.fromUser ? Qt.rgba(1, 1, 1, 0.10) : Qt.rgba(1, 1, 1, 0.04)
                border.color: Qt.rgba(1, 1, 1, root.fromUser ? 0.12 : 0.08)
                border.width: 0.5

                Text {
                    id: body
                    x: 14
                    y: 10
                    width: bubble.width - 28
                    text: root.content
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: Qt.rgba(1, 1, 1, 0.85)
                    font: Design.body
                    lineHeight: 1.15
                }
                Column {
                    id: files
                    x: 14
                    anchors.top: body.bottom
                    anchors.topMargin: height > 0 ? 6 : 0
                    width: bubble.width - 28
                    Repeater {
                        model: root.message ? root.message.attachedFiles : []
                        Text {
                            required property string modelData
                            width: files.width
                            text: modelData.substring(modelData.lastIndexOf("/") + 1)
                            elide: Text.ElideMiddle
                            color: Qt.rgba(1, 1, 1, 0.55)
                            font: Design.small
                        }
                    }
                }
            }
        }
    }
}
