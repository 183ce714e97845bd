import QtQuick
import QtQuick.Controls
import Quimo.Design

// A history row's small square action, its help as its tooltip.
Rectangle {
    id: button
    property string icon
    property string help
    signal clicked()

    width: 24
    height: 24
    radius: 5
    color: Qt.rgba(1, 1, 1, 0.06)
    Accessible.role: Accessible.Button
    Accessible.name: help
    // Assistive technology presses it as a click would.
    Accessible.onPressAction: if (button.enabled) button.clicked()
    SymbolIcon { anchors.centerIn: parent; name: button.icon; size: button.icon === "QuimoSF" ? 12 : 11; color: Qt.rgba(1, 1, 1, 0.45) }
    HoverHandler { id: hover }
    ToolTip.visible: hover.hovered
    ToolTip.text: help
    TapHandler { enabled: button.enabled; onTapped: button.clicked() }
}
