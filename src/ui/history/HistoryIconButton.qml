import QtQuick
import QtQuick.Controls
import Quimo.Design

// A history row's small square action, its help as its tooltip. Tab reaches
// it from its row's list; Space or Return presses it.
AbstractButton {
    id: button
    property string symbol
    property string help

    width: 24
    height: 24
    focusPolicy: Qt.TabFocus
    hoverEnabled: true
    Accessible.role: Accessible.Button
    Accessible.name: help
    // Assistive technology presses it as a click would.
    Accessible.onPressAction: if (button.enabled) button.clicked()
    Keys.onReturnPressed: event => { event.accepted = true; if (button.enabled) button.clicked() }
    Keys.onEnterPressed: event => { event.accepted = true; if (button.enabled) button.clicked() }
    ToolTip.visible: hovered || visualFocus
    ToolTip.text: help
    background: Rectangle {
        radius: 5
        color: Qt.rgba(1, 1, 1, 0.06)
    }
    contentItem: Item {
        SymbolIcon { anchors.centerIn: parent; name: button.symbol; size: button.symbol === "QuimoSF" ? 12 : 11; color: Qt.rgba(1, 1, 1, 0.45) }
    }
    FocusRing { control: button; controlRadius: 5; inside: true }
}
