import QtQuick
import QtQuick.Controls
import Quimo.Chat
import Quimo.Design

// The open guided flow's panel above the composer: its title with the way
// out, then the flow's own choices.
Rectangle {
    id: root
    required property ChatScreenModel screen
    readonly property ChatFlowPanels flows: screen.flows
    readonly property string flow: screen.activeFlow
    implicitHeight: body.implicitHeight + 32
    radius: 16
    color: Qt.rgba(1, 1, 1, 0.05)
    border.color: Qt.rgba(1, 1, 1, 0.10)
    border.width: 0.5
    opacity: 0
    Component.onCompleted: opacity = 1
    Behavior on opacity {
        enabled: !Design.reduceMotion
        SequentialAnimation {
            PauseAnimation { duration: 200 }
            NumberAnimation { duration: 220; easing.type: Easing.OutCubic }
        }
    }

    Column {
        id: body
        x: 16
        y: 16
        width: parent.width - 32
        spacing: 12

        ChatFlowHeader {
            width: parent.width
            title: ({ findFile: "Find a File", findInfo: "Find Information", cleanFolder: "Clean Up a Folder",
                      moveThings: "Move Things", setUpProject: "Set Up a Project",
                      renameFiles: "Rename These Properly" })[root.flow] ?? ""
            onExitRequested: root.screen.exitFlow()
        }
        Loader {
            width: parent.width
            sourceComponent: ({ findFile: findFile, findInfo: findInfo, cleanFolder: cleanFolder,
                                moveThings: moveThings, setUpProject: setUpProject,
                                renameFiles: renameFiles })[root.flow] ?? null
        }
    }

    Component { id: findFile; ChatFindFilePanel { flows: root.flows } }
    Component { id: findInfo; ChatFindInfoPanel { flows: root.flows } }
    Component { id: cleanFolder; ChatCleanFolderPanel { flows: root.flows } }
    Component { id: moveThings; ChatMovePanel { flows: root.flows } }
    Component { id: setUpProject; ChatProjectPanel { screen: root.screen } }
    Component { id: renameFiles; ChatRenamePanel { flows: root.flows } }
}
