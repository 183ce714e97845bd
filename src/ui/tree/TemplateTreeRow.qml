import QtQuick
import QtQuick.Controls
import Quimo.Design

// A template folder below the real tree: not on disk until an instance is
// made. A token folder carries the "TEMPLATE" badge and the button that
// makes an instance.
Item {
    id: row
    required property var modelData
    property string color: "#60A5FA"
    property bool selected: false
    signal selectRequested()
    function tint(alpha) { const c = Design.hex(color); return Qt.rgba(c.r, c.g, c.b, alpha) }
    signal spawnRequested()

    readonly property bool isToken: modelData.isToken
    implicitHeight: content.implicitHeight + 8
    ToolTip.visible: hover.hovered && !spawn.hovered
    ToolTip.delay: 800
    ToolTip.text: modelData.note !== "" ? NameDisplay.prose(modelData.note) : "Spawns per instance — not on disk yet."

    Rectangle {
        anchors.fill: parent
        radius: 6
        color: row.selected ? Qt.rgba(1, 1, 1, 0.07) : "transparent"
    }
    Row {
        id: content
        x: row.modelData.depth * 18 + 8
        width: parent.width - x - 4
        anchors.verticalCenter: parent.verticalCenter
        spacing: 4
        SymbolIcon {
            anchors.verticalCenter: parent.verticalCenter
            name: row.isToken ? "sparkles" : "folder"
            size: 11
            color: "white"
            opacity: 0.35
        }
        Column {
            id: texts
            readonly property real room: content.width - 15 - (badge.visible ? badge.width + 4 : 0) - (spawn.visible ? spawn.width + 4 : 0)
            anchors.verticalCenter: parent.verticalCenter
            spacing: 1
            NameText {
                objectName: "templateName"
                width: Math.min(implicitWidth, texts.room)
                name: row.modelData.name
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                font: Design.small
                color: Qt.rgba(1, 1, 1, row.isToken ? 0.7 : 0.55)
            }
            Text {
                width: Math.min(implicitWidth, texts.room)
                visible: row.modelData.note !== ""
                text: row.modelData.note
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                font.family: Design.fontFamily
                font.pixelSize: 9
                color: Qt.rgba(1, 1, 1, 0.25)
            }
        }
        Rectangle {
            id: badge
            objectName: "templateBadge"
            visible: row.isToken
            anchors.verticalCenter: parent.verticalCenter
            width: badgeText.implicitWidth + 10
            height: badgeText.implicitHeight + 3
            radius: height / 2
            color: row.tint(0.12)
            Text {
                id: badgeText
                anchors.centerIn: parent
                text: "TEMPLATE"
                font.family: Design.fontFamily
                font.pixelSize: 8
                font.bold: true
                color: row.tint(0.9)
            }
        }
    }
    HoverHandler { id: hover }
    TapHandler { onTapped: row.selectRequested() }
    AbstractButton {
        // Where the keyboard is, and Return presses it as Space does.
        FocusRing {}
        Keys.onReturnPressed: event => { event.accepted = true; clicked() }
        id: spawn
        objectName: "spawnButton"
        visible: row.isToken
        anchors.right: parent.right
        anchors.rightMargin: 4
        anchors.verticalCenter: parent.verticalCenter
        width: 20; height: 20
        hoverEnabled: true
        ToolTip.visible: hovered
        ToolTip.text: "New " + NameDisplay.text(row.modelData.name) + " instance…"
        Accessible.name: "Spawn " + NameDisplay.text(row.modelData.name) + " instance"
        contentItem: Item { SymbolIcon { anchors.centerIn: parent; name: "plus"; size: 12; color: row.tint(0.7) } }
        background: Rectangle { radius: 10; color: spawn.hovered ? Qt.rgba(1, 1, 1, 0.06) : "transparent" }
        onClicked: row.spawnRequested()
    }
    Accessible.role: Accessible.Button
    Accessible.name: "Template folder " + NameDisplay.text(modelData.name)
}
