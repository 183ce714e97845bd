import QtQuick
import Quimo.Design

// Plain text of the transcript on the dark background: never read as markup,
// in a type-scale font, white at a fixed opacity.
Text {
    textFormat: Text.PlainText
    font: Design.caption
    color: Qt.rgba(1, 1, 1, 0.85)
}
