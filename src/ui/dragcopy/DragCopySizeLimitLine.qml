import QtQuick
import QtQuick.Controls
import Quimo.Design

// The one line that names the files too large for a copy.
Item {
    id: line
    property string message
    property string names
    property bool increasedContrast: Design.increasedContrast

    implicitHeight: content.implicitHeight + 16

    Accessible.role: Accessible.StaticText
    Accessible.name: names + ". " + message

    // Square top corners, bottom corners rounded by 16.
    Item {
        anchors.fill: parent
        clip: true
        Rectangle {
            width: parent.width
            height: parent.height + 16
            y: -16
            radius: 16
            color: Qt.rgba(Design.warning.r, Design.warning.g, Design.warning.b, line.increasedContrast ? 0.22 : 0.12)
        }
    }

    Row {
        id: content
        x: 12
        y: 8
        width: line.width - 24
        spacing: 4
        Rectangle {
            id: mark
            width: 12
            height: 12
            radius: 6
            anchors.verticalCenter: parent.verticalCenter
            color: Qt.rgba(Design.warning.r, Design.warning.g, Design.warning.b, 0.85)
            Text {
                anchors.centerIn: parent
                text: "!"
                font: Design.nano
                color: "black"
            }
        }
        Text {
            textFormat: Text.PlainText
            objectName: "dragCopySizeLimitText"
            width: content.width - mark.width - content.spacing
            text: line.message
            font: Design.micro
            color: Qt.rgba(1, 1, 1, line.increasedContrast ? 0.85 : 0.55)
            elide: Text.ElideRight
            maximumLineCount: 1
        }
    }

    MouseArea {
        id: hover
        anchors.fill: parent
        hoverEnabled: true
        acceptedButtons: Qt.NoButton
    }
    ToolTip.visible: hover.containsMouse
    ToolTip.text: line.names + ": " + line.message
}
