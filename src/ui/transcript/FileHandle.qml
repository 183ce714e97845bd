import QtQuick
import Quimo.Banner
import Quimo.Transcript

// What a row or chip naming a file lets the pointer and keyboard do with
// it: a click takes the focus, Space shows the file's preview, and a drag
// hands the desktop a staged copy of it. The file is asked of the message
// only when used (empty when the access policy refuses it), so drawing a
// long transcript reads nothing on disk. Put it under the row's buttons:
// they keep their own clicks.
MouseArea {
    id: handle
    objectName: "fileHandle"
    // The message, and either a node's kind and index or an attached path.
    property var message: null
    property string kind: ""
    property int index: -1
    property string attachedPath: ""
    readonly property bool names: message !== null && (kind !== "" || attachedPath !== "")
    signal clickedThrough()
    property point pressedAt
    property bool dragStarted: false

    anchors.fill: parent
    activeFocusOnTab: names
    acceptedButtons: Qt.LeftButton
    enabled: names

    function path() {
        if (!handle.names)
            return ""
        return handle.attachedPath !== "" ? handle.message.attachmentFile(handle.attachedPath)
                                          : handle.message.fileFor(handle.kind, handle.index)
    }
    function preview() {
        const p = handle.path()
        if (p !== "")
            QuickLook.toggle(p)
        return p !== ""
    }

    onPressed: mouse => {
        pressedAt = Qt.point(mouse.x, mouse.y)
        dragStarted = false
        handle.forceActiveFocus()
    }
    onPositionChanged: mouse => {
        if (dragStarted || !pressed)
            return
        if (Math.abs(mouse.x - pressedAt.x) + Math.abs(mouse.y - pressedAt.y) >= 4) {
            dragStarted = true
            const p = handle.path()
            if (p !== "")
                TranscriptFileDrag.start(p)
        }
    }
    onClicked: if (!dragStarted) handle.clickedThrough()
    Keys.onSpacePressed: event => { event.accepted = handle.preview() }
}
