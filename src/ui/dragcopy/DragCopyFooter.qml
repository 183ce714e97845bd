import QtQuick
import QtQuick.Controls
import Quimo.Design
import Quimo.DragCopy

// The strip under the banner card that offers a copy of every file on the
// banner: one row per file with its status, draggable once its copy is
// staged, and one line naming the files too large to copy. Host it with
// `DragCopyFooter { coordinator: ...; onDragChanged: (active) => ... }`.
Item {
    id: footer
    property alias coordinator: rowsModel.coordinator
    readonly property alias footerModel: rowsModel
    property bool increasedContrast: Design.increasedContrast
    // True when a drag of a copy begins, false when it ends.
    signal dragChanged(bool active)

    implicitWidth: 360
    implicitHeight: rowsModel.shown ? stack.implicitHeight : 0
    visible: rowsModel.shown

    DragCopyFooterModel {
        id: rowsModel
        onCopyDragChanged: (active) => footer.dragChanged(active)
    }

    Column {
        id: stack
        width: parent.width
        spacing: 0

        Item {
            id: rowsBlock
            objectName: "dragCopyRows"
            visible: rowsModel.rowCount > 0
            width: parent.width
            implicitHeight: visible ? rowsColumn.implicitHeight + 8 : 0

            Column {
                id: rowsColumn
                x: 8
                width: parent.width - 16
                spacing: 4

                Rectangle {
                    width: parent.width
                    height: 1
                    color: Qt.rgba(1, 1, 1, 0.08)
                }
                ListView {
                    id: rows
                    objectName: "dragCopyList"
                    width: parent.width
                    height: rowsModel.scrolls ? 174 : contentHeight
                    interactive: rowsModel.scrolls
                    clip: rowsModel.scrolls
                    spacing: 4
                    // Only the rows in view are made: a group's banner makes
                    // the few it shows, and the rest as they scroll in.
                    cacheBuffer: 0
                    // Of fixed height once it scrolls: whoever measures the
                    // footer then reads its height without making its rows,
                    // which come at the window's next frame.
                    readonly property bool sizedWithoutRows: rowsModel.scrolls
                    model: rowsModel
                    ScrollBar.vertical: ScrollBar {
                        policy: rowsModel.scrolls ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
                    }
                    delegate: DragCopyFileRow {
                        objectName: "dragCopyRow"
                        required property int index
                        required property string filename
                        required property string fileExtension
                        required property string status
                        required property bool ready
                        required property string tooltip
                        width: rows.width
                        rowFilename: filename
                        rowExtension: fileExtension
                        rowStatus: status
                        rowReady: ready
                        rowTooltip: tooltip
                        increasedContrast: footer.increasedContrast
                        onDragRequested: rowsModel.startDrag(index)
                        onCopyRequested: rowsModel.copyToClipboard(index)
                    }
                }
            }
        }

        DragCopySizeLimitLine {
            objectName: "dragCopySizeLimit"
            visible: rowsModel.overLimitCount > 0
            width: parent.width
            message: rowsModel.sizeLimitText
            names: rowsModel.sizeLimitNames
            increasedContrast: footer.increasedContrast
        }
    }
}
