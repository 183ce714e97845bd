import QtQuick
import QtQuick.Controls
import Quimo.Design

// A small square action of a stashed file, its label as its tooltip.
Rectangle {
    id: button
    property string icon
    property string label
    property color tint: "white"
    signal clicked()

    width: 26
    height: 22
    radius: 4
    color: Qt.rgba(1, 1, 1, 0.04)
    Accessible.role: Accessible.Button
    Accessible.name: label
    SymbolIcon { anchors.centerIn: parent; name: button.icon; size: 11; color: button.tint; opacity: 0.65 }
    HoverHandler { id: hover }
    ToolTip.visible: hover.hovered
    ToolTip.text: label
    TapHandler { onTapped: button.clicked() }
}
