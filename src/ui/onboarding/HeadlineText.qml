import QtQuick
import Quimo.Design

// A screen's large headline; each line stays one line.
Text {
    textFormat: Text.PlainText
    wrapMode: Text.NoWrap
    elide: Text.ElideRight
    font.family: Design.fontFamily
    font.pixelSize: 48
    font.weight: Font.Black
    font.letterSpacing: -1.4
    color: Qt.rgba(1, 1, 1, 0.85)
    Accessible.role: Accessible.Heading
    Accessible.name: text
}
