import QtQuick
import Quimo.Design

// Text on the banner's dark glass: plain text (nothing from a file name or
// the service is read as markup), white at a fixed opacity.
Text {
    property real level: 0.85
    property int size: 13
    property int weight: Font.Medium

    textFormat: Text.PlainText
    color: Qt.rgba(1, 1, 1, level)
    font.family: Design.fontFamily
    font.pixelSize: size
    font.weight: weight
}
