import QtQuick
import Quimo.Chat
import Quimo.Design

// The chat tab: the empty state or the conversation, the sessions panel over
// them and the thread controls of an empty chat. Its state is made afresh
// each time the screen is created; the engine keeps what must survive.
Item {
    id: root
    required property ChatScreenServices services
    // The Projects screen's services, for the new-project sheet's checks; may be null.
    property QtObject projectServices: null
    readonly property alias screen: model
    // What holds the surface mode across tab switches (the window's router,
    // with its `chatSurfaceMode`); none: each screen starts on the empty chat.
    property QtObject surfaceHolder: null

    ChatScreenModel {
        id: model
        services: root.services
        surfaceMode: root.surfaceHolder ? root.surfaceHolder.chatSurfaceMode : "emptyChat"
        onSurfaceModeChanged: {
            if (root.surfaceHolder && root.surfaceHolder.chatSurfaceMode !== surfaceMode)
                root.surfaceHolder.chatSurfaceMode = surfaceMode
        }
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

    // The folder the guided first chat should look at.
    FilePicker {
        id: folderPicker
        title: "Look at this folder"
        acceptLabel: "Look at this folder"
        mode: FilePicker.Folder
        onChosen: urls => model.firstChatFolderPicked(urls[0])
    }
    Connections {
        target: model
        function onPickFirstChatFolder() { folderPicker.open() }
        function onHideApplication() {
            if (root.Window.window)
                root.Window.window.hide()
        }
    }

    DropArea {
        anchors.fill: parent
        keys: ["text/uri-list"]
        onDropped: drop => {
            model.attachFiles(drop.urls)
            drop.accept()
        }
    }

    // The Project Builder's steps take the place of the conversation.
    readonly property bool showsProjectBuilder: root.services !== null && root.services.projectBuilder !== null
                                                && model.surfaceMode.startsWith("projectBuilderStep")
    onShowsProjectBuilderChanged: builderSurface.follow()
    Loader {
        id: builderSurface
        objectName: "projectBuilderSurface"
        anchors.fill: parent
        z: 1
        Component.onCompleted: follow()
        // Made by its address, so that the chat module needs the builder's only while it shows.
        function follow() {
            if (root.showsProjectBuilder && !item)
                setSource("qrc:/Quimo/Builder/ProjectBuilderSurface.qml", { controller: root.services.projectBuilder })
            else if (!root.showsProjectBuilder && item)
                source = ""
        }
    }

    // Only the surface on show is made: the first frame waits for nothing
    // that cannot be seen.
    Loader {
        anchors.fill: parent
        active: model.showsEmptyState
        visible: !root.showsProjectBuilder
        sourceComponent: ChatEmptyState {
            objectName: "chatEmptyState"
            screen: model
        }
    }

    PartLoader {
        anchors.fill: parent
        shown: !model.showsEmptyState
        visible: !root.showsProjectBuilder
        address: "qrc:/Quimo/Chat/ChatConversation.qml"
        initial: ({ objectName: "chatConversation", screen: model })
    }

    // A click anywhere outside the open panel closes it and reaches nothing below.
    MouseArea {
        anchors.fill: parent
        visible: model.showSessionsPanel
        onClicked: model.showSessionsPanel = false
    }

    // Made when first opened, then kept so that it can slide out again.
    PartLoader {
        id: sessions
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        anchors.right: parent.right
        shown: model.showSessionsPanel
        kept: true
        address: "qrc:/Quimo/Chat/ChatSessionsPanel.qml"
        initial: ({ objectName: "chatSessionsPanel", screen: model, shown: true })
        Binding {
            target: sessions.item
            when: sessions.item !== null
            property: "shown"
            value: model.showSessionsPanel
        }
    }

    // The header of an empty chat, made when first shown and then kept: a
    // conversation has its own header and opens without this one.
    Loader {
        objectName: "chatEmptyHeader"
        property bool made: false
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.topMargin: 8
        anchors.rightMargin: 12
        visible: model.showsEmptyHeader
        active: visible || made
        onLoaded: made = true
        sourceComponent: Row {
            spacing: 8
            ChatResumeChip { screen: model; anchors.verticalCenter: parent.verticalCenter }
            ChatThreadHeader { screen: model; anchors.verticalCenter: parent.verticalCenter }
        }
    }

    // The new project's sheet, made once the set-up-project flow opens (so
    // that it is there to spring in when asked for) and then kept.
    PartLoader {
        anchors.fill: parent
        z: 1000
        shown: model.activeFlow === "setUpProject" || model.showProjectDraftSheet
        kept: true
        address: "qrc:/Quimo/Chat/ChatProjectDraftSheet.qml"
        initial: ({ objectName: "newProjectSheet", screen: model, services: root.projectServices })
    }

    // Above the composer, where the guide's choices were.
    FilePickerNote {
        picker: folderPicker
        z: 2
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 140
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(parent.width - 48, 520)
        horizontalAlignment: Text.AlignHCenter
    }
}
