import QtQuick
import Quimo.Design

// The quiet state of a pane: a faint symbol, a title and an optional line
// under it, centred in the space the caller gives it.
Item {
    id: panel
    property string icon
    property string title
    property string subtitle

    Column {
        anchors.centerIn: parent
        width: parent.width
        spacing: 8
        SymbolIcon {
            anchors.horizontalCenter: parent.horizontalCenter
            name: panel.icon
            size: 16
            color: "white"
            opacity: 0.15
        }
        Text {
            textFormat: Text.PlainText
            objectName: "emptyPanelTitle"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: panel.title
            font: Design.caption
            color: Qt.rgba(1, 1, 1, 0.35)
        }
        Text {
            textFormat: Text.PlainText
            objectName: "emptyPanelSubtitle"
            visible: panel.subtitle !== ""
            x: 20
            width: parent.width - 40
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: panel.subtitle
            font: Design.small
            color: Qt.rgba(1, 1, 1, 0.2)
        }
    }
}
