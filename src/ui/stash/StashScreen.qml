import QtQuick
import QtQuick.Controls
import Quimo.Design
import Quimo.Stash
import Quimo.Banner

// The Stash screen: the files parked in the stash folder, as cards or rows,
// with their time left and their actions, and the life new files are given.
Item {
    id: screen
    property var router
    property StashScreenServices services: null
    property bool showConfig: false
    // The settings were asked for once: they are made, and kept.
    property bool configMade: false
    onShowConfigChanged: if (showConfig) configMade = true

    // The log says when each list reaches the screen.
    ScreenLog { id: frames; component: "Stash" }
    StashListModel {
        id: stash
        objectName: "stashModel"
        services: screen.services
        // The rows changed: the index pointed at may name another file now.
        // A screen kept hidden says nothing of a frame that does not show it.
        // The action of the chosen file the keyboard is on, to take it back
        // once the reading has made the file's line anew.
        onModelAboutToBeReset: {
            screen.keptAction = screen.chosenAction()
            screen.keptPath = screen.pointedPath
        }
        // The keyboard's choice stays on its file, wherever the reading puts
        // it, or goes to the file now in its place when it went.
        onModelReset: {
            const keyAt = screen.keyIndex
            const keyPath = screen.pointedPath
            screen.pointedIndex = -1
            if (keyAt >= 0 && stash.count > 0) {
                const same = stash.rowOfPath(keyPath)
                screen.keyChoose(same >= 0 ? same : Math.min(keyAt, stash.count - 1))
            } else {
                screen.keyIndex = -1
            }
            if (screen.visible)
                frames.onNextFrame(stash.count + " items")
            Qt.callLater(screen.keysBack)
        }
    }

    // The screen comes in as it is shown; hidden, it goes back at once, so
    // that nothing moves while nobody sees it.
    property bool shown: false
    opacity: shown || Design.reduceMotion ? 1 : 0
    transform: Translate { y: screen.shown || Design.reduceMotion ? 0 : 20
        Behavior on y { enabled: !Design.reduceMotion && screen.visible; SpringNumberAnimation { spring: Design.springPage } } }
    Behavior on opacity { enabled: !Design.reduceMotion && screen.visible; SpringNumberAnimation { spring: Design.springPage } }
    // Made hidden, the screen waits for arrive(): its cards are made then
    // already, and it comes in when its tab is shown.
    Component.onCompleted: {
        fresh = visible
        if (visible)
            arrive()
    }
    // Made shown, its making has just reconciled the folder and the records.
    property bool fresh: false
    // Shown. Records read ahead are there as the screen is made: its first
    // frame shows them.
    function arrive() {
        if (!fresh)
            stash.appear()
        fresh = false
        shown = true
        // The files take the keyboard; with none, the screen's first control
        // does, where a look of its place would say nothing.
        if (stash.count > 0)
            content.forceActiveFocus()
        if (stash.ready)
            frames.onNextFrame(stash.count + " items")
    }
    // Hidden, to be shown again later as a screen made afresh: at the top,
    // its settings folded and nothing pointed at (set while nobody sees it,
    // so that the next arrival has nothing to do but show).
    function leave() {
        shown = false
        showConfig = false
        pointedIndex = -1
        keyIndex = -1
        list.positionViewAtBeginning()
        grid.positionViewAtBeginning()
    }
    // The file Space previews: the row or card last pointed at.
    property int pointedIndex: -1
    function point(index, clicked) {
        pointedIndex = index
        keyIndex = -1
        if (clicked)
            content.forceActiveFocus()
    }
    // The file the keys chose (the pointer's choice shows no more than a
    // hover does), -1 for none.
    property int keyIndex: -1
    function keyChoose(index) {
        pointedIndex = index
        keyIndex = index
    }
    // The keyboard is on the files: on the screen's files themselves or on
    // the actions of the one chosen (the views hold those).
    readonly property bool keysOnFiles: content.activeFocus || list.activeFocus || grid.activeFocus
    // The file the keyboard chose: it shows its actions while the keyboard is
    // in use there.
    function keyChosen(index) { return index === keyIndex && keysOnFiles && Design.keyboardFocus }
    // The path of the file chosen, as it was when chosen: what a reading of
    // the files looks for again.
    readonly property string pointedPath: stash.pathAt(pointedIndex)
    // The files were read again: where the keyboard was on the actions of a
    // file no longer chosen (its file went, or moved to another line), or
    // went to nothing with them, the files take it back.
    // On the action it was on when the file was read again, if the file and
    // the action are still there (another file now in its place is chosen,
    // but its actions wait for Tab).
    function keysBack() {
        const action = stash.pathAt(keyIndex) === keptPath ? keptAction : ""
        keptAction = ""
        const now = Window.activeFocusItem
        let among = false
        let holder = null
        for (let up = now; up && !among; up = up.parent) {
            if (!holder && up.keyChosen !== undefined)
                holder = up
            among = up === content
        }
        const fell = !now || now === Window.contentItem || String(now).indexOf("Overlay") >= 0
                     || (among && !(holder && holder.keyChosen))
        if (!visible || !fell)
            return
        const line = action !== "" && keyIndex >= 0 ? (grid.chosen ? grid : list).itemAtIndex(keyIndex) : null
        const button = line ? namedIn(line, action) : null
        if (button && button.visible && button.takeKeys)
            button.takeKeys()
        else
            content.forceActiveFocus()
    }
    property string keptAction: ""
    property string keptPath: ""
    // The name of the chosen file's action that holds the keyboard, or "".
    function chosenAction() {
        let action = ""
        for (let up = Window.activeFocusItem; up && up !== content; up = up.parent) {
            if (action === "" && up.takeKeys !== undefined)
                action = up.objectName
            if (up.keyChosen !== undefined)
                return up.keyChosen ? action : ""
        }
        return ""
    }
    function namedIn(item, name) {
        if (item.objectName === name)
            return item
        for (let i = 0; i < item.children.length; ++i) {
            const found = namedIn(item.children[i], name)
            if (found)
                return found
        }
        return null
    }
    // A menu of the header closed: the keyboard goes back to its button
    // unless something else took it meanwhile.
    function keysBackTo(item) {
        const now = Window.activeFocusItem
        if (item.visible && (!now || now === Window.contentItem || String(now).indexOf("Overlay") >= 0))
            item.forceActiveFocus()
    }

    Item {
        id: headerBar
        anchors.top: parent.top
        anchors.topMargin: 20
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: 24
        anchors.rightMargin: 24
        height: 40
        clip: true

        // The title and the settings swap places: the title leaves towards
        // the leading edge, the settings come in from the trailing one.
        Row {
            id: titleRow
            opacity: screen.showConfig ? 0 : 1
            visible: opacity > 0
            x: screen.showConfig ? -24 : 0
            Behavior on x { SpringNumberAnimation { spring: Design.springDefault } }
            Behavior on opacity { SpringNumberAnimation { spring: Design.springDefault } }
            anchors.verticalCenter: parent.verticalCenter
            Column {
                spacing: 2
                Text { text: "Stash"; font: Design.heading; color: Qt.rgba(1, 1, 1, 0.85) }
                Text { textFormat: Text.PlainText; objectName: "stashCount"; text: stash.countLine; font: Design.small; color: Qt.rgba(1, 1, 1, 0.35) }
            }
        }
        Row {
            opacity: screen.showConfig ? 0 : 1
            visible: opacity > 0
            Behavior on opacity { SpringNumberAnimation { spring: Design.springDefault } }
            anchors.right: gear.left
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            spacing: 12

            Rectangle {
                id: sortButton
                objectName: "stashSortButton"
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
                    SymbolIcon { id: sortSymbol; name: stash.sortIcon; size: 10; color: Qt.rgba(1, 1, 1, 0.55); anchors.verticalCenter: parent.verticalCenter }
                    Text {
                        textFormat: Text.PlainText
                        visible: !sortSymbol.visible
                        text: stash.sortTitle(stash.sortKey)
                        font.pixelSize: 10
                        color: Qt.rgba(1, 1, 1, 0.55)
                        anchors.verticalCenter: parent.verticalCenter
                    }
                    Text { text: "\u25BE"; font.pixelSize: 8; color: Qt.rgba(1, 1, 1, 0.55); anchors.verticalCenter: parent.verticalCenter }
                }
                HoverHandler { id: sortHover }
                ToolTip.visible: sortHover.hovered || (sortKeys.activeFocus && Design.keyboardFocus)
                ToolTip.text: stash.sortHelp
                Accessible.role: Accessible.Button
                Accessible.name: stash.sortHelp
                Accessible.onPressAction: openMenu()
                function openMenu() {
                    sortMenu.active = true
                    // Under the button, ending where it ends: the button
                    // sits near the window's trailing edge, which a menu
                    // opened at the pointer would run into.
                    const menu = sortMenu.item.menu
                    menu.popup(sortButton, sortButton.width - menu.implicitWidth, sortButton.height + 4)
                }
                TapHandler { onTapped: sortButton.openMenu() }
                PressKeys {
                    id: sortKeys
                    radius: sortButton.radius
                    onPressed: sortButton.openMenu()
                    Keys.onMenuPressed: sortButton.openMenu()
                }
                // Made on the first click: the first frame shows no menu.
                Loader {
                    id: sortMenu
                    active: false
                    sourceComponent: Item {
                        readonly property alias menu: menu
                        Menu {
                            id: menu
                            objectName: "stashSortMenu"
                            // Kept this far inside the window at any size.
                            margins: 8
                            onClosed: Qt.callLater(screen.keysBackTo, sortKeys)
                            Repeater {
                                model: stash.sortKeys
                                delegate: MenuItem {
                                    required property string modelData
                                    text: stash.sortTitle(modelData)
                                    // The current order is marked by a checkmark in place of its
                                    // own symbol; there is no box to tick.
                                    icon.source: Design.symbolSource(Design.symbolFile(stash.sortKey === modelData ? "checkmark" : stash.sortIconOf(modelData)), palette.windowText)
                                    icon.color: "transparent"
                                    Accessible.checked: stash.sortKey === modelData
                                    onTriggered: stash.sortKey = modelData
                                }
                            }
                        }
                    }
                }
            }

            // The layout's two tabs, each its symbol, named by its tooltip.
            Rectangle {
                width: modes.implicitWidth + 6
                height: modes.implicitHeight + 6
                radius: height / 2
                anchors.verticalCenter: parent.verticalCenter
                color: Qt.rgba(1, 1, 1, 0.06)
                Row {
                    id: modes
                    anchors.centerIn: parent
                    Repeater {
                        model: [{ mode: "grid", symbol: "square.grid.2x2", label: "Grid" },
                                { mode: "list", symbol: "list.bullet", label: "List" }]
                        delegate: Rectangle {
                            id: modeTab
                            required property var modelData
                            readonly property bool current: stash.viewMode === modelData.mode
                            objectName: "stashMode" + modelData.label
                            width: 30; height: 22; radius: 11
                            color: current ? Qt.rgba(1, 1, 1, 0.14) : "transparent"
                            border.width: current ? 0.5 : 0
                            border.color: Qt.rgba(1, 1, 1, 0.08)
                            Accessible.role: Accessible.Button
                            Accessible.name: modelData.label
                            Accessible.checked: current
                            Accessible.onPressAction: stash.viewMode = modeTab.modelData.mode
                            SymbolIcon {
                                objectName: "stashModeSymbol"
                                anchors.centerIn: parent
                                name: modeTab.modelData.symbol
                                size: 11
                                color: Qt.rgba(1, 1, 1, modeTab.current ? 0.9 : 0.45)
                            }
                            HoverHandler { id: modeHover }
                            ToolTip.visible: modeHover.hovered || (modeKeys.activeFocus && Design.keyboardFocus)
                            ToolTip.text: modelData.label
                            TapHandler { onTapped: stash.viewMode = modeTab.modelData.mode }
                            PressKeys { id: modeKeys; radius: modeTab.radius; onPressed: stash.viewMode = modeTab.modelData.mode }
                        }
                    }
                }
            }
        }

        // The settings are made the first time they are asked for, hidden,
        // and come in from there: the screen opens without them.
        Loader {
            anchors.left: parent.left
            anchors.right: gear.left
            anchors.rightMargin: 12
            anchors.top: parent.top
            anchors.bottom: parent.bottom
            active: screen.configMade
            sourceComponent: Item {
                id: settings
                property bool made: false
                Component.onCompleted: made = true
                Row {
                    id: settingsRow
                    opacity: screen.showConfig && settings.made ? 1 : 0
                    visible: opacity > 0
                    transform: Translate {
                        x: screen.showConfig ? 0 : 24
                        Behavior on x { SpringNumberAnimation { spring: Design.springDefault } }
                    }
                    Behavior on opacity { SpringNumberAnimation { spring: Design.springDefault } }
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 8
                    SymbolIcon { name: "folder"; size: 11; color: Qt.rgba(1, 1, 1, 0.35); anchors.verticalCenter: parent.verticalCenter }
                    Text {
                        textFormat: Text.PlainText
                        objectName: "stashFolder"
                        text: NameDisplay.text(stash.folderLabel)
                        font: Design.monoCaption
                        color: Qt.rgba(1, 1, 1, 0.55)
                        elide: Text.ElideMiddle
                        anchors.verticalCenter: parent.verticalCenter
                    }
                    SymbolIcon {
                        name: "arrow.up.right"; size: 9; color: Qt.rgba(1, 1, 1, 0.2)
                        anchors.verticalCenter: parent.verticalCenter
                        HoverHandler { id: openHover }
                        ToolTip.visible: openHover.hovered || (openKeys.activeFocus && Design.keyboardFocus)
                        ToolTip.text: "Open in your file manager"
                        Accessible.role: Accessible.Button
                        Accessible.name: "Open in your file manager"
                        Accessible.onPressAction: stash.openFolder()
                        TapHandler { onTapped: stash.openFolder() }
                        PressKeys { id: openKeys; radius: 3; onPressed: stash.openFolder() }
                    }
                }
                // The life of new files, and what it changes.
                Column {
                    opacity: screen.showConfig && settings.made ? 1 : 0
                    visible: opacity > 0
                    transform: Translate {
                        x: screen.showConfig ? 0 : 24
                        Behavior on x { SpringNumberAnimation { spring: Design.springDefault } }
                    }
                    Behavior on opacity { SpringNumberAnimation { spring: Design.springDefault } }
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 3
                    Row {
                        anchors.right: parent.right
                        spacing: 2
                        Repeater {
                            model: [{ days: 3, label: "3 days" }, { days: 7, label: "7 days" }, { days: 30, label: "1 month" }]
                            delegate: Rectangle {
                                id: life
                                required property var modelData
                                objectName: "stashLife" + modelData.days
                                readonly property bool current: stash.lifeDays === modelData.days
                                width: lifeText.implicitWidth + 16; height: 22; radius: 6
                                color: current ? Qt.rgba(1, 1, 1, 0.14) : Qt.rgba(1, 1, 1, 0.06)
                                Text { textFormat: Text.PlainText; id: lifeText; anchors.centerIn: parent; text: life.modelData.label; font: Design.small; color: Qt.rgba(1, 1, 1, life.current ? 0.9 : 0.45) }
                                Accessible.role: Accessible.Button
                                Accessible.name: life.modelData.label
                                Accessible.checked: life.current
                                Accessible.onPressAction: stash.lifeDays = life.modelData.days
                                TapHandler { onTapped: stash.lifeDays = life.modelData.days }
                                PressKeys { radius: life.radius; onPressed: stash.lifeDays = life.modelData.days }
                            }
                        }
                    }
                    Text {
                        objectName: "stashLifeCaption"
                        anchors.right: parent.right
                        text: "Applies to future files only"
                        font: Design.micro
                        color: Qt.rgba(1, 1, 1, 0.2)
                    }
                }
            }
        }

        Rectangle {
            id: gear
            objectName: "stashGear"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            width: 28; height: 28; radius: 6
            color: screen.showConfig ? Qt.rgba(1, 1, 1, 0.08) : "transparent"
            SymbolIcon { anchors.centerIn: parent; name: screen.showConfig ? "xmark" : "gearshape"; size: 12; color: Qt.rgba(1, 1, 1, screen.showConfig ? 0.55 : 0.35) }
            Accessible.role: Accessible.Button
            Accessible.name: screen.showConfig ? "Close Stash settings" : "Stash settings"
            Accessible.onPressAction: screen.showConfig = !screen.showConfig
            TapHandler { onTapped: screen.showConfig = !screen.showConfig }
            PressKeys { radius: gear.radius; onPressed: screen.showConfig = !screen.showConfig }
        }
    }

    Text {
        id: attention
        objectName: "stashAttention"
        visible: stash.needsAttention
        anchors.top: headerBar.bottom
        anchors.topMargin: 12
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: 24
        anchors.rightMargin: 24
        wrapMode: Text.WordWrap
        text: "Some Stash actions need attention. Files remain tracked. Check file access or Trash, then try again."
        font: Design.small
        color: Qt.rgba(1, 1, 1, 0.55)
    }

    Item {
        id: content
        objectName: "stashContent"
        focus: true
        // Tab reaches the files; the arrows, Home and End choose one (its
        // actions come, and Tab goes on to them), Return shows it in the file
        // manager as a double click does, Space previews it.
        // (Kept while it holds the keyboard: the last file may go meanwhile.)
        activeFocusOnTab: stash.count > 0 || activeFocus
        Keys.onPressed: event => {
            switch (event.key) {
            case Qt.Key_Left: case Qt.Key_Right: case Qt.Key_Up: case Qt.Key_Down: case Qt.Key_Home: case Qt.Key_End: {
                const view = grid.chosen ? grid : list
                const to = stash.keyStep(screen.keyIndex >= 0 ? screen.keyIndex : screen.pointedIndex, event.key,
                                         grid.chosen ? grid.columns : 1)
                if (to < 0)
                    return
                screen.keyChoose(to)
                view.positionViewAtIndex(to, grid.chosen ? GridView.Contain : ListView.Contain)
                break
            }
            case Qt.Key_Return: case Qt.Key_Enter:
                if (screen.pointedIndex < 0)
                    return
                stash.reveal(screen.pointedIndex)
                break
            default:
                return
            }
            event.accepted = true
        }
        Keys.onSpacePressed: event => {
            const path = stash.pathAt(screen.pointedIndex)
            event.accepted = path.length > 0 && QuickLook.toggle(path)
        }
        // Nothing chosen yet: the files' place shows where the keyboard is.
        FocusRing {
            objectName: "stashFilesFocusRing"
            focused: content.activeFocus && stash.count > 0 && screen.keyIndex < 0
            inside: true
            controlRadius: 8
        }
        anchors.top: attention.visible ? attention.bottom : headerBar.bottom
        anchors.topMargin: 12
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.leftMargin: 24
        anchors.rightMargin: 24
        anchors.bottomMargin: 20

        // Not before the files are read: an empty folder is not assumed.
        // Made only while it shows.
        Loader {
            anchors.centerIn: parent
            active: stash.ready && stash.count === 0
            sourceComponent: Column {
                objectName: "stashEmpty"
                spacing: 8
                SymbolIcon { anchors.horizontalCenter: parent.horizontalCenter; name: "tray"; size: 36; color: Qt.rgba(1, 1, 1, 0.15) }
                Text { anchors.horizontalCenter: parent.horizontalCenter; text: "Nothing stashed"; font: Design.heading; color: Qt.rgba(1, 1, 1, 0.55) }
                Text {
                    anchors.horizontalCenter: parent.horizontalCenter
                    horizontalAlignment: Text.AlignHCenter
                    text: "Choose Stash on the notification to skip sorting\nand park files here temporarily."
                    font: Design.caption
                    color: Qt.rgba(1, 1, 1, 0.35)
                }
            }
        }

        ListView {
            id: list
            objectName: "stashList"
            anchors.fill: parent
            // The grid and the list cross-fade when the view changes. The
            // one chosen is there at once, with the frame that has its rows,
            // while it fades in; the other stays until it has faded out.
            readonly property bool chosen: stash.count > 0 && stash.viewMode === "list"
            opacity: chosen ? 1 : 0
            visible: chosen || opacity > 0
            Behavior on opacity { enabled: !Design.reduceMotion; SpringNumberAnimation { spring: Design.springSmooth } }
            clip: true
            spacing: 2
            reuseItems: true
            boundsBehavior: Flickable.StopAtBounds
            // Its own choice, not the screen's visibility: a screen made
            // hidden has its rows ready.
            model: chosen || opacity > 0 ? stash : null
            delegate: StashRow {
                width: ListView.view.width
                selected: index === screen.pointedIndex
                keyChosen: screen.keyChosen(index)
                keyFocus: index === screen.keyIndex && content.activeFocus
                onPointed: (index, clicked) => screen.point(index, clicked)
                onSortRequested: index => stash.sortItem(index)
                extendBy: (index, days) => stash.extendBy(index, days)
                onRevealRequested: index => stash.reveal(index)
                onTrashRequested: index => stash.trash(index)
            }
        }

        GridView {
            id: grid
            objectName: "stashGrid"
            // Room around the cards for a hovered one's lift and shadow.
            anchors.fill: parent
            anchors.margins: -6
            readonly property bool chosen: stash.count > 0 && stash.viewMode === "grid"
            opacity: chosen ? 1 : 0
            visible: chosen || opacity > 0
            Behavior on opacity { enabled: !Design.reduceMotion; SpringNumberAnimation { spring: Design.springSmooth } }
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            // Only the cards in view are made; a row scrolled in takes the
            // cards of the row scrolled out rather than making new ones.
            reuseItems: true
            cacheBuffer: 0
            readonly property int columns: Math.max(1, Math.floor(width / (280 + 12)))
            cellWidth: Math.floor(width / columns)
            cellHeight: 202
            model: chosen || opacity > 0 ? stash : null
            delegate: Item {
                id: cell
                required property int index
                required property string filename
                required property string fileExtension
                required property string stashPath
                required property string sizeText
                required property string sourceDomain
                required property string stashedAgo
                required property string expiryLabel
                required property string expiryColor
                width: grid.cellWidth
                height: grid.cellHeight
                StashCard {
                    x: 6
                    y: 6
                    width: Math.min(380, parent.width - 12)
                    index: cell.index
                    filename: cell.filename
                    fileExtension: cell.fileExtension
                    stashPath: cell.stashPath
                    sizeText: cell.sizeText
                    sourceDomain: cell.sourceDomain
                    stashedAgo: cell.stashedAgo
                    expiryLabel: cell.expiryLabel
                    expiryColor: cell.expiryColor
                    selected: cell.index === screen.pointedIndex
                    keyChosen: screen.keyChosen(cell.index)
                    keyFocus: index === screen.keyIndex && content.activeFocus
                    onPointed: (index, clicked) => screen.point(index, clicked)
                    onSortRequested: index => stash.sortItem(index)
                    extendBy: (index, days) => stash.extendBy(index, days)
                    onRevealRequested: index => stash.reveal(index)
                    onTrashRequested: index => stash.trash(index)
                }
            }
        }
    }
}
