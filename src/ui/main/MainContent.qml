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
    // The opaque colour the screens lie on, where it is known.
    property color backdrop: "transparent"

    readonly property color hairline: Qt.rgba(1, 1, 1, 0.06)
    // Tall enough for the standard button (pause and quit live here).
    readonly property int headerHeight: 52

    // Ctrl and a digit pick the sidebar's tabs in their order.
    Repeater {
        model: content.ready ? content.router.sidebarTabs : []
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
            // The pill is made from its file while a preparation shows: until
            // then it takes no room, and the first frame neither makes it nor
            // builds its types.
            PartLoader {
                objectName: "preparationLoader"
                anchors.verticalCenter: parent.verticalCenter
                shown: preparation.shown
                visible: shown
                address: "qrc:/Quimo/Content/FilePreparationIndicator.qml"
                initial: ({ objectName: "preparationIndicator", model: preparation })
                PreparationStatusModel {
                    id: preparation
                }
            }
            HelpGuideLink { anchors.verticalCenter: parent.verticalCenter; compact: true }
            // The running version, or the update button while a newer one is
            // known; that button is made from its file only once it is.
            Loader {
                objectName: "versionCorner"
                anchors.verticalCenter: parent.verticalCenter
                active: content.updates !== null && !content.updates.updateAvailable
                visible: active
                sourceComponent: versionButton
            }
            PartLoader {
                id: updateCorner
                anchors.verticalCenter: parent.verticalCenter
                shown: content.updates !== null && content.updates.updateAvailable
                visible: shown
                address: "qrc:/Quimo/Design/UpdateAvailableButton.qml"
                initial: ({ objectName: "updateButton" })
                Connections {
                    target: updateCorner.item
                    function onClicked() { content.updates.update() }
                }
            }
            Row {
                visible: content.controls !== null
                anchors.verticalCenter: parent.verticalCenter
                spacing: 12
                // On while Quimo watches the inbox, off while it is paused.
                Text {
                    textFormat: Text.PlainText
                    objectName: "watchingLabel"
                    anchors.verticalCenter: parent.verticalCenter
                    width: Math.min(implicitWidth, 460)
                    elide: Text.ElideRight
                    // Which inbox is not watched, and why, in place of "Watching".
                    text: content.controls && content.controls.paused ? "Paused"
                          : content.controls ? content.controls.watchLine : "Watching"
                    color: content.controls && (content.controls.paused || !content.controls.allWatched)
                           ? Design.warning : Qt.rgba(1, 1, 1, 0.55)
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
        objectName: "mainBody"
        // On a whole pixel: text laid half a pixel off snaps its glyphs up or
        // down one by one, and the line reads uneven.
        y: Math.floor(headerLine.y + headerLine.height)
        width: parent.width
        height: parent.height - y
        clip: true
        // The sidebar folds to its icons while the body is narrower than
        // this, from the first width it gets: a window opened at 700 starts
        // folded, as one narrowed to 700 does.
        readonly property int collapseBelow: 750
        Binding {
            target: content.router
            property: "sidebarCollapsed"
            when: body.width > 0
            value: body.width < body.collapseBelow
            restoreMode: Binding.RestoreNone
        }

        Sidebar {
            id: sidebar
            objectName: "sidebar"
            router: content.router
            height: parent.height
            ready: content.ready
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
            backdrop: content.backdrop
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

    SheetsHost {
        anchors.fill: parent
        router: content.router
        updates: content.updates
    }
}
