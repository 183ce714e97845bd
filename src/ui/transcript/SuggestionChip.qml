import QtQuick
import QtQuick.Controls
import Quimo.Design

// A follow-up the answer suggests: a pill with its label; pressing it sends
// its prompt, which also shows as the tooltip and in the context menu.
Item {
    id: chip
    objectName: "suggestionChip"
    property string label
    property string prompt
    signal chosen()
    implicitWidth: content.implicitWidth + 20
    implicitHeight: content.implicitHeight + 10
    Accessible.role: Accessible.Button
    Accessible.name: qsTr("Suggestion: %1").arg(label)
    Accessible.description: prompt
    Accessible.onPressAction: chip.chosen()

    Rectangle {
        anchors.fill: parent
        radius: height / 2
        color: Qt.rgba(1, 1, 1, area.containsMouse ? 0.10 : 0.06)
        border.width: 0.5
        border.color: Qt.rgba(1, 1, 1, 0.12)
    }
    Row {
        id: content
        anchors.centerIn: parent
        spacing: 5
        SymbolIcon {
            anchors.verticalCenter: parent.verticalCenter
            name: "arrow.turn.down.right"
            size: 10
            color: Qt.rgba(1, 1, 1, 0.6)
        }
        Text {
            objectName: "chipLabel"
            anchors.verticalCenter: parent.verticalCenter
            text: NameDisplay.text(chip.label)
            textFormat: Text.PlainText
            font: Design.caption
            color: Qt.rgba(1, 1, 1, 0.8)
        }
    }
    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        acceptedButtons: Qt.LeftButton | Qt.RightButton
        cursorShape: Qt.PointingHandCursor
        onClicked: mouse => mouse.button === Qt.RightButton ? menu.popup() : chip.chosen()
    }
    ToolTip.visible: area.containsMouse
    ToolTip.text: NameDisplay.text(chip.prompt)
    ToolTip.delay: 600
    Menu {
        id: menu
        MenuItem { text: NameDisplay.text(chip.prompt); enabled: false }
        MenuItem { text: qsTr("Send"); onTriggered: chip.chosen() }
    }
}
