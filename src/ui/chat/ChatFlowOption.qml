import QtQuick
import QtQuick.Controls
import Quimo.Design

// A single-choice option of a guided flow's panel: accent-tinted while
// chosen, a neutral outline otherwise.
AbstractButton {
    // Where the keyboard is, and Return presses it as Space does.
    FocusRing {}
    Keys.onReturnPressed: event => { event.accepted = true; clicked() }
    id: chip
    property string label
    property bool selected: false
    readonly property color accent: "#C084FC"
    implicitWidth: labelText.implicitWidth + 24
    implicitHeight: labelText.implicitHeight + 12
    hoverEnabled: true
    Accessible.name: label
    Accessible.role: Accessible.Button
    background: Rectangle {
        radius: 10
        color: chip.selected ? Qt.rgba(0.753, 0.518, 0.988, 0.10) : Qt.rgba(1, 1, 1, chip.hovered ? 0.07 : 0.04)
        border.width: chip.selected ? 1 : 0.5
        border.color: chip.selected ? Qt.rgba(0.753, 0.518, 0.988, 0.55) : Qt.rgba(1, 1, 1, 0.10)
        Behavior on color { enabled: !Design.reduceMotion; ColorAnimation { duration: 120 } }
    }
    contentItem: Text {
        id: labelText
        textFormat: Text.PlainText
        text: chip.label
        font: Design.small
        color: Qt.rgba(1, 1, 1, chip.selected ? 0.85 : 0.55)
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }
}
