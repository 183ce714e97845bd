import QtQuick
import Quimo.Design

// A file name in a timeline row: one line, cut in the middle when too long.
NameText {
    property real level: 0.85
    property bool struck: false
    elide: Text.ElideMiddle
    font.family: Design.fontFamily
    font.pixelSize: 12
    font.weight: Font.Medium
    font.strikeout: struck
    color: Qt.rgba(1, 1, 1, level)
}
