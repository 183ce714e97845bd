import QtQuick
import QtQuick.Controls
import Quimo.Design
import Quimo.Banner
import Quimo.DragCopy

// One stashed file as a line: its type, name, size, source and age, the time
// it has left, and on hover its actions. It asks its list for every action.
// Dragging it drags out a copy of the file.
Item {
    id: row
    required property int index
    required property string filename
    required property string fileExtension
    required property string stashPath
    required property string sizeText
    required property string sourceDomain
    required property string stashedAgo
    required property string expiryLabel
    required property string expiryColor

    signal sortRequested(int index)
    // Extends by the days typed into "Add days"; answers whether they were
    // taken.
    property var extendBy: null
    signal revealRequested(int index)
    signal trashRequested(int index)
    // The pointer entered the row or clicked it.
    signal pointed(int index, bool clicked)
    // The row the list's Space previews.
    property bool selected: false
    // Chosen by the keyboard, which is in the list or on the row's actions:
    // the row shows them as it does under the pointer, so Tab reaches them.
    property bool keyChosen: false
    // Chosen, and the list itself holds the keyboard: the row shows where it is.
    property bool keyFocus: false

    readonly property bool hovered: hover.hovered
    readonly property bool showsActions: hovered || keyChosen
    onHoveredChanged: if (hovered) pointed(index, false)
    // The actions are still out after the pointer left.
    property bool actionsOut: false
    readonly property color tint: expiryColor.length > 0 ? expiryColor : Qt.rgba(1, 1, 1, 0.35)

    implicitHeight: 44
    HoverHandler { id: hover }
    FocusRing { focused: row.keyFocus; inside: true; controlRadius: 6 }
    TapHandler {
        onTapped: row.pointed(row.index, true)
        onDoubleTapped: row.revealRequested(row.index)
    }
    DragHandler {
        target: null
        onActiveChanged: if (active) FileCopyDrag.start(row.stashPath)
    }
    ToolTip.visible: hover.hovered
    ToolTip.delay: 800
    ToolTip.text: "Double-click to show in your file manager"

    Rectangle {
        visible: row.selected && !row.hovered
        anchors.fill: parent
        radius: 6
        color: Qt.rgba(1, 1, 1, 0.05)
    }

    // The hover highlight grows from the middle of the line to its width.
    Rectangle {
        id: highlight
        anchors.fill: parent
        radius: 6
        opacity: row.hovered ? 1 : 0
        transform: Scale { origin.x: highlight.width / 2; xScale: highlight.opacity }
        Behavior on opacity { enabled: !Design.reduceMotion; SpringNumberAnimation { spring: Design.springSmooth } }
        gradient: Gradient {
            orientation: Gradient.Horizontal
            GradientStop { position: 0; color: Qt.rgba(1, 1, 1, 0.04) }
            GradientStop { position: 0.5; color: Qt.rgba(1, 1, 1, 0.13) }
            GradientStop { position: 1; color: Qt.rgba(1, 1, 1, 0.04) }
        }
    }

    FileChip {
        id: chip
        x: 12
        anchors.verticalCenter: parent.verticalCenter
        fileExtension: row.fileExtension
        size: 22
    }

    Column {
        anchors.left: chip.right
        anchors.leftMargin: 10
        anchors.right: zone.left
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        spacing: 2
        NameText {
            objectName: "stashRowName"
            width: parent.width
            name: row.filename
            font: Design.body
            color: Qt.rgba(1, 1, 1, 0.85)
            elide: Text.ElideMiddle
        }
        Row {
            spacing: 6
            Text { textFormat: Text.PlainText; objectName: "stashRowSize"; text: row.sizeText; font.family: "monospace"; font.pixelSize: 10; color: Qt.rgba(1, 1, 1, 0.2) }
            Text { visible: row.sourceDomain.length > 0; text: "\u00B7"; font: Design.small; color: Qt.rgba(1, 1, 1, 0.2) }
            Text { textFormat: Text.PlainText; visible: row.sourceDomain.length > 0; text: row.sourceDomain; font: Design.small; color: Qt.rgba(1, 1, 1, 0.35) }
            Text { text: "\u00B7"; font: Design.small; color: Qt.rgba(1, 1, 1, 0.2) }
            Text { textFormat: Text.PlainText; text: row.stashedAgo; font: Design.small; color: Qt.rgba(1, 1, 1, 0.2) }
        }
    }

    Item {
        id: zone
        anchors.right: parent.right
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        width: 189
        height: 22

        Rectangle {
            objectName: "stashExpiry"
            anchors.verticalCenter: parent.verticalCenter
            x: parent.width - width - (row.showsActions ? 124 : 0)
            Behavior on x { enabled: !Design.reduceMotion; SpringNumberAnimation { spring: Design.springSmooth } }
            width: Math.max(65, expiryText.implicitWidth + 16)
            height: expiryText.implicitHeight + 6
            radius: height / 2
            color: Qt.rgba(row.tint.r, row.tint.g, row.tint.b, 0.1)
            Text {
                id: expiryText
                textFormat: Text.PlainText
                anchors.centerIn: parent
                text: row.expiryLabel
                font.pixelSize: 10
                font.weight: Font.Medium
                color: row.tint
            }
        }

        // The actions are made when the pointer comes, and go once they have
        // faded out and their extend box is closed: a row at rest holds none.
        Loader {
            id: actions
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            active: row.showsActions || row.actionsOut
            sourceComponent: Row {
                readonly property bool extending: extend.extending
                // Kept while they still show, fading out, or their extend box is open.
                function keep() { row.actionsOut = opacity > 0 || extending }
                Component.onCompleted: keep()
                onOpacityChanged: keep()
                onExtendingChanged: keep()
                spacing: 4
                opacity: row.showsActions || extending ? 1 : 0
                enabled: row.showsActions || extending
                Behavior on opacity { enabled: !Design.reduceMotion; SpringNumberAnimation { spring: Design.springSmooth } }
                StashActionButton { objectName: "stashSort"; icon: "QuimoSF"; label: "Sort with Quimo"; onClicked: row.sortRequested(row.index) }
                StashExtendButton {
                    id: extend
                    accept: days => !!row.extendBy && row.extendBy(row.index, days)
                }
                StashActionButton { objectName: "stashReveal"; icon: "fileManager"; label: "Show in your file manager"; onClicked: row.revealRequested(row.index) }
                StashActionButton { objectName: "stashTrash"; icon: "trash"; label: "Trash"; tint: "#F87171"; onClicked: row.trashRequested(row.index) }
            }
        }
    }
}
