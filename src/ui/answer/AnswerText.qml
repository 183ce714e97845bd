import QtQuick
import Quimo.Answer
import Quimo.Design

// Text of an answer on the dark glass: always plain (nothing the service
// writes is read as markup), white at a fixed opacity, in the interface font.
// A screen reader reads it as a label, its words as shown.
Text {
    property real level: 0.85
    property int size: 13
    property int weight: Font.Normal
    property bool mono: false

    textFormat: Text.PlainText
    color: Qt.rgba(1, 1, 1, level)
    font.family: mono ? Design.monoCaption.family : Design.fontFamily
    font.pixelSize: size
    font.weight: weight
    Accessible.role: Accessible.StaticText
    Accessible.name: text
}
