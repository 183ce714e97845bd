import QtQuick
import QtQuick.Controls
import Quimo.Chat
import Quimo.Design

// "New thread" and the sessions button, side by side.
Row {
    id: root
    required property ChatScreenModel screen
    spacing: 8

    AbstractButton {
        // Where the keyboard is, and Return presses it as Space does.
        FocusRing {}
        Keys.onReturnPressed: event => { event.accepted = true; clicked() }
        objectName: "headerNewThread"
        anchors.verticalCenter: parent.verticalCenter
        enabled: root.screen.headerNewThreadEnabled
        implicitHeight: 44
        implicitWidth: newLabel.implicitWidth + 8
        Accessible.name: "New thread"
        onClicked: root.screen.beginNewThread()
        contentItem: Text {
            id: newLabel
            text: "New thread"
            color: Qt.rgba(1, 1, 1, parent.enabled ? 0.55 : 0.25)
            font: Design.caption
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }
    }

    AbstractButton {
        // Where the keyboard is, and Return presses it as Space does.
        FocusRing {}
        Keys.onReturnPressed: event => { event.accepted = true; clicked() }
        objectName: "sessionsButton"
        anchors.verticalCenter: parent.verticalCenter
        enabled: root.screen.sessionsButtonEnabled
        implicitWidth: 44
        implicitHeight: 44
        Accessible.name: "Sessions"
        onClicked: root.screen.showSessionsPanel = !root.screen.showSessionsPanel
        contentItem: Item {
            Column {
                anchors.centerIn: parent
                spacing: 3
                Repeater {
                    model: 3
                    Rectangle {
                        width: 14; height: 1.6; radius: 0.8
                        color: Qt.rgba(1, 1, 1, root.screen.showSessionsPanel ? 0.85 : 0.55)
                    }
                }
            }
        }
    }
}
