import QtQuick
import Quimo.Design

// The small upper-case line over a screen's headline, after its symbol.
Row {
    id: eyebrow
    property string symbol
    property string text
    property color color: Qt.rgba(1, 1, 1, 0.35)
    spacing: 6
    Accessible.role: Accessible.StaticText
    Accessible.name: text
    SymbolIcon {
        anchors.verticalCenter: parent.verticalCenter
        visible: eyebrow.symbol.length > 0
        name: eyebrow.symbol
        size: 10
        color: eyebrow.color
    }
    Text {
        textFormat: Text.PlainText
        anchors.verticalCenter: parent.verticalCenter
        text: eyebrow.text
        font.family: Design.micro.family
        font.pixelSize: Design.micro.pixelSize
        font.weight: Design.micro.weight
        font.letterSpacing: 0.8
        color: eyebrow.color
    }
}
