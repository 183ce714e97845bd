import QtQuick
import Quimo.Design

// The small upper-case heading over a group of settings or rows.
Text {
    id: root
    textFormat: Text.PlainText
    property string label
    property bool isHighlighted: false
    property bool increasedContrast: Design.increasedContrast

    text: label.toUpperCase()
    font.family: Design.micro.family
    font.pixelSize: Design.micro.pixelSize
    font.weight: Design.micro.weight
    font.letterSpacing: 0.8
    color: Qt.rgba(1, 1, 1, (isHighlighted ? 0.4 : 0.22) + (increasedContrast ? 0.1 : 0))
    bottomPadding: 8
    Accessible.role: Accessible.Heading
    Accessible.name: text
}
