import QtQuick
import QtQuick.Controls
import Quimo.Design

// The small orange capsule that stands where the version would, while a newer
// version is known. It decides nothing: a click runs the caller's action.
AbstractButton {
    id: button
    readonly property color accent: "#F97316"
    readonly property bool lit: hovered

    hoverEnabled: true
    // Reached by Tab, not taken by a click.
    focusPolicy: Qt.TabFocus
    leftPadding: 10; rightPadding: 10; topPadding: 3; bottomPadding: 3
    ToolTip.visible: hovered
    ToolTip.delay: 600
    ToolTip.text: "A newer version of Quimo is available. Click to install."
    Accessible.name: "Update Available"

    // Return and Enter press it as Space does.
    Keys.onReturnPressed: event => { event.accepted = true; button.clicked() }
    Keys.onEnterPressed: event => { event.accepted = true; button.clicked() }
    FocusRing { control: button; controlRadius: height / 2 }
    background: Rectangle {
        radius: height / 2
        color: Qt.rgba(button.accent.r, button.accent.g, button.accent.b, button.lit ? 0.22 : 0.15)
        border.width: 0.5
        border.color: Qt.rgba(button.accent.r, button.accent.g, button.accent.b, 0.35)
        Behavior on color {
            enabled: !Design.reduceMotion
            SpringColorAnimation { spring: Design.springQuick }
        }
    }
    contentItem: Row {
        spacing: 5
        readonly property color ink: Qt.rgba(button.accent.r, button.accent.g, button.accent.b, button.lit ? 1.0 : 0.9)
        SymbolIcon {
            anchors.verticalCenter: parent.verticalCenter
            name: "arrow.down.circle"
            size: 10
            color: parent.ink
        }
        Text {
            objectName: "updateLabel"
            anchors.verticalCenter: parent.verticalCenter
            text: "Update Available"
            font.family: Design.fontFamily
            font.pixelSize: 11
            font.weight: Font.DemiBold
            color: parent.ink
        }
    }
}
