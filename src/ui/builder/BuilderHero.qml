import QtQuick
import Quimo.Design

// The step's heading: "STEP n OF 4", a title and one line under it.
Column {
    id: root
    property string stepText
    property string title
    property string subtitle
    property int titleSize: 28
    spacing: 10
    Text {
        textFormat: Text.PlainText
        text: root.stepText
        font.family: Design.fontFamily
        font.pixelSize: 10
        font.weight: Font.DemiBold
        font.letterSpacing: 0.8
        color: Qt.rgba(1, 1, 1, 0.35)
    }
    Text {
        textFormat: Text.PlainText
        width: root.width
        text: root.title
        elide: Text.ElideRight
        font.family: Design.fontFamily
        font.pixelSize: root.titleSize
        font.weight: Font.Black
        font.letterSpacing: root.titleSize > 24 ? -0.8 : -0.6
        color: Qt.rgba(1, 1, 1, 0.85)
    }
    Text {
        textFormat: Text.PlainText
        visible: root.subtitle.length > 0
        width: root.width
        text: root.subtitle
        wrapMode: Text.Wrap
        font: Design.body
        color: Qt.rgba(1, 1, 1, 0.55)
    }
}
