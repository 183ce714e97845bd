import QtQuick
import Quimo.Answer
import Quimo.DragCopy

// What the pointer does with a file an answer names, over the whole of its
// parent: a click opens it through the safe revealer (with a `logTag`), a drag
// hands the desktop a copy of it when it is a regular file in the approved
// folders, and with `previews` Space asks for its preview while the pointer
// rests on it or while Tab has brought the keyboard to it. Buttons placed
// above it keep their own clicks.
MouseArea {
    id: area
    property string path
    property string logTag
    property bool previews: false
    readonly property bool hovered: hover.hovered
    // Space over the file: its owner shows the preview.
    signal preview(string path)

    anchors.fill: parent
    cursorShape: Qt.PointingHandCursor
    activeFocusOnTab: area.previews && area.path.length > 0
    Keys.onSpacePressed: area.preview(area.path)
    onClicked: if (area.logTag.length > 0) AnswerActions.open(area.path, area.logTag)

    HoverHandler { id: hover }
    DragHandler {
        objectName: "fileDrag"
        target: null
        enabled: area.path.length > 0
        onActiveChanged: if (active) FileCopyDrag.start(AnswerActions.draggablePath(area.path))
    }
    HoverSpaceKey {
        armed: area.previews && area.hovered && area.path.length > 0
        onPressed: area.preview(area.path)
    }
}
