import QtQuick
import QtQuick.Controls
import Quimo.Design
import Quimo.History
import Quimo.Banner

// The History screen: every record Quimo keeps of what it did, with an
// All / Projects filter, a search, four orders and sections by day or by
// project. Each line can take its record back.
Item {
    id: screen
    property var router
    property HistoryScreenServices services: null

    HistoryListModel {
        id: history
        objectName: "historyModel"
        services: screen.services
        // Kept hidden, the screen takes the saves' reads in when it is shown.
        onScreen: screen.visible
    }
    // The log says when each list reaches the screen. A screen kept hidden
    // says nothing of a frame that does not show it.
    ScreenLog { id: frames; component: "History" }
    Connections {
        target: history
        function onModelReset() {
            if (screen.visible)
                frames.onNextFrame(history.count + " rows")
        }
    }

    // The screen comes in as it is shown; hidden, it goes back at once, so
    // that nothing moves while nobody sees it.
    property bool shown: false
    opacity: shown || Design.reduceMotion ? 1 : 0
    transform: Translate { y: screen.shown || Design.reduceMotion ? 0 : 20
        Behavior on y { enabled: !Design.reduceMotion && screen.visible; SpringNumberAnimation { spring: Design.springPage } } }
    Behavior on opacity { enabled: !Design.reduceMotion && screen.visible; SpringNumberAnimation { spring: Design.springPage } }
    // Made hidden, the screen waits for arrive(): its rows are made then
    // already, and it comes in when its tab is shown.
    Component.onCompleted: {
        if (visible)
            arrive()
    }
    // Shown. A first screenful read ahead, or the whole list read while the
    // screen was kept, is there as it shows: its first frame shows it.
    function arrive() {
        shown = true
        list.forceActiveFocus()
        if (history.count > 0)
            frames.onNextFrame(history.count + " rows")
    }
    // Hidden, to be shown again later as a screen made afresh: every record,
    // no search, at the top, nothing pointed at (set while nobody sees it, so
    // that the next arrival has nothing to do but show).
    function leave() {
        shown = false
        history.searchText = ""
        history.projectsOnly = false
        list.hoveredIndex = -1
        list.selectedIndex = -1
        list.edgeAsked = ""
        list.positionViewAtBeginning()
    }

    Row {
        id: filterBar
        anchors.top: parent.top
        anchors.topMargin: 20
        anchors.left: parent.left
        anchors.leftMargin: 28
        spacing: 12

        Rectangle {
            width: tabs.implicitWidth + 6
            height: tabs.implicitHeight + 6
            radius: height / 2
            color: Qt.rgba(1, 1, 1, 0.06)
            Row {
                id: tabs
                anchors.centerIn: parent
                Repeater {
                    model: [{ title: "All", projects: false }, { title: "Projects", projects: true }]
                    delegate: Rectangle {
                        id: tab
                        required property var modelData
                        readonly property bool current: history.projectsOnly === modelData.projects
                        objectName: "historyFilter" + modelData.title
                        width: tabText.implicitWidth + 32
                        height: tabText.implicitHeight + 12
                        radius: height / 2
                        color: current ? Qt.rgba(1, 1, 1, 0.14) : "transparent"
                        border.width: current ? 0.5 : 0
                        border.color: Qt.rgba(1, 1, 1, 0.08)
                        Accessible.role: Accessible.PageTab
                        Accessible.name: modelData.title
                        Accessible.selected: current
                        Accessible.onPressAction: history.projectsOnly = tab.modelData.projects
                        // Reached by Tab; Space or Return chooses it, as a click does.
                        activeFocusOnTab: true
                        Keys.onSpacePressed: history.projectsOnly = tab.modelData.projects
                        Keys.onReturnPressed: history.projectsOnly = tab.modelData.projects
                        FocusRing { controlRadius: tab.radius; inside: true }
                        Text {
                            id: tabText
                            textFormat: Text.PlainText
                            anchors.centerIn: parent
                            text: tab.modelData.title
                            font.pixelSize: 11
                            font.weight: tab.current ? Font.DemiBold : Font.Normal
                            color: Qt.rgba(1, 1, 1, tab.current ? 0.9 : 0.45)
                        }
                        TapHandler { onTapped: history.projectsOnly = tab.modelData.projects }
                    }
                }
            }
        }

        Rectangle {
            id: sortButton
            objectName: "historySortButton"
            width: sortRow.implicitWidth + 16
            height: 22
            radius: 11
            anchors.verticalCenter: parent.verticalCenter
            color: Qt.rgba(1, 1, 1, 0.06)
            border.width: 0.5
            border.color: Qt.rgba(1, 1, 1, 0.10)
            Row {
                id: sortRow
                anchors.centerIn: parent
                spacing: 4
                SymbolIcon { id: sortSymbol; name: history.sortIcon; size: 10; color: Qt.rgba(1, 1, 1, 0.55); anchors.verticalCenter: parent.verticalCenter }
                Text {
                    textFormat: Text.PlainText
                    // Where the bundled set lacks the key's symbol, its title stands in.
                    visible: !sortSymbol.visible
                    text: history.sortTitle(history.sortKey)
                    font.pixelSize: 10
                    color: Qt.rgba(1, 1, 1, 0.55)
                    anchors.verticalCenter: parent.verticalCenter
                }
                Text { text: "\u25BE"; font.pixelSize: 8; color: Qt.rgba(1, 1, 1, 0.55); anchors.verticalCenter: parent.verticalCenter }
            }
            HoverHandler { id: sortHover }
            ToolTip.visible: sortHover.hovered || (activeFocus && Design.keyboardFocus)
            ToolTip.text: history.sortHelp
            Accessible.role: Accessible.Button
            Accessible.name: history.sortHelp
            Accessible.onPressAction: openMenu(false)
            function openMenu(underIt) {
                sortMenu.active = true
                if (underIt)
                    sortMenu.item.menu.popup(sortButton, 0, sortButton.height + 2)
                else
                    sortMenu.item.menu.popup()
            }
            // Reached by Tab; Space, Return or the menu key opens the orders.
            activeFocusOnTab: true
            Keys.onSpacePressed: openMenu(true)
            Keys.onReturnPressed: openMenu(true)
            Keys.onMenuPressed: openMenu(true)
            FocusRing { controlRadius: sortButton.radius }
            TapHandler { onTapped: sortButton.openMenu(false) }
            // Made on the first click: the screen opens without it.
            Loader {
                id: sortMenu
                active: false
                sourceComponent: Item {
                    readonly property alias menu: menu
                    Menu {
                        id: menu
                        Repeater {
                            model: history.sortKeys
                            delegate: MenuItem {
                                required property string modelData
                                text: history.sortTitle(modelData)
                                // The current order is marked by a checkmark in place of its
                                // own symbol; there is no box to tick.
                                icon.source: Design.symbolSource(Design.symbolFile(history.sortKey === modelData ? "checkmark" : history.sortIconOf(modelData)), palette.windowText)
                                icon.color: "transparent"
                                Accessible.checked: history.sortKey === modelData
                                onTriggered: history.sortKey = modelData
                            }
                        }
                    }
                }
            }
        }
    }

    Rectangle {
        id: search
        anchors.right: parent.right
        anchors.rightMargin: 28
        anchors.verticalCenter: filterBar.verticalCenter
        width: 200
        height: searchField.implicitHeight + 12
        radius: 6
        color: Qt.rgba(1, 1, 1, 0.04)
        border.width: 0.5
        border.color: Qt.rgba(1, 1, 1, 0.08)
        FocusRing { focused: searchField.activeFocus; controlRadius: 6; always: true }
        SymbolIcon { id: glass; name: "magnifyingglass"; size: 12; color: Qt.rgba(1, 1, 1, 0.35); x: 8; anchors.verticalCenter: parent.verticalCenter }
        TextInput {
            id: searchField
            objectName: "historySearch"
            activeFocusOnTab: true
            Accessible.role: Accessible.EditableText
            Accessible.name: "Search files"
            anchors.left: glass.right
            anchors.leftMargin: 8
            anchors.right: clear.visible ? clear.left : parent.right
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            font: Design.caption
            color: Qt.rgba(1, 1, 1, 0.75)
            clip: true
            text: history.searchText
            // Keys that came in together are searched for once, when the
            // last of them is in: a search of fifty thousand records for
            // each key in turn would keep the last key's result waiting.
            onTextEdited: Qt.callLater(searchField.search)
            // Left with Tab before that turn came (keys typed fast, or a busy
            // machine), the search lands first: the list the keyboard goes to
            // is not remade under it a moment later, its chosen line lost.
            onActiveFocusChanged: if (!activeFocus && searchField && history) searchField.search()
            function search() { history.searchText = text }
            Text {
                visible: searchField.text.length === 0
                text: "Search files..."
                font: Design.caption
                color: Qt.rgba(1, 1, 1, 0.35)
            }
        }
        Text {
            id: clear
            visible: history.searchText.length > 0
            anchors.right: parent.right
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            text: "\u2715"
            font.pixelSize: 11
            color: Qt.rgba(1, 1, 1, 0.35)
            HoverHandler { id: clearHover }
            ToolTip.visible: clearHover.hovered
            ToolTip.text: "Clear search"
            TapHandler { onTapped: history.searchText = "" }
        }
    }

    FocusRing { control: list; focused: list.activeFocus && list.selectedIndex < 0; controlRadius: 6 }

    Column {
        objectName: "historyEmpty"
        visible: history.ready && history.count === 0
        anchors.centerIn: list
        spacing: 8
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "No activity yet"
            font: Design.heading
            color: Qt.rgba(1, 1, 1, 0.55)
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Files will appear here as Quimo processes them."
            font: Design.caption
            color: Qt.rgba(1, 1, 1, 0.35)
        }
    }

    ListView {
        id: list
        objectName: "historyList"
        Accessible.name: "History"
        anchors.top: filterBar.bottom
        anchors.topMargin: 12
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.leftMargin: 28
        anchors.rightMargin: 28
        anchors.bottomMargin: 20
        clip: true
        spacing: 2
        visible: history.count > 0
        model: history
        // Only the rows in view are made: the screen opens on them alone,
        // and a row scrolled in takes one scrolled out.
        reuseItems: true
        cacheBuffer: 0
        boundsBehavior: Flickable.StopAtBounds
        // The row under the pointer and the row last clicked.
        property int hoveredIndex: -1
        property int selectedIndex: -1
        // The record of the chosen row: the rows remade (the whole list read
        // after its first screenful, a search landed), it stays chosen
        // where it is now listed, with the keyboard on it.
        property string selectedEntry: ""
        onSelectedIndexChanged: if (selectedIndex < 0) selectedEntry = ""
        // Home or End was pressed: the list keeps to that end while the rest
        // fills in and the rows take their heights (which moves where the
        // first row starts too), until it is moved. The whole list read, the
        // rows made at that end still take their heights after it is placed
        // there, from the height the rows made so far let it guess: placed
        // once, it stayed a few pixels short of the end.
        property string edgeAsked: ""
        function keepToTheEdge() {
            if (edgeAsked === "end")
                positionViewAtEnd()
            else if (edgeAsked === "beginning")
                positionViewAtBeginning()
        }
        onMovementStarted: edgeAsked = ""
        onContentHeightChanged: if (edgeAsked !== "" && history.ready) Qt.callLater(list.keepToTheEdge)
        Connections {
            target: history
            function onModelReset() {
                list.hoveredIndex = -1
                list.selectedIndex = list.selectedEntry !== "" ? history.rowOfEntry(list.selectedEntry) : -1
                list.edgeAsked = ""
            }
            function onReadyChanged() {
                if (list.edgeAsked !== "" && history.ready)
                    Qt.callLater(list.keepToTheEdge)
            }
        }
        // A bar to drag and the keys that reach either end: fifty thousand
        // rows are too many for the wheel alone.
        ScrollBar.vertical: ScrollBar {
            objectName: "historyScrollBar"
            policy: ScrollBar.AsNeeded
            // Its drag moves the list as the person means: no end is kept.
            onPressedChanged: if (pressed) list.edgeAsked = ""
        }
        activeFocusOnTab: true
        HistoryListKeys {
            id: rowKeys
            list: list
            onOpenRequested: index => history.open(index)
        }
        Keys.onPressed: event => {
            list.edgeAsked = ""
            if (rowKeys.pressed(event))
                return
            switch (event.key) {
            case Qt.Key_Home:
                list.positionViewAtBeginning()
                list.edgeAsked = "beginning"
                break
            case Qt.Key_End:
                list.positionViewAtEnd()
                list.edgeAsked = "end"
                break
            case Qt.Key_PageDown:
                list.contentY = Math.min(list.contentY + list.height, list.originY + list.contentHeight - list.height)
                break
            case Qt.Key_PageUp:
                list.contentY = Math.max(list.contentY - list.height, list.originY)
                break
            default:
                return
            }
            event.accepted = true
        }
        // Space previews the hovered row, else the one clicked, and closes
        // the preview again.
        Keys.onSpacePressed: event => {
            const path = history.filePath(list.hoveredIndex >= 0 ? list.hoveredIndex : list.selectedIndex)
            event.accepted = path.length > 0 && QuickLook.toggle(path)
        }
        section.property: "section"
        section.criteria: ViewSection.FullString
        section.labelPositioning: ViewSection.InlineLabels | ViewSection.CurrentLabelAtStart
        section.delegate: Rectangle {
            id: header
            required property string section
            width: ListView.view.width
            height: section.length > 0 ? headerText.implicitHeight + 16 : 0
            radius: 6
            visible: section.length > 0
            color: Qt.rgba(0.16, 0.16, 0.18, 0.96)
            readonly property string color_: history.sectionColorOf(section)
            Row {
                x: 12
                spacing: 6
                anchors.verticalCenter: parent.verticalCenter
                Rectangle {
                    visible: header.color_.length > 0
                    width: 6; height: 6; radius: 3
                    color: Design.hex(header.color_)
                    anchors.verticalCenter: parent.verticalCenter
                }
                NameText {
                    id: headerText
                    name: header.section.toUpperCase()
                    font.pixelSize: 10
                    font.weight: Font.DemiBold
                    font.letterSpacing: 0.8
                    color: Qt.rgba(1, 1, 1, 0.35)
                }
            }
        }
        delegate: HistoryRow {
            id: historyRow
            width: ListView.view.width
            selected: index === list.selectedIndex
            onSelectedChanged: if (selected) list.selectedEntry = entryId
            keyFocus: selected && list.activeFocus
            filePathOf: index => history.filePath(index)
            onPointed: (index, hovered, clicked) => {
                if (hovered)
                    list.hoveredIndex = index
                else if (list.hoveredIndex === index)
                    list.hoveredIndex = -1
                if (clicked) {
                    list.selectedIndex = index
                    list.forceActiveFocus()
                }
            }
            onUndoRequested: index => history.undo(index)
            onRevealRequested: index => history.reveal(index)
            onOpenRequested: index => history.open(index)
            onAskRequested: index => history.ask(index)
            onRecheckRequested: index => history.recheck(index)
            ListView.onReused: recheckRequested(index)
            Connections {
                target: history
                function onFilesChanged() { historyRow.recheckRequested(historyRow.index) }
            }
        }
    }
}
