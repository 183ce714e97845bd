import QtQuick
import Quimo.Answer
import QtQuick.Controls
import Quimo.Design

// A small square icon button of a row: brighter while the pointer is over it.
Item {
    id: button
    property string icon
    property string help
    property real iconSize: 10
    signal clicked()

    implicitWidth: 22
    implicitHeight: 22
    Accessible.role: Accessible.Button
    Accessible.name: help
    Accessible.onPressAction: button.clicked()

    Rectangle {
        anchors.fill: parent
        radius: 5
        color: Qt.rgba(1, 1, 1, area.containsMouse ? 0.10 : 0.05)
    }
    SymbolIcon {
        anchors.centerIn: parent
        name: button.icon
        size: button.iconSize
        color: Qt.rgba(1, 1, 1, area.containsMouse ? 0.75 : 0.45)
    }
    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: button.clicked()
    }
    ToolTip.visible: area.containsMouse && help.length > 0
    ToolTip.text: help
    ToolTip.delay: 600
}
