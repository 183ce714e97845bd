import QtQuick
import Quimo.Chat
import Quimo.Transcript

// One row of the transcript, drawn by the transcript's own view; the list
// tells the row whether it is the newest one and whether it shows the avatar.
Item {
    id: root
    required property int index
    required property QtObject message
    required property bool showsAvatar
    required property bool isLatest
    property bool isLoading: false

    readonly property real columnWidth: Math.min(width - 40, 720)
    implicitHeight: view.implicitHeight
    height: implicitHeight

    Binding { target: root.message; property: "showsAvatar"; value: root.showsAvatar }
    Binding { target: root.message; property: "isLatest"; value: root.isLatest }
    Binding { target: root.message; property: "isLoading"; value: root.isLoading }

    TranscriptMessageView {
        id: view
        width: root.columnWidth
        anchors.horizontalCenter: parent.horizontalCenter
        message: root.message
    }
}
