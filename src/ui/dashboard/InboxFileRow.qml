import QtQuick
import Quimo.Design
import Quimo.Banner
import Quimo.DragCopy
import Quimo.History

// One file waiting in the inbox: its chip, its name, and on the right three
// small actions (sort it, stash it, trash it). Dragged out, the row hands the
// desktop a copy of its file; the file itself stays in the inbox.
Item {
    id: row
    required property int index
    required property string path
    required property string name
    required property string fileExtension
    signal sortRequested(int index)
    signal stashRequested(int index)
    signal trashRequested(int index)
    // The pointer came onto the row (its file is Space's preview) or left it.
    signal hoverChanged(string path, bool hovered)

    readonly property bool hovered: hover.hovered
    implicitHeight: 32
    HoverHandler { id: hover; onHoveredChanged: row.hoverChanged(row.path, hovered) }
    DragHandler {
        target: null
        onActiveChanged: if (active) FileCopyDrag.start(row.path)
    }

    Rectangle {
        anchors.fill: parent
        radius: 4
        opacity: row.hovered ? 1 : 0
        transform: Scale { origin.x: row.width / 2; xScale: row.hovered ? 1 : 0
            Behavior on xScale { enabled: !Design.reduceMotion; NumberAnimation { duration: 220; easing.type: Easing.OutCubic } } }
        Behavior on opacity { enabled: !Design.reduceMotion; NumberAnimation { duration: 220 } }
        gradient: Gradient {
            orientation: Gradient.Horizontal
            GradientStop { position: 0; color: Qt.rgba(1, 1, 1, 0.04) }
            GradientStop { position: 0.5; color: Qt.rgba(1, 1, 1, 0.13) }
            GradientStop { position: 1; color: Qt.rgba(1, 1, 1, 0.04) }
        }
    }

    FileChip {
        id: chip
        x: 8
        anchors.verticalCenter: parent.verticalCenter
        fileExtension: row.fileExtension
        size: 24
    }
    NameText {
        objectName: "inboxRowName"
        anchors.left: chip.right
        anchors.leftMargin: 8
        anchors.right: actions.left
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        name: row.name
        font: Design.small
        color: Qt.rgba(1, 1, 1, 0.85)
        elide: Text.ElideMiddle
        textFormat: Text.PlainText
    }
    Row {
        id: actions
        anchors.right: parent.right
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        spacing: 6
        HistoryIconButton {
            objectName: "inboxAskButton"
            // Each row's own, so that a screen reader tells the rows apart.
            Accessible.name: "Ask Quimo about " + NameDisplay.text(row.name)
            symbol: "QuimoSF"; help: "Ask Quimo"
            onClicked: row.sortRequested(row.index)
        }
        HistoryIconButton {
            objectName: "inboxStashButton"
            Accessible.name: "Stash " + NameDisplay.text(row.name)
            symbol: "tray.and.arrow.down"; help: "Stash"
            onClicked: row.stashRequested(row.index)
        }
        HistoryIconButton {
            objectName: "inboxTrashButton"
            Accessible.name: "Move " + NameDisplay.text(row.name) + " to Trash"
            symbol: "trash"; help: "Move to Trash"
            onClicked: row.trashRequested(row.index)
        }
    }
}
