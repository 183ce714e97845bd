import QtQuick
import QtQuick.Controls
import Quimo.Design
import Quimo.Main

// The column of tabs at the window's left edge. It keeps nothing of its own:
// the selected tab, the collapse flag and the guard are the router's, and a
// click or key only asks the router to switch.
FocusScope {
    id: sidebar
    required property MainRouter router
    // The entries are made once this turns true (after the window's first
    // frame: their buttons and symbols are not part of it).
    property bool ready: true
    readonly property bool collapsed: router.sidebarCollapsed
    readonly property real margin: collapsed ? 8 : 12

    width: collapsed ? 52 : 170
    Behavior on width {
        // Not before the first frame: a window opened narrow starts folded
        // rather than folding in front of the person.
        enabled: !Design.reduceMotion && sidebar.ready
        SpringNumberAnimation { spring: Design.springSmooth }
    }
    activeFocusOnTab: true

    // Up and down walk the tabs while the sidebar has the keyboard.
    Keys.onUpPressed: router.select(router.neighbour(-1))
    Keys.onDownPressed: router.select(router.neighbour(1))

    // A refused switch shakes the column.
    Connections {
        target: sidebar.router
        function onRefused() { shake.restart() }
    }
    SequentialAnimation {
        id: shake
        NumberAnimation { target: column; property: "x"; to: 6; duration: 50 }
        NumberAnimation { target: column; property: "x"; to: -6; duration: 80 }
        NumberAnimation { target: column; property: "x"; to: 3; duration: 60 }
        NumberAnimation { target: column; property: "x"; to: 0; duration: 50 }
    }

    Column {
        id: column
        width: parent.width
        spacing: 0

        Text {
            objectName: "sidebarTitle"
            visible: !sidebar.collapsed
            x: 16
            width: parent.width - 32
            topPadding: 8
            bottomPadding: 12
            text: "Quimo"
            color: "#EDEDF0"
            font.family: Design.fontFamily
            font.pixelSize: 22
            font.bold: true
            font.letterSpacing: -0.8
        }
        Item {
            visible: sidebar.collapsed
            width: 1
            height: 12
        }

        Column {
            x: sidebar.margin
            width: parent.width - 2 * sidebar.margin
            spacing: 2
            Repeater {
                model: sidebar.ready ? sidebar.router.sidebarTabs : []
                delegate: Loader {
                    id: entry
                    required property var modelData
                    readonly property bool active: sidebar.router.selectedTab === modelData.tab
                    objectName: "tab_" + modelData.tab
                    width: parent.width
                    sourceComponent: sidebar.collapsed ? iconEntry : fullEntry

                    Component {
                        id: fullEntry
                        GlassNavItem {
                            symbol: entry.modelData.symbol
                            label: entry.modelData.label
                            isActive: entry.active
                            // The sidebar takes the keyboard as one stop: its
                            // shown tab is where the keys are.
                            keyFocus: entry.active && sidebar.activeFocus
                            focusPolicy: Qt.NoFocus
                            onClicked: sidebar.router.select(entry.modelData.tab)
                        }
                    }
                    Component {
                        id: iconEntry
                        AbstractButton {
                            FocusRing { focused: entry.active && sidebar.activeFocus; inside: true }
                            implicitHeight: 36
                            focusPolicy: Qt.NoFocus
                            Accessible.role: Accessible.PageTab
                            Accessible.name: entry.modelData.label
                            Accessible.selected: entry.active
                            ToolTip.visible: hovered
                            ToolTip.delay: 600
                            ToolTip.text: entry.modelData.label
                            hoverEnabled: true
                            background: Rectangle {
                                radius: 10
                                color: entry.active ? Qt.rgba(1, 1, 1, 0.16) : "transparent"
                            }
                            contentItem: Item {
                                SymbolIcon {
                                    anchors.centerIn: parent
                                    name: entry.modelData.symbol
                                    size: entry.modelData.symbol === "QuimoSF" ? 17 : 15
                                    color: Qt.rgba(1, 1, 1, entry.active ? 0.95 : 0.45)
                                }
                            }
                            onClicked: sidebar.router.select(entry.modelData.tab)
                        }
                    }
                }
            }
        }
    }
}
