import QtQuick
import Quimo.Design

// The look of one footer row, drawn from plain values: a file-type chip, the
// name over the status, and a symbol that says whether a copy can be dragged.
GlassSurface {
    id: look
    property string filename
    property string fileExtension
    property string status
    property bool ready: false
    property bool hovered: false

    depth: hovered && ready ? Design.Control : Design.Card
    implicitHeight: Math.max(44, content.implicitHeight + 16)

    Row {
        id: content
        x: 8
        y: (look.height - implicitHeight) / 2
        width: look.width - 16
        spacing: 8

        FileChip {
            id: chip
            objectName: "dragCopyFileChip"
            anchors.verticalCenter: parent.verticalCenter
            fileExtension: look.fileExtension
            size: 36
        }

        Column {
            width: content.width - chip.width - symbol.width - 2 * content.spacing
            anchors.verticalCenter: parent.verticalCenter
            spacing: 4
            NameText {
                objectName: "dragCopyFilename"
                width: parent.width
                name: look.filename
                font: Design.caption
                color: Qt.rgba(1, 1, 1, 0.85)
                elide: Text.ElideMiddle
                maximumLineCount: 1
            }
            Text {
                textFormat: Text.PlainText
                objectName: "dragCopyStatus"
                width: parent.width
                text: look.status
                font: Design.small
                color: look.ready ? Design.accent : Qt.rgba(1, 1, 1, look.increasedContrast ? 0.85 : 0.55)
                elide: Text.ElideRight
                maximumLineCount: 1
            }
        }

        // Two overlapping squares once the copy can be dragged; the download
        // arrow while it cannot.
        Item {
            id: symbol
            width: 18
            height: 18
            anchors.verticalCenter: parent.verticalCenter
            Item {
                anchors.fill: parent
                visible: look.ready
                Rectangle { x: 0; y: 5; width: 12; height: 12; radius: 2.5; color: "transparent"; border.width: 1.5; border.color: Qt.rgba(1, 1, 1, 0.55) }
                Rectangle { x: 5; y: 0; width: 12; height: 12; radius: 2.5; color: "transparent"; border.width: 1.5; border.color: Qt.rgba(1, 1, 1, 0.55) }
            }
            SymbolIcon {
                anchors.fill: parent
                visible: !look.ready
                name: "arrow.down.circle"
                size: 18
                color: Qt.rgba(1, 1, 1, 0.55)
            }
        }
    }
}
