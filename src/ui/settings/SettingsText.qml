import QtQuick
import Quimo.Design

// A line of settings copy in white at the given strength.
Text {
    textFormat: Text.PlainText
    property real strength: 0.35
    property font face: Design.small
    font: face
    color: Qt.rgba(1, 1, 1, strength)
    wrapMode: Text.WordWrap
}
