import QtQuick
import Quimo.Design

// What the service said about the plan: an upper-case label and its text.
BuilderCard {
    id: root
    property string label
    property string text
    implicitHeight: Math.max(body.implicitHeight, 12) + 20
    Text {
        textFormat: Text.PlainText
        x: 14
        y: 10
        width: 60
        text: root.label.toUpperCase()
        font.family: Design.fontFamily
        font.pixelSize: 10
        font.bold: true
        font.letterSpacing: 1.4
        color: Qt.rgba(1, 1, 1, 0.35)
    }
    Text {
        id: body
        x: 84
        y: 10
        width: root.width - 98
        text: root.text
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font: Design.body
        color: Qt.rgba(1, 1, 1, 0.55)
    }
}
