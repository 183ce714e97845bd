import QtQuick
import Quimo.Answer
import QtQuick.Layouts
import Quimo.Design

// One file of an answer: its icon, its name and folder, and while the pointer
// is over it the Open and Reveal buttons. A click opens the file through the
// safe revealer. When the service named the file, the real file name leads
// the folder line, so a label cannot hide what the click opens. Dragging the
// row hands out a copy of the file.
Item {
    id: row
    objectName: "fileRow"
    required property var entry
    // Space while the pointer rests on the row: its file, previewed.
    signal preview(string path)
    readonly property bool hovered: area.hovered
    readonly property string detail: entry.labelled ? entry.realName + "  ·  " + entry.parent : entry.parent

    implicitWidth: 320
    implicitHeight: content.implicitHeight + 12

    Rectangle {
        objectName: "background"
        anchors.fill: parent
        radius: 6
        color: Qt.rgba(1, 1, 1, row.hovered || area.activeFocus ? 0.06 : 0.04)
        border.width: area.activeFocus ? 1 : 0
        border.color: Qt.rgba(1, 1, 1, 0.3)
    }
    AnswerFileArea {
        id: area
        path: row.entry.path
        logTag: "presentation.file"
        previews: true
        onPreview: path => row.preview(path)
    }
    Accessible.role: Accessible.Button
    Accessible.name: NameDisplay.text(row.entry.name)
    Accessible.description: row.detail

    RowLayout {
        id: content
        x: 8
        y: 6
        width: row.width - 16
        spacing: 8
        FileTypeIcon { entry: row.entry; size: 16 }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 1
            AnswerText {
                objectName: "name"
                Layout.fillWidth: true
                text: NameDisplay.text(row.entry.name)
                size: 11
                weight: Font.Medium
                elide: Text.ElideMiddle
                maximumLineCount: 1
            }
            AnswerText {
                objectName: "detail"
                Layout.fillWidth: true
                text: row.detail
                size: 9
                level: 0.35
                elide: Text.ElideMiddle
                maximumLineCount: 1
            }
        }
        Row {
            objectName: "buttons"
            spacing: 3
            // Keeps its place at rest so the row does not change size on hover.
            opacity: row.hovered ? 1 : 0
            Accessible.ignored: !row.hovered
            IconButton {
                objectName: "openButton"
                icon: "arrow.up.forward.square"
                help: qsTr("Open")
                onClicked: AnswerActions.open(row.entry.path, "presentation.file.open")
            }
            IconButton {
                objectName: "revealButton"
                icon: "fileManager"
                help: qsTr("Reveal in Files")
                onClicked: AnswerActions.reveal(row.entry.path, "presentation.file.reveal")
            }
        }
    }
}
