import QtQuick
import Quimo.Design

// The paragraph under a screen's headline.
Text {
    textFormat: Text.PlainText
    font.family: Design.fontFamily
    font.pixelSize: 15
    font.weight: Font.Medium
    lineHeight: 1.2
    color: Qt.rgba(1, 1, 1, 0.55)
    wrapMode: Text.WordWrap
    Accessible.role: Accessible.StaticText
    Accessible.name: text
}
