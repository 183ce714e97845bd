import QtQuick
import Quimo.Design

// "Click a demo file", bobbing gently under the mock window until the first click.
Column {
    id: hint
    spacing: 6
    property real offset: 4
    transform: Translate { y: hint.offset }
    SymbolIcon { anchors.horizontalCenter: parent.horizontalCenter; name: "arrow.up"; size: 16; color: Qt.rgba(Design.accent.r, Design.accent.g, Design.accent.b, 0.85) }
    Text {
        text: "CLICK A DEMO FILE"
        font.family: Design.small.family
        font.pixelSize: Design.small.pixelSize
        font.weight: Font.DemiBold
        font.letterSpacing: 0.8
        color: Qt.rgba(Design.accent.r, Design.accent.g, Design.accent.b, 0.85)
    }
    SequentialAnimation on offset {
        running: hint.visible && !Design.reduceMotion && Design.onScreen(hint.Window.visibility)
        loops: Animation.Infinite
        NumberAnimation { to: -4; duration: 1400; easing.type: Easing.InOutQuad }
        NumberAnimation { to: 4; duration: 1400; easing.type: Easing.InOutQuad }
    }
}
