import QtQuick
import QtQuick.Controls
import Quimo.Answer
import Quimo.Design

// One attached file: its type icon and name. In a sent message it highlights
// under the pointer, shows its path as a tooltip and a click reveals it; in the
// composer (`removable`) it has a remove button and ignores hover and clicks.
Item {
    id: chip
    objectName: "attachedFileChip"
    required property string path
    property bool removable: false
    property string tooltip: ""
    property string icon: ""
    readonly property string name: path.substring(path.lastIndexOf("/") + 1)
    readonly property bool highlighted: !removable && area.containsMouse
    // The sent message, for the file's preview and drag (see FileHandle).
    property var message: null
    signal revealRequested()
    signal removeRequested()

    implicitWidth: content.implicitWidth + 6 + (removable ? 4 : 10)
    implicitHeight: content.implicitHeight + 8

    Rectangle {
        anchors.fill: parent
        radius: 8
        color: Qt.rgba(1, 1, 1, chip.highlighted ? 0.10 : 0.06)
        border.width: 0.5
        border.color: Qt.rgba(1, 1, 1, chip.highlighted ? 0.16 : 0.10)
    }
    FileHandle {
        id: area
        hoverEnabled: !chip.removable
        enabled: !chip.removable
        message: chip.removable ? null : chip.message
        attachedPath: chip.path
        cursorShape: chip.removable ? Qt.ArrowCursor : Qt.PointingHandCursor
        onClickedThrough: chip.revealRequested()
    }
    ToolTip.visible: area.containsMouse && chip.tooltip.length > 0
    ToolTip.text: NameDisplay.text(chip.tooltip)
    ToolTip.delay: 600

    Row {
        id: content
        x: 6
        y: 4
        spacing: 6
        FileTypeIcon {
            anchors.verticalCenter: parent.verticalCenter
            entry: ({ icon: chip.icon })
            size: 14
        }
        NameText {
            objectName: "chipName"
            anchors.verticalCenter: parent.verticalCenter
            width: Math.min(implicitWidth, 240)
            name: chip.name
            textFormat: Text.PlainText
            elide: Text.ElideMiddle
            maximumLineCount: 1
            font.family: Design.fontFamily
            font.pixelSize: 11
            font.weight: Font.Medium
            color: Qt.rgba(1, 1, 1, 0.82)
        }
        Rectangle {
            objectName: "removeButton"
            visible: chip.removable
            anchors.verticalCenter: parent.verticalCenter
            width: 14
            height: 14
            radius: 7
            color: Qt.rgba(1, 1, 1, 0.08)
            Accessible.role: Accessible.Button
            Accessible.name: qsTr("Remove %1").arg(NameDisplay.text(chip.name))
            SymbolIcon { anchors.centerIn: parent; name: "xmark"; size: 8; color: Qt.rgba(1, 1, 1, 0.55) }
            MouseArea { anchors.fill: parent; onClicked: chip.removeRequested() }
        }
    }
}
