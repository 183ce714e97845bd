import QtQuick
import QtQuick.Controls
import Quimo.Design

// A chosen thing of a guided flow's panel (a folder, a file, a destination):
// its symbol, its name, an optional note and a remove button.
Rectangle {
    id: chip
    property string symbol: "doc"
    property string name
    property string note
    property color noteColor: Qt.rgba(1, 1, 1, 0.35)
    property string removeLabel: "Remove " + name
    signal removed()
    readonly property real maxNameWidth: 220
    implicitWidth: row.implicitWidth + 24
    implicitHeight: row.implicitHeight + 12
    radius: 10
    color: Qt.rgba(0.753, 0.518, 0.988, 0.10)
    border.width: 0.8
    border.color: Qt.rgba(0.753, 0.518, 0.988, 0.45)

    Row {
        id: row
        anchors.centerIn: parent
        spacing: 4
        SymbolIcon {
            anchors.verticalCenter: parent.verticalCenter
            name: chip.symbol
            size: 11
            color: Qt.rgba(0.753, 0.518, 0.988, 0.85)
        }
        NameText {
            anchors.verticalCenter: parent.verticalCenter
            width: Math.min(implicitWidth, chip.maxNameWidth)
            name: chip.name
            elide: Text.ElideMiddle
            maximumLineCount: 1
            font: Design.small
            color: Qt.rgba(1, 1, 1, 0.85)
        }
        Text {
            textFormat: Text.PlainText
            anchors.verticalCenter: parent.verticalCenter
            visible: chip.note !== ""
            text: chip.note
            font: Design.small
            color: chip.noteColor
        }
        AbstractButton {
            // Where the keyboard is, and Return presses it as Space does.
            FocusRing {}
            Keys.onReturnPressed: event => { event.accepted = true; clicked() }
            objectName: "chipRemove"
            anchors.verticalCenter: parent.verticalCenter
            width: 16
            height: 16
            Accessible.name: chip.removeLabel
            onClicked: chip.removed()
            contentItem: SymbolIcon { name: "xmark"; size: 9; color: Qt.rgba(1, 1, 1, 0.35) }
        }
    }
}
