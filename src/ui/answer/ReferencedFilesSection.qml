import QtQuick
import Quimo.Answer
import Quimo.Design

// The files a hotkey answer names, under the answer in the banner: a short
// list, expandable once in place, or a hand-off to the app when too long.
Column {
    id: section
    objectName: "referencedFiles"
    required property ReferencedFilesModel model
    // A row asked for the preview of its file.
    signal preview(string path)

    Item {
        width: section.width
        height: 14.5
        Rectangle { y: 8; width: parent.width; height: 0.5; color: Qt.rgba(1, 1, 1, 0.08) }
    }
    Repeater {
        model: section.model.rows
        delegate: ReferencedFileRow {
            required property var modelData
            width: section.width
            item: modelData
            onOpen: section.model.open(modelData.id)
            onReveal: section.model.reveal(modelData.id)
            onUndo: section.model.undo(modelData.id)
            onPreview: section.preview(modelData.resolvedPath)
            // The row under the pointer is the one Space previews, from any window.
            onHoveredChanged: section.model.rowHovered(modelData.id, hovered)
        }
    }
    Item {
        objectName: "expandRow"
        visible: section.model.expandKind.length > 0
        width: section.width
        height: expand.implicitHeight + 4
        Item {
            id: expand
            y: 4
            implicitWidth: expandContent.implicitWidth + 17
            implicitHeight: expandContent.implicitHeight + 8
            width: implicitWidth
            height: implicitHeight
            Row {
                id: expandContent
                x: 17
                y: 4
                spacing: 6
                AnswerText {
                    objectName: "expandLabel"
                    text: section.model.expandLabel
                    size: 12
                    weight: Font.Medium
                    level: expandArea.containsMouse ? 0.85 : 0.55
                }
                SymbolIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    name: "chevron.right"
                    size: 8
                    color: Qt.rgba(1, 1, 1, expandArea.containsMouse ? 0.85 : 0.55)
                }
            }
            MouseArea {
                id: expandArea
                anchors.fill: parent
                hoverEnabled: true
                cursorShape: Qt.PointingHandCursor
                onClicked: section.model.expand()
            }
        }
    }
}
