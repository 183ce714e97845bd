import QtQuick
import Quimo.Chat
import Quimo.Design

// The chat tab: the empty state or the conversation, the sessions panel over
// them and the thread controls of an empty chat. Its state is made afresh
// each time the screen is created; the engine keeps what must survive.
Item {
    id: root
    required property ChatScreenServices services
    readonly property alias screen: model

    ChatScreenModel {
        id: model
        services: root.services
    }

    // The entrance: a short rise and fade, none under Reduce Motion.
    property bool isPresent: false
    opacity: isPresent || Design.reduceMotion ? 1 : 0
    transform: Translate { y: root.isPresent || Design.reduceMotion ? 0 : 20 }
    Behavior on opacity { enabled: !Design.reduceMotion; NumberAnimation { duration: 350; easing.type: Easing.OutCubic } }

    Component.onCompleted: {
        model.appeared()
        isPresent = true
    }
    Component.onDestruction: model.disappeared()

    Connections {
        target: Qt.application
        function onStateChanged() { model.applicationActiveChanged(Qt.application.state === Qt.ApplicationActive) }
    }

    DropArea {
        anchors.fill: parent
        keys: ["text/uri-list"]
        onDropped: drop => {
            model.attachFiles(drop.urls)
            drop.accept()
        }
    }

    ChatEmptyState {
        objectName: "chatEmptyState"
        anchors.fill: parent
        screen: model
        visible: model.showsEmptyState
    }

    ChatConversation {
        objectName: "chatConversation"
        anchors.fill: parent
        screen: model
        visible: !model.showsEmptyState
    }

    // A click anywhere outside the open panel closes it and reaches nothing below.
    MouseArea {
        anchors.fill: parent
        visible: model.showSessionsPanel
        onClicked: model.showSessionsPanel = false
    }

    ChatSessionsPanel {
        objectName: "chatSessionsPanel"
        screen: model
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        anchors.right: parent.right
        shown: model.showSessionsPanel
    }

    Row {
        objectName: "chatEmptyHeader"
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.topMargin: 8
        anchors.rightMargin: 12
        spacing: 8
        visible: model.showsEmptyHeader
        ChatResumeChip { screen: model; anchors.verticalCenter: parent.verticalCenter }
        ChatThreadHeader { screen: model; anchors.verticalCenter: parent.verticalCenter }
    }
}
