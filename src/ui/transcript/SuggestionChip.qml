import QtQuick
import QtQuick.Controls
import Quimo.Design

// A follow-up the answer suggests: a pill with its label; pressing it sends
// its prompt, which also shows as the tooltip and in the context menu. Given
// less width than its label needs, the label is cut and the tooltip begins
// with the whole of it.
Item {
    id: chip
    objectName: "suggestionChip"
    property string label
    property string prompt
    // The tooltip's text.
    readonly property string help: (labelText.truncated ? NameDisplay.text(chip.label) + "\n" : "")
                                   + NameDisplay.text(chip.prompt)
    signal chosen()
    // The width the whole label needs, whatever width the chip is given.
    implicitWidth: symbol.width + content.spacing + labelText.implicitWidth + 20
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
            id: symbol
            anchors.verticalCenter: parent.verticalCenter
            name: "arrow.turn.down.right"
            size: 10
            color: Qt.rgba(1, 1, 1, 0.6)
        }
        Text {
            id: labelText
            objectName: "chipLabel"
            anchors.verticalCenter: parent.verticalCenter
            width: Math.max(0, Math.min(implicitWidth, chip.width - 20 - symbol.width - content.spacing))
            elide: Text.ElideRight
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
    ToolTip.text: chip.help
    ToolTip.delay: 600
    Menu {
        id: menu
        MenuItem { text: NameDisplay.text(chip.prompt); enabled: false }
        MenuItem { text: qsTr("Send"); onTriggered: chip.chosen() }
    }
}
