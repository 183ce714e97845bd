import QtQuick
import QtQuick.Controls
import Quimo.Content
import Quimo.Design
import Quimo.Arrival
import Quimo.Chat

// The main window. Its screens come with the navigation; until then it keeps
// the two controls that must be reachable without a tray: pause and quit.
ApplicationWindow {
    id: window
    required property var controls
    // The file-manager hand-off waiting for the user's answer.
    required property FinderSortConfirmation finderSort
    // What the chat screen works with.
    required property ChatScreenServices chatServices
    // Set by the application once the first frame is on screen: what is not
    // in that frame is made after it.
    property bool firstFrameShown: false

    width: 1100
    height: 700
    minimumWidth: 760
    minimumHeight: 520
    visible: true
    title: "Quimo"
    color: "#161618"
    palette.window: "#1c1c1f"
    palette.windowText: "#e8e8ec"
    palette.base: "#242428"
    palette.text: "#e8e8ec"
    palette.button: "#242428"
    palette.buttonText: "#e8e8ec"
    palette.highlight: "#3b82f6"
    palette.highlightedText: "white"
    palette.mid: "#3a3a3f"
    palette.light: "#2c2c31"
    palette.dark: "#121214"
    palette.midlight: "#2a2a2e"

    menuBar: MenuBar {
        Menu {
            id: helpMenu
            objectName: "helpMenu"
            title: "Help"
            // The entries are made when the menu first opens: they are not
            // part of the first frame, and making them costs the start-up.
            onAboutToShow: {
                if (count > 0)
                    return
                addItem(helpBookEntry.createObject(helpMenu.contentItem))
                addItem(helpSeparator.createObject(helpMenu.contentItem))
                addItem(guideEntry.createObject(helpMenu.contentItem))
            }
        }
    }
    Component {
        id: helpBookEntry
        MenuItem {
            text: "Quimo Help"
            onTriggered: QuimoHelp.openBook()
        }
    }
    Component {
        id: helpSeparator
        MenuSeparator {}
    }
    Component {
        id: guideEntry
        MenuItem {
            text: "Online User Guide"
            onTriggered: Qt.openUrlExternally(QuimoHelp.guideURL)
        }
    }

    onFirstFrameShownChanged: {
        if (!firstFrameShown)
            return
        finderSortLayer.setSource("qrc:/Quimo/Arrival/FinderSortLayer.qml", { confirmation: window.finderSort })
        chatScreen.setSource("qrc:/Quimo/Chat/ChatScreen.qml",
                             { objectName: "chatScreen", services: window.chatServices })
    }

    // A click outside every text field ends the editing, in every window.
    TextFieldDismissal {}

    GlassSurface {
        anchors.fill: parent
        depth: Design.AppChrome
        backdrop: window.color

        // Plain rows, not a layout: the layouts module would be loaded for
        // this bar alone before the first frame.
        Item {
            x: 16
            y: 12
            width: window.width - 32
            height: Math.max(leading.height, trailing.height)

            Row {
                id: leading
                anchors.verticalCenter: parent.verticalCenter
                spacing: 12
                SymbolIcon { anchors.verticalCenter: parent.verticalCenter; name: "QuimoSF"; size: 18; color: "white" }
                Text { anchors.verticalCenter: parent.verticalCenter; text: "Quimo"; color: "white"; font: Design.heading }
            }
            Row {
                id: trailing
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                spacing: 12
                // The pill is made when the first preparation shows: until
                // then it takes no room, and the first frame does not make it.
                Loader {
                    objectName: "preparationLoader"
                    anchors.verticalCenter: parent.verticalCenter
                    active: preparation.shown
                    visible: active
                    sourceComponent: FilePreparationIndicator {
                        objectName: "preparationIndicator"
                        model: preparation
                    }
                    PreparationStatusModel {
                        id: preparation
                    }
                }
                HelpGuideLink { anchors.verticalCenter: parent.verticalCenter; compact: true }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: window.controls.paused ? "Paused" : "Watching"
                    color: window.controls.paused ? "orange" : Qt.rgba(1, 1, 1, 0.55)
                    font: Design.caption
                }
                GlassToggle {
                    objectName: "pauseSwitch"
                    anchors.verticalCenter: parent.verticalCenter
                    isOn: window.controls.paused
                    onToggled: on => window.controls.paused = on
                }
                GlassButton {
                    objectName: "quitButton"
                    anchors.verticalCenter: parent.verticalCenter
                    label: "Quit Quimo"
                    symbol: "power"
                    style: GlassButton.Style.Secondary
                    onClicked: window.controls.quit()
                }
            }
        }

        // The chat tab. The sidebar and the other tabs come with the
        // navigation; until then the chat fills the window below the bar.
        // It is named by its file, so that its types are compiled only
        // when it is made, off the main thread.
        Loader {
            id: chatScreen
            objectName: "chatScreenLoader"
            anchors.fill: parent
            anchors.topMargin: 52
            asynchronous: true
        }
    }

    // Its requests arrive over D-Bus, whose door opens after the first frame.
    // Named by its file, like the chat screen, so that its views are loaded
    // only then.
    Loader {
        id: finderSortLayer
        objectName: "finderSortLoader"
    }
}
