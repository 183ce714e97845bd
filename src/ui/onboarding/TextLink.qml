import QtQuick
import Quimo.Design

// An underlined text that acts like a button, at least 44 points high. Its
// text is drawn as written, never as markup: a caller that puts a name in it
// passes the name through the name display.
Item {
    id: link
    property alias text: label.text
    property alias font: label.font
    property string accessibleName: label.text
    signal activated()
    implicitWidth: Math.max(44, label.implicitWidth)
    implicitHeight: 44
    Accessible.role: Accessible.Link
    Accessible.name: accessibleName
    Accessible.onPressAction: link.activated()
    Text {
        id: label
        textFormat: Text.PlainText
        anchors.centerIn: parent
        font.family: Design.caption.family
        font.pixelSize: Design.caption.pixelSize
        font.weight: Font.DemiBold
        font.underline: true
        color: Qt.rgba(1, 1, 1, 0.85)
    }
    // Reached with Tab, pressed with Return, Enter or Space as a button is.
    activeFocusOnTab: true
    Keys.onPressed: event => {
        if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter || event.key === Qt.Key_Space) {
            event.accepted = true
            link.activated()
        }
    }
    FocusRing { controlRadius: 4 }
    HoverHandler { cursorShape: Qt.PointingHandCursor }
    TapHandler { onTapped: link.activated() }
}
