import QtQuick
import QtQuick.Controls
import Quimo.Design

// The on/off switch in the glass look: a capsule track and a round glass thumb
// that slides to the trailing end when on. A click asks for the other value
// through `toggled`; the owner writes it back into whatever `isOn` is bound to,
// so changes made elsewhere move the thumb the same way.
AbstractButton {
    id: toggle
    property bool isOn: false
    property bool increasedContrast: Design.increasedContrast
    signal toggled(bool on)

    readonly property real trackWidth: 40
    readonly property real trackHeight: 22
    readonly property real thumbSize: 18
    readonly property real thumbPadding: 2

    // The switch is drawn 40 by 22 whatever size its row gives the control.
    implicitWidth: trackWidth
    implicitHeight: trackHeight

    Accessible.role: Accessible.CheckBox
    Accessible.name: "Toggle"
    Accessible.description: isOn ? "On" : "Off"
    Accessible.checked: isOn

    onClicked: toggled(!isOn)
    Keys.onReturnPressed: event => { event.accepted = true; toggle.clicked() }
    Keys.onEnterPressed: event => { event.accepted = true; toggle.clicked() }

    background: Rectangle {
        objectName: "track"
        x: (toggle.width - width) / 2
        y: (toggle.height - height) / 2
        width: toggle.trackWidth
        height: toggle.trackHeight
        radius: toggle.trackHeight / 2
        color: toggle.isOn ? Qt.rgba(Design.accent.r, Design.accent.g, Design.accent.b, 0.35)
                           : Qt.rgba(1, 1, 1, toggle.increasedContrast ? 0.1 : 0.06)
        border.width: 0.5
        border.color: Qt.rgba(1, 1, 1, toggle.increasedContrast ? 0.16 : 0.08)
        Behavior on color {
            enabled: !Design.reduceMotion
            SpringColorAnimation { spring: Design.springDefault }
        }
        FocusRing { focused: toggle.activeFocus; controlRadius: toggle.trackHeight / 2 }
    }

    contentItem: Item {
        x: (toggle.width - width) / 2
        y: (toggle.height - height) / 2
        width: toggle.trackWidth
        height: toggle.trackHeight
        Item {
            id: thumb
            width: toggle.thumbSize
            height: toggle.thumbSize
            y: toggle.thumbPadding
            x: toggle.isOn ? toggle.trackWidth - toggle.thumbSize - toggle.thumbPadding : toggle.thumbPadding
            Behavior on x {
                enabled: !Design.reduceMotion
                SpringNumberAnimation { spring: Design.springDefault }
            }
            // A soft shadow one point below the thumb: black at 0.2, spread over
            // two rings to stand in for a 2 pt blur.
            Rectangle {
                x: -1; y: 0
                width: parent.width + 2; height: parent.height + 2
                radius: width / 2
                color: Qt.rgba(0, 0, 0, 0.08)
            }
            Rectangle {
                x: -0.5; y: 0.5
                width: parent.width + 1; height: parent.height + 1
                radius: width / 2
                color: Qt.rgba(0, 0, 0, 0.12)
            }
            Rectangle {
                anchors.fill: parent
                radius: width / 2
                // Stands in for the translucent material: a light frosted disc.
                color: Qt.rgba(0.78, 0.78, 0.82, 0.55)
            }
            Rectangle {
                anchors.fill: parent
                radius: width / 2
                color: Qt.rgba(1, 1, 1, 0.14)
                border.width: 0.5
                border.color: Qt.rgba(1, 1, 1, 0.08)
            }
        }
    }
}
