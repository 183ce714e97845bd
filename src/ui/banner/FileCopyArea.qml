import QtQuick
import Quimo.DragCopy

// The file's name on the card as a drag source: dragging it hands the
// desktop the staged copy of the one file on the banner (the footer's first
// row), never the arriving file, so the sort keeps the original. It takes
// the pointer only while that copy is ready; otherwise a press falls through
// to the panel, which it moves.
MouseArea {
    id: area
    objectName: "fileCopyArea"
    // The drag-copy footer's rows (DragCopyFooterModel), or null.
    property var copies: null
    readonly property bool ready: !!area.copies && area.copies.shown && area.copies.rowCount === 1
        && area.copies.data(area.copies.index(0, 0), DragCopyFooterModel.ReadyRole) === true
    property point pressedAt

    enabled: ready
    cursorShape: ready ? Qt.OpenHandCursor : Qt.ArrowCursor
    onPressed: mouse => area.pressedAt = Qt.point(mouse.x, mouse.y)
    onPositionChanged: mouse => {
        if (area.pressed && Math.hypot(mouse.x - area.pressedAt.x, mouse.y - area.pressedAt.y) > 4)
            area.copies.startDrag(0)
    }
}
