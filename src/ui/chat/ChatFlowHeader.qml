import QtQuick
import QtQuick.Controls
import Quimo.Design

// The first row of every guided flow's panel: its title and the way out.
Item {
    id: root
    property string title
    signal exitRequested()
    implicitHeight: Math.max(label.implicitHeight, exit.implicitHeight)
    SectionLabel {
        id: label
        label: root.title
        bottomPadding: 0
    }
    AbstractButton {
        // Where the keyboard is, and Return presses it as Space does.
        FocusRing {}
        Keys.onReturnPressed: event => { event.accepted = true; clicked() }
        id: exit
        objectName: "flowPanelExit"
        anchors.right: parent.right
        anchors.baseline: label.baseline
        implicitWidth: exitText.implicitWidth
        implicitHeight: exitText.implicitHeight
        Accessible.name: "Exit " + root.title
        onClicked: root.exitRequested()
        contentItem: Text {
            id: exitText
            text: "esc to exit"
            font: Design.small
            color: Qt.rgba(1, 1, 1, 0.35)
        }
    }
}
