import QtQuick
import Quimo.Answer
import QtQuick.Layouts
import Quimo.Design

// One file a hotkey answer names: a dot in its kind's colour, its name (the
// old and new names for a rename), its place, and Undo, Reveal and its status.
// Double-click opens it; an undone row is dimmed and offers only its name.
Item {
    id: row
    objectName: "referencedFileRow"
    property var item: ({})
    // A screen reader reads the row by its file's name.
    Accessible.role: Accessible.ListItem
    Accessible.name: NameDisplay.text(row.item.name || "")
    signal open()
    signal reveal()
    signal undo()
    // Space on the focused row: the file under it, previewed.
    signal preview()

    readonly property color kindColor: row.item.kind === "moved" ? Design.focusBalanced
                                     : row.item.kind === "renamed" ? Design.focusDeep : Design.focusLean
    readonly property bool hovered: hover.hovered

    implicitHeight: content.implicitHeight + 8
    activeFocusOnTab: !row.item.undone && (row.item.resolvedPath || "").length > 0
    Keys.onSpacePressed: event => {
        event.accepted = (row.item.resolvedPath || "").length > 0 && !row.item.undone
        if (event.accepted)
            row.preview()
    }
    opacity: row.item.undone ? 0.55 : 1

    Rectangle {
        anchors.fill: parent
        radius: 6
        opacity: row.hovered || row.activeFocus ? 1 : 0
        transform: Scale { origin.x: row.width / 2; xScale: row.hovered || row.activeFocus ? 1 : 0 }
        gradient: Gradient {
            orientation: Gradient.Horizontal
            GradientStop { position: 0; color: Qt.rgba(1, 1, 1, 0.04) }
            GradientStop { position: 0.5; color: Qt.rgba(1, 1, 1, 0.13) }
            GradientStop { position: 1; color: Qt.rgba(1, 1, 1, 0.04) }
        }
    }
    HoverHandler { id: hover }
    // Dragging it out hands the desktop a copy of the file.
    AnswerFileArea {
        path: row.item.undone ? "" : (row.item.resolvedPath || "")
        cursorShape: Qt.ArrowCursor
        onDoubleClicked: if (!row.item.undone) row.open()
    }

    RowLayout {
        id: content
        x: 6
        y: 4
        width: row.width - 12
        spacing: 10
        Rectangle {
            Layout.alignment: Qt.AlignTop
            Layout.topMargin: 6
            width: 7
            height: 7
            radius: 3.5
            color: row.kindColor
        }
        ColumnLayout {
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignTop
            spacing: 2
            RowLayout {
                visible: row.item.kind === "renamed"
                Layout.fillWidth: true
                spacing: 4
                AnswerText {
                    objectName: "oldName"
                    visible: (row.item.oldName || "").length > 0
                    Layout.maximumWidth: content.width * 0.5
                    text: NameDisplay.text(row.item.oldName || "")
                    textFormat: Text.PlainText
                    size: 11
                    weight: Font.Medium
                    elide: Text.ElideMiddle
                    maximumLineCount: 1
                }
                AnswerText { text: qsTr("renamed to"); size: 9; level: 0.35 }
                Item { Layout.fillWidth: true }
            }
            RowLayout {
                Layout.fillWidth: true
                spacing: 4
                AnswerText {
                    objectName: "name"
                    Layout.maximumWidth: content.width - 120
                    text: NameDisplay.text(row.item.name || "")
                    textFormat: Text.PlainText
                    size: 11
                    weight: Font.Medium
                    elide: Text.ElideMiddle
                    maximumLineCount: 1
                }
                Item {
                    objectName: "openArrow"
                    implicitWidth: 14
                    implicitHeight: 14
                    Accessible.role: Accessible.Button
                    Accessible.name: qsTr("Open file")
                    SymbolIcon {
                        anchors.centerIn: parent
                        name: "arrow.up.right"
                        size: 8
                        color: Qt.rgba(1, 1, 1, arrowArea.containsMouse ? 0.7 : 0.4)
                    }
                    MouseArea { id: arrowArea; anchors.fill: parent; hoverEnabled: true; onClicked: row.open() }
                }
                Item { Layout.fillWidth: true }
            }
            AnswerText {
                objectName: "pathText"
                readonly property string realName: row.item.realName || ""
                visible: text.length > 0
                Layout.fillWidth: true
                // The real file name leads, so a label cannot hide what a click opens.
                text: realName.length > 0 && (row.item.pathText || "").length > 0
                    ? NameDisplay.text(realName) + " \u00B7 " + NameDisplay.text(row.item.pathText)
                    : NameDisplay.text(realName + (row.item.pathText || ""))
                textFormat: Text.PlainText
                size: 9
                level: 0.35
                elide: Text.ElideMiddle
                maximumLineCount: 1
            }
        }
        Row {
            Layout.alignment: Qt.AlignTop
            Layout.topMargin: 2
            spacing: 4
            IconButton {
                objectName: "undoButton"
                visible: row.item.canUndo === true
                icon: "arrow.uturn.backward"
                help: qsTr("Undo")
                iconSize: 11
                width: 24
                height: 24
                onClicked: row.undo()
            }
            IconButton {
                objectName: "revealButton"
                visible: !row.item.undone
                icon: "fileManager"
                help: qsTr("Reveal in Files")
                iconSize: 12
                onClicked: row.reveal()
            }
            AnswerText {
                objectName: "status"
                anchors.verticalCenter: parent.verticalCenter
                // Read out with the row, so that "undone" is heard as it is seen.
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                text: row.item.status || ""
                textFormat: Text.PlainText
                size: 9
                color: row.item.undone ? Qt.rgba(1, 1, 1, 0.3)
                                      : Qt.rgba(row.kindColor.r, row.kindColor.g, row.kindColor.b, 0.85)
            }
        }
    }
}
