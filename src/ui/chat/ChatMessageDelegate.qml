import QtQuick
import Quimo.Chat
import Quimo.Transcript

// One row of the transcript, drawn by the transcript's own view; the list
// tells the row whether it is the newest one and whether it shows the avatar.
// Under the guided first chat's lesson line stands the picture of a banner.
Item {
    id: root
    required property int index
    required property QtObject message
    required property bool showsAvatar
    required property bool isLatest
    property bool isLoading: false

    readonly property real columnWidth: Math.min(width - 40, 720)
    implicitHeight: view.implicitHeight + (demo.active ? demo.height + 8 : 0)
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
    Loader {
        id: demo
        active: root.message.guideArtifact === "arrival"
        x: view.x + 36
        y: view.height + 8
        sourceComponent: ChatArrivalDemo {}
    }
}
