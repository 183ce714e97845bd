import QtQuick
import Quimo.Design

// A caption, note or warning line of a guided flow's panel; hidden while empty.
Text {
    textFormat: Text.PlainText
    property real tone: 0.55
    visible: text !== ""
    width: parent ? parent.width : implicitWidth
    wrapMode: Text.Wrap
    font: Design.small
    color: Qt.rgba(1, 1, 1, tone)
}
