import QtQuick
import QtQuick.Controls
import Quimo.Design
import Quimo.Banner
import Quimo.History
import Quimo.Dashboard

// The home tab: a greeting, the time reclaimed this month, the newest
// history records (each can be taken back) and what still waits in the
// inbox folders. Everything it shows comes from live queries; the screen
// itself keeps only its entrance.
Item {
    id: screen
    property var router
    property DashboardServices services: null

    readonly property bool compact: width < 600

    DashboardModel {
        id: dashboard
        objectName: "dashboardModel"
        services: screen.services
    }
    HistoryListModel {
        id: recent
        objectName: "recentActivityModel"
        limit: 20
        // A large drop's records come in a few rows a frame: each row made
        // holds its frame for a few milliseconds.
        rowsPerStep: 3
        services: screen.services ? screen.services.history : null
        onFilesChanged: recentList.recheckAll()
    }
    // The next few rows once the last were laid out (after this frame's polish).
    Connections {
        target: screen.Window.window
        enabled: recent.stepping
        function onAfterAnimating() { recent.step() }
    }

    property bool shown: false
    opacity: shown || Design.reduceMotion ? 1 : 0
    transform: Translate { y: screen.shown || Design.reduceMotion ? 0 : 20
        Behavior on y { enabled: !Design.reduceMotion; NumberAnimation { duration: 450; easing.type: Easing.OutCubic } } }
    Behavior on opacity { enabled: !Design.reduceMotion; NumberAnimation { duration: 450; easing.type: Easing.OutCubic } }
    Component.onCompleted: shown = true

    Text {
        id: greeting
        objectName: "dashboardGreeting"
        x: 24
        y: 20
        width: screen.width - 48
        bottomPadding: 4
        textFormat: Text.StyledText
        // The name is the user's own text: escaped before it is styled.
        text: dashboard.greeting
              + (dashboard.userName.length > 0 ? "<b>, " + NameDisplay.markup(dashboard.userName) + "</b>" : "")
              + ". It's <b>" + dashboard.dateText + "</b>."
        font: Design.body
        color: Qt.rgba(1, 1, 1, 0.55)
        elide: Text.ElideRight
        maximumLineCount: 1
    }

    GlassSurface {
        id: topCard
        objectName: "reclaimedCard"
        depth: Design.Card
        anchors.top: greeting.bottom
        anchors.topMargin: 16
        x: 24
        width: screen.width - 48
        height: hero.implicitHeight + 40
        ReclaimedHeroCard {
            id: hero
            x: 20
            y: 20
            width: parent.width - 40
            amount: dashboard.amount
            caption: dashboard.caption
        }
    }

    Item {
        id: middle
        anchors.top: topCard.bottom
        anchors.topMargin: 16
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 20
        x: 24
        width: screen.width - 48
        readonly property real half: (height - 16) / 2

        GlassSurface {
            id: activityCard
            objectName: "activityCard"
            depth: Design.Card
            width: screen.compact ? middle.width : middle.width - 250 - 16
            height: screen.compact ? middle.half : middle.height

            Item {
                id: activityHeader
                x: 16
                y: 16
                width: parent.width - 32
                height: activityTitle.implicitHeight + 8
                Text { id: activityTitle; text: "Recent Activity"; font: Design.heading; color: Qt.rgba(1, 1, 1, 0.85) }
                Item {
                    objectName: "seeHistoryLink"
                    visible: recent.count > 0 && !!screen.router
                    anchors.right: parent.right
                    anchors.verticalCenter: activityTitle.verticalCenter
                    width: seeRow.implicitWidth
                    height: seeRow.implicitHeight
                    Row {
                        id: seeRow
                        spacing: 3
                        Text { id: seeText; text: "See History"; font.pixelSize: 12; font.weight: Font.Medium; color: Qt.rgba(1, 1, 1, 0.35) }
                        SymbolIcon { name: "chevron.right"; size: 9; color: Qt.rgba(1, 1, 1, 0.35); anchors.verticalCenter: seeText.verticalCenter }
                    }
                    Accessible.role: Accessible.Link
                    Accessible.name: "See History"
                    Accessible.onPressAction: screen.router.request("history")
                    TapHandler { onTapped: screen.router.request("history") }
                    PressKeys { objectName: "seeHistoryLinkKeys"; anchors.margins: -3; radius: 4; onPressed: screen.router.request("history") }
                }
            }

            ListView {
                id: recentList
                objectName: "recentActivityList"
                anchors.top: activityHeader.bottom
                anchors.bottom: parent.bottom
                anchors.bottomMargin: 8
                x: 8
                width: parent.width - 16
                visible: recent.count > 0
                clip: true
                spacing: 2
                boundsBehavior: Flickable.StopAtBounds
                model: recent
                // Records coming in at the top take the rows of those leaving
                // at the bottom, rather than each being made anew.
                reuseItems: true
                cacheBuffer: 0
                signal recheckAll()
                // The row under the pointer: Space previews its file, and
                // closes the preview again.
                property int hoveredIndex: -1
                // The line the keyboard chose (HistoryListKeys).
                property int selectedIndex: -1
                activeFocusOnTab: true
                HistoryListKeys {
                    id: recentKeys
                    list: recentList
                    onOpenRequested: i => recent.open(i)
                }
                Keys.onPressed: event => recentKeys.pressed(event)
                Connections {
                    target: recent
                    function onModelReset() { recentList.hoveredIndex = -1; recentList.selectedIndex = -1 }
                    // The row pointed at moved: the pointer finds the one under it again.
                    // The chosen line stays with its record as others come and go.
                    function onRowsInserted(parent, first, last) {
                        recentList.hoveredIndex = -1
                        if (recentList.selectedIndex >= first)
                            recentList.selectedIndex += last - first + 1
                    }
                    function onRowsRemoved(parent, first, last) {
                        recentList.hoveredIndex = -1
                        if (recentList.selectedIndex > last)
                            recentList.selectedIndex -= last - first + 1
                        else if (recentList.selectedIndex >= first)
                            recentList.selectedIndex = Math.min(first, recent.count - 1)
                    }
                }
                Keys.onSpacePressed: event => {
                    const shown = recentList.hoveredIndex >= 0 ? recentList.hoveredIndex : recentList.selectedIndex
                    const path = shown >= 0 ? recent.filePath(shown) : ""
                    event.accepted = path.length > 0 && QuickLook.toggle(path)
                }
                delegate: HistoryRow {
                    id: activityRow
                    width: ListView.view.width
                    detailed: false
                    selected: index === recentList.selectedIndex
                    keyFocus: selected && recentList.activeFocus
                    filePathOf: i => recent.filePath(i)
                    onPointed: (i, hovered) => {
                        if (hovered) {
                            recentList.hoveredIndex = i
                            recentList.forceActiveFocus()
                        } else if (recentList.hoveredIndex === i) {
                            recentList.hoveredIndex = -1
                        }
                    }
                    onUndoRequested: i => recent.undo(i)
                    onRevealRequested: i => recent.reveal(i)
                    onOpenRequested: i => recent.open(i)
                    onAskRequested: i => recent.ask(i)
                    onRecheckRequested: i => recent.recheck(i)
                    ListView.onReused: recheckRequested(index)
                    Connections {
                        target: recentList
                        function onRecheckAll() { recent.recheck(activityRow.index) }
                    }
                }
            }

            FocusRing { control: recentList; focused: recentList.activeFocus && recentList.selectedIndex < 0; controlRadius: 6 }

            Column {
                objectName: "activityEmpty"
                visible: recent.ready && recent.count === 0
                anchors.centerIn: recentList
                spacing: 8
                Text { anchors.horizontalCenter: parent.horizontalCenter; text: "No activity yet"; font: Design.caption; color: Qt.rgba(1, 1, 1, 0.35) }
                Text { anchors.horizontalCenter: parent.horizontalCenter; text: "Files will appear here as Quimo processes them."; font: Design.small; color: Qt.rgba(1, 1, 1, 0.2) }
            }
        }

        InboxCard {
            id: inboxCard
            objectName: "inboxCard"
            services: screen.services
            x: screen.compact ? 0 : middle.width - 250
            y: screen.compact ? middle.half + 16 : 0
            width: screen.compact ? middle.width : 250
            height: screen.compact ? middle.half : middle.height
        }
    }
}
