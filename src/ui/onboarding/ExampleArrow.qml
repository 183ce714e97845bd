import QtQuick
import Quimo.Design

// A 44-point arrow that steps through the examples by hand.
Rectangle {
    id: arrow
    property string symbol
    property string label
    signal activated()
    objectName: label
    width: 44
    height: 44
    radius: 10
    color: Qt.rgba(1, 1, 1, tap.pressed ? 0.12 : 0.06)
    opacity: enabled ? 1 : 0.4
    scale: tap.pressed && !Design.reduceMotion ? 0.95 : 1
    Accessible.role: Accessible.Button
    Accessible.name: label
    Accessible.onPressAction: if (arrow.enabled) arrow.activated()
    Accessible.description: "Shows an example and pauses automatic playback"
    SymbolIcon { anchors.centerIn: parent; name: arrow.symbol; size: 14; color: Qt.rgba(1, 1, 1, 0.85) }
    // Reached with Tab, pressed with Return, Enter or Space as a button is.
    activeFocusOnTab: true
    Keys.onPressed: event => {
        if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter || event.key === Qt.Key_Space) {
            event.accepted = true
            if (arrow.enabled) arrow.activated()
        }
    }
    FocusRing { controlRadius: arrow.radius }
    TapHandler { id: tap; onTapped: arrow.activated() }
}
