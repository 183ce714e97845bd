import QtQuick
import Quimo.Design

// One of the content-access answers: a tinted glass button with its symbol.
Rectangle {
    id: button
    property string label
    property string icon
    property color accent: Design.accent
    signal activated()
    implicitWidth: row.implicitWidth + 32
    implicitHeight: 44
    radius: 10
    color: Qt.rgba(accent.r, accent.g, accent.b, tap.pressed ? 0.34 : 0.24)
    border.width: 1
    border.color: Qt.rgba(accent.r, accent.g, accent.b, 0.65)
    scale: tap.pressed && !Design.reduceMotion ? 0.97 : 1
    Accessible.role: Accessible.Button
    Accessible.name: label
    // Assistive tools press it as a tap does.
    Accessible.onPressAction: button.activated()
    Row {
        id: row
        anchors.centerIn: parent
        spacing: 6
        SymbolIcon { anchors.verticalCenter: parent.verticalCenter; name: button.icon; size: 13; color: Qt.rgba(1, 1, 1, 0.85) }
        Text { textFormat: Text.PlainText; text: button.label; font: Design.body; color: Qt.rgba(1, 1, 1, 0.85) }
    }
    // Reached with Tab, pressed with Return, Enter or Space as a button is.
    activeFocusOnTab: true
    Keys.onPressed: event => {
        if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter || event.key === Qt.Key_Space) {
            event.accepted = true
            button.activated()
        }
    }
    FocusRing { controlRadius: button.radius }
    HoverHandler { cursorShape: Qt.PointingHandCursor }
    TapHandler { id: tap; onTapped: button.activated() }
}
