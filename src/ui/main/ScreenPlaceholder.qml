import QtQuick
import Quimo.Design
import Quimo.Main

// Stands in for a screen that is not part of Quimo yet: its name and one line
// on what it will show.
Item {
    id: placeholder
    property string title
    property string text

    Column {
        anchors.centerIn: parent
        width: Math.min(parent.width - 64, 480)
        spacing: 8
        Text {
            textFormat: Text.PlainText
            objectName: "placeholderTitle"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: placeholder.title
            color: "#EDEDF0"
            font: Design.title
        }
        Text {
            textFormat: Text.PlainText
            objectName: "placeholderText"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            text: placeholder.text
            color: Qt.rgba(1, 1, 1, 0.55)
            font: Design.body
        }
    }
}
