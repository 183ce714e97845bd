import QtQuick
import QtQuick.Controls
import Quimo.Design

// A small square action of a stashed file, its label as its tooltip, shown
// as every name is (a label is not always Quimo's own words). Tab reaches it
// and Return, Enter or Space press it, as a click does.
Rectangle {
    id: button
    property string icon
    property string label
    property color tint: "white"
    signal clicked()
    // The keyboard back on the button (a popover it opened has closed).
    function takeKeys() { keys.forceActiveFocus() }

    width: 26
    height: 22
    radius: 4
    color: Qt.rgba(1, 1, 1, 0.04)
    Accessible.role: Accessible.Button
    Accessible.name: NameDisplay.text(label)
    SymbolIcon { anchors.centerIn: parent; name: button.icon; size: 11; color: button.tint; opacity: 0.65 }
    HoverHandler { id: hover }
    ToolTip.visible: hover.hovered || (keys.activeFocus && Design.keyboardFocus)
    ToolTip.text: NameDisplay.text(label)
    TapHandler { onTapped: button.clicked() }
    PressKeys { id: keys; radius: button.radius; onPressed: button.clicked() }
}
