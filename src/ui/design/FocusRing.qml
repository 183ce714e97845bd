import QtQuick
import Quimo.Design

// Where the keyboard is: the one focus look of every control that takes
// focus, a ring of the info blue just outside the control's edge (or just
// inside it, for a line of a list that clips what passes its edges). It shows
// while the control has focus and the person works with the keyboard, so a
// click, which gives a button focus too, draws none; a field being edited
// shows it however it was reached.
Rectangle {
    id: ring
    objectName: "focusRing"
    // The control whose edge the ring follows: its parent, or a sibling.
    property Item control: parent
    // Whether the focus is the control's; a line whose list holds the focus
    // says so itself.
    property bool focused: control ? control.activeFocus : false
    // The control's corner radius; the ring keeps its distance around it.
    property real controlRadius: 10
    property bool inside: false
    // Shown whatever moved the focus here (a text field being edited).
    property bool always: false

    readonly property real gap: inside ? -1 : 3
    visible: focused && (always || Design.keyboardFocus)
    anchors.fill: control
    anchors.margins: -gap
    radius: Math.max(0, controlRadius + gap)
    color: "transparent"
    border.width: 2
    border.color: Qt.rgba(Design.info.r, Design.info.g, Design.info.b, 0.8)
    z: 100
    Accessible.ignored: true
}
