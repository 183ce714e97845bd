import QtQuick
import QtQuick.Controls
import Quimo.Chat
import Quimo.Design

// The most recent stored thread, one click away on an empty chat.
AbstractButton {
    // Where the keyboard is, and Return presses it as Space does.
    FocusRing {}
    Keys.onReturnPressed: event => { event.accepted = true; clicked() }
    id: root
    required property ChatScreenModel screen
    readonly property var chip: screen.resumeChip
    objectName: "resumeChip"
    visible: chip.id !== undefined
    enabled: chip.enabled === true
    hoverEnabled: true
    implicitWidth: Math.min(chipRow.implicitWidth + 24, 320)
    implicitHeight: chipRow.implicitHeight + 12
    Accessible.name: chip.accessibleName !== undefined ? chip.accessibleName : ""
    ToolTip.text: chip.tooltip !== undefined ? chip.tooltip : ""
    ToolTip.visible: hovered && visible
    onClicked: screen.resumeThread(chip.id)

    background: Rectangle {
        radius: height / 2
        color: Qt.rgba(1, 1, 1, 0.04)
        border.color: Qt.rgba(1, 1, 1, 0.08)
        border.width: 0.5
    }
    contentItem: Item {
        Row {
            id: chipRow
            anchors.centerIn: parent
            width: Math.min(implicitWidth, root.width - 24)
            spacing: 4
            SymbolIcon {
                anchors.verticalCenter: parent.verticalCenter
                name: "arrow.uturn.backward"
                size: 10
                color: Qt.rgba(1, 1, 1, 0.35)
            }
            Text {
                textFormat: Text.PlainText
                anchors.verticalCenter: parent.verticalCenter
                width: Math.min(implicitWidth, 280)
                text: root.chip.text !== undefined ? root.chip.text : ""
                elide: Text.ElideRight
                color: Qt.rgba(1, 1, 1, root.enabled ? 0.55 : 0.3)
                font: Design.small
            }
        }
    }
}
