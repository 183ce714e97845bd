import QtQuick
import QtQuick.Controls
import Quimo.Chat
import Quimo.Design

// A 32-point round button of the composer: a symbol or a glyph, optionally
// on a filled circle.
AbstractButton {
    // Where the keyboard is, and Return presses it as Space does.
    FocusRing {}
    Keys.onReturnPressed: event => { event.accepted = true; clicked() }
    id: root
    property string symbol
    property string glyph
    property real glyphOpacity: 0.4
    property bool filled: false
    // A faint circle behind the glyph while not filled.
    property bool plate: false
    property color fillColor: "white"

    implicitWidth: 32
    implicitHeight: 32
    hoverEnabled: true
    // Assistive tools press it as a click does; a disabled button does nothing.
    Accessible.onPressAction: if (root.enabled) root.clicked()

    background: Rectangle {
        radius: width / 2
        color: root.filled ? Qt.rgba(root.fillColor.r, root.fillColor.g, root.fillColor.b, 0.85)
                           : root.plate ? Qt.rgba(1, 1, 1, 0.06) : "transparent"
    }
    contentItem: Item {
        SymbolIcon {
            anchors.centerIn: parent
            visible: root.symbol !== ""
            name: root.symbol
            size: 13
            color: Qt.rgba(1, 1, 1, root.glyphOpacity)
        }
        Text {
            textFormat: Text.PlainText
            anchors.centerIn: parent
            visible: root.symbol === ""
            text: root.glyph
            color: Qt.rgba(1, 1, 1, root.glyphOpacity)
            font.family: Design.fontFamily
            font.pixelSize: 16
            font.weight: Font.DemiBold
        }
    }
}
