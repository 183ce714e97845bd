import QtQuick
import QtQuick.Controls
import Quimo.Content
import Quimo.Design
import Quimo.Main

// The main screens: the header across the top, the sidebar on the left and
// beside it the screen of the selected tab.
Item {
    id: content
    required property MainRouter router
    // Pause and quit, reachable without a tray (the tray's own controls).
    property var controls: null
    property var services: ({})
    property bool ready: true
    property DropIntake drops: null
    // The version corner; none: it is left empty.
    property UpdateStatus updates: null

    readonly property color hairline: Qt.rgba(1, 1, 1, 0.06)
    readonly property int headerHeight: 40

    // Ctrl and a digit pick the sidebar's tabs in their order.
    Repeater {
        model: content.router.sidebarTabs
        delegate: Item {
            required property var modelData
            required property int index
            Shortcut {
                sequence: "Ctrl+" + (index + 1)
                onActivated: content.router.select(modelData.tab)
            }
        }
    }

    Item {
        id: header
        objectName: "mainHeader"
        width: parent.width
        height: content.headerHeight

        Item {
            id: sidebarSpace
            width: sidebar.width
            height: parent.height
        }
        Rectangle {
            x: sidebarSpace.width
            width: 0.5
            height: parent.height
            color: content.hairline
        }
        Row {
            anchors.right: parent.right
            anchors.rightMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            spacing: 16
            // The pill is made when the first preparation shows: until then
            // it takes no room, and the first frame does not make it.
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
            // The running version, or the update button while a newer one is known.
            Loader {
                objectName: "versionCorner"
                anchors.verticalCenter: parent.verticalCenter
                active: content.updates !== null
                sourceComponent: content.updates && content.updates.updateAvailable ? updateButton : versionButton
            }
            Row {
                visible: content.controls !== null
                anchors.verticalCenter: parent.verticalCenter
                spacing: 12
                // On while Quimo watches the inbox, off while it is paused.
                Text {
                    objectName: "watchingLabel"
                    anchors.verticalCenter: parent.verticalCenter
                    text: content.controls && content.controls.paused ? "Paused" : "Watching"
                    color: content.controls && content.controls.paused ? Design.warning : Qt.rgba(1, 1, 1, 0.55)
                    font: Design.caption
                }
                GlassToggle {
                    objectName: "watchingSwitch"
                    anchors.verticalCenter: parent.verticalCenter
                    isOn: content.controls ? !content.controls.paused : false
                    onToggled: on => content.controls.paused = !on
                }
                GlassButton {
                    objectName: "quitButton"
                    anchors.verticalCenter: parent.verticalCenter
                    label: "Quit Quimo"
                    symbol: "power"
                    style: GlassButton.Style.Secondary
                    onClicked: content.controls.quit()
                }
            }
        }
    }
    Rectangle {
        id: headerLine
        y: header.height
        width: parent.width
        height: 0.5
        color: content.hairline
    }

    Item {
        id: body
        y: headerLine.y + headerLine.height
        width: parent.width
        height: parent.height - y
        clip: true

        Sidebar {
            id: sidebar
            objectName: "sidebar"
            router: content.router
            height: parent.height
        }
        Rectangle {
            x: sidebar.width
            width: 0.5
            height: parent.height
            color: content.hairline
        }
        ScreenHost {
            id: screens
            objectName: "screenHost"
            x: sidebar.width + 0.5
            width: parent.width - x
            height: parent.height
            router: content.router
            services: content.services
            ready: content.ready
            drops: content.drops
        }
    }

    Component {
        id: versionButton
        VersionButton {
            objectName: "versionButton"
            version: content.updates.currentVersion
            onClicked: content.router.showWhatsNew = true
        }
    }
    Component {
        id: updateButton
        UpdateAvailableButton {
            objectName: "updateButton"
            onClicked: content.updates.update()
        }
    }

    SheetsHost {
        anchors.fill: parent
        router: content.router
        updates: content.updates
    }
}
