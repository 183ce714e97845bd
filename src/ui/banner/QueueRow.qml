import QtQuick
import QtQuick.Controls
import Quimo.Banner
import Quimo.Design

// One waiting file: its type, its name and caption, and (outside pick mode)
// move up, group with and remove. Dragging its leading part hands the
// desktop a copy; dropping another row on it reorders the queue.
Item {
    id: queueRow
    objectName: "queueRow"
    required property var row
    required property QueueTrayModel tray
    required property QueueDragSource queueDrag
    property bool inGroup: false
    property bool isNext: false
    readonly property bool picking: tray.picking
    readonly property bool hovered: hover.hovered

    implicitHeight: 30
    Accessible.name: NameDisplay.text(row.filename)

    // The row under the pointer is the one Space previews.
    HoverHandler {
        id: hover
        onHoveredChanged: queueRow.tray.rowHovered(queueRow.row.id, hovered)
    }
    Rectangle {
        anchors.fill: parent
        radius: 10
        color: Qt.rgba(1, 1, 1, queueRow.hovered ? 0.06 : 0)
    }
    MouseArea {
        // The leading part: a drag source outside pick mode, a pick toggle in it.
        id: lead
        anchors.left: parent.left
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        anchors.right: controls.left
        property point pressedAt
        property bool dragging: false
        onPressed: mouse => { pressedAt = Qt.point(mouse.x, mouse.y); dragging = false }
        onPositionChanged: mouse => {
            if (queueRow.picking || dragging || !pressed)
                return
            if (Math.abs(mouse.x - pressedAt.x) + Math.abs(mouse.y - pressedAt.y) >= 4) {
                dragging = true
                queueRow.queueDrag.start(queueRow.row.id)
            }
        }
        onClicked: if (queueRow.picking) queueRow.tray.togglePick(queueRow.row.id)
    }
    DropArea {
        anchors.fill: parent
        keys: ["application/x-quimo-arrival-queue"]
        onDropped: drop => {
            const moved = !queueRow.picking && queueRow.queueDrag.activeId.length > 0
                && queueRow.tray.reorder(queueRow.queueDrag.activeId, queueRow.row.id)
            drop.accepted = moved
        }
    }
    Row {
        x: 6
        anchors.verticalCenter: parent.verticalCenter
        spacing: 8
        Item {
            visible: queueRow.picking
            anchors.verticalCenter: parent.verticalCenter
            width: 16; height: 16
            SymbolIcon {
                objectName: "pickMark"
                anchors.centerIn: parent
                name: queueRow.row.picked ? "checkmark.circle.fill" : "circle"
                size: 13
                color: queueRow.row.picked ? Design.accent : Qt.rgba(1, 1, 1, 0.35)
            }
        }
        FileChip {
            visible: !queueRow.picking
            anchors.verticalCenter: parent.verticalCenter
            fileExtension: queueRow.row.fileExtension
            size: 20
        }
        BannerLabel {
            objectName: "rowName"
            anchors.verticalCenter: parent.verticalCenter
            text: NameDisplay.text(queueRow.row.filename)
            textFormat: Text.PlainText
            size: 11
            level: queueRow.hovered || (queueRow.picking && queueRow.row.picked) ? 0.85 : 0.55
            maximumLineCount: 1
            elide: Text.ElideMiddle
            width: Math.min(implicitWidth, queueRow.width - 150)
        }
        BannerLabel {
            objectName: "rowCaption"
            anchors.verticalCenter: parent.verticalCenter
            text: queueRow.row.caption
            textFormat: Text.PlainText
            size: 9
            level: 0.35
        }
    }
    Row {
        id: controls
        visible: !queueRow.picking
        anchors.right: parent.right
        anchors.rightMargin: 6
        anchors.verticalCenter: parent.verticalCenter
        spacing: 2
        opacity: queueRow.hovered ? 1 : 0.45
        RowButton {
            objectName: "moveUpButton"
            visible: !queueRow.inGroup
            symbol: "arrow.up"
            name: qsTr("Move up")
            help: qsTr("Move earlier in the waiting queue")
            enabled: !queueRow.isNext
            onClicked: queueRow.tray.sortFirst(queueRow.row.id)
        }
        RowButton {
            objectName: "groupWithButton"
            visible: !queueRow.inGroup
            symbol: "rectangle.stack.badge.plus"
            name: qsTr("Group with\u2026")
            help: qsTr("Pick files that belong together")
            onClicked: queueRow.tray.beginPicking(queueRow.row.id)
        }
        RowButton {
            objectName: "removeButton"
            symbol: "xmark"
            name: "Remove " + NameDisplay.text(queueRow.row.filename) + " from the queue"
            help: qsTr("Leave it in the inbox")
            onClicked: queueRow.tray.remove(queueRow.row.id)
        }
    }
    component RowButton: Item {
        id: button
        property string symbol
        property string name
        property string help
        signal clicked()
        width: 22
        height: 22
        Accessible.role: Accessible.Button
        Accessible.name: name
        ToolTip.visible: buttonHover.hovered
        ToolTip.delay: 600
        ToolTip.text: help
        HoverHandler { id: buttonHover }
        SymbolIcon {
            anchors.centerIn: parent
            name: button.symbol
            size: 9
            color: Qt.rgba(1, 1, 1, button.enabled ? 0.7 : 0.25)
        }
        MouseArea { anchors.fill: parent; onClicked: button.clicked() }
    }
}
