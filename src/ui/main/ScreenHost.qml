import QtQuick
import Quimo.Design
import Quimo.Main

// The content area: the screen of the router's selected tab, made afresh each
// time its tab is shown and faded in over the one it replaces. The screen
// left is hidden at once and taken apart once the new one has been drawn, so
// that its teardown does not hold up the new screen's first frame. History
// and the Stash are the screens kept: each is made hidden once the screens
// are compiled, and its tab shows it, since a list of fifty thousand records
// or a grid of cards takes longer to make than a switch may.
//
// HOW A SCREEN PLUGS IN: replace its placeholder line in screenFor() below by
// one line naming the screen's QML file and what it is handed, e.g.
//     case "settings": return screen("qrc:/Quimo/Settings/SettingsScreen.qml", { router: host.router, services: host.services.settings })
// `router` is the MainRouter (tab switches through request(), the shared state
// that outlives a switch: settingsSubTab, hasUnsavedProjectRules,
// pendingSelectProjectId, chatSurfaceMode); `host.services.<name>` is what the application put
// into the window's screen services under that name. See README-screens.md.
Item {
    id: host
    required property MainRouter router
    // The screens' services by name, filled in by the application.
    property var services: ({})
    // No screen is made before this turns true (after the window's first frame).
    property bool ready: true
    // Where files dropped on the content area go; none: drops are not taken.
    property DropIntake drops: null
    // The opaque colour the screens lie on, where it is known (the window's
    // glass on an opaque window). A new screen then fades in from under a
    // veil of that colour, which looks the same as the screen's own opacity
    // rising but leaves the screen's drawing alone from frame to frame: a
    // screen whose opacity changes has all of its geometry sent to the
    // renderer again on every frame of the fade.
    property color backdrop: "transparent"

    function screen(file, properties) {
        return [file, properties]
    }
    function placeholder(title, text) {
        return ["qrc:/Quimo/Main/ScreenPlaceholder.qml", { title: title, text: text }]
    }

    function screenFor(tab) {
        switch (tab) {
        case "chat": return screen("qrc:/Quimo/Chat/ChatScreen.qml", { services: host.services.chat, surfaceHolder: host.router,
                                                                       projectServices: host.services.projects ?? null })
        case "home": return screen("qrc:/Quimo/Dashboard/DashboardScreen.qml", { router: host.router, services: host.services.dashboard || null })
        case "history": return screen("qrc:/Quimo/History/HistoryScreen.qml", { router: host.router, services: host.services.history || null })
        case "projects": return screen("qrc:/Quimo/Projects/ProjectsScreen.qml", { router: host.router, services: host.services.projects ?? null,
                                                                               folderTreePanel: "qrc:/Quimo/Tree/FolderTreePanel.qml",
                                                                               ruleEditorPanel: "qrc:/Quimo/Rules/RuleEditorPanel.qml" })
        case "stash": return screen("qrc:/Quimo/Stash/StashScreen.qml", { router: host.router, services: host.services.stash || null })
        case "settings": return screen("qrc:/Quimo/Settings/SettingsScreen.qml", { router: host.router, services: host.services.settings })
        case "bugReport": return screen("qrc:/Quimo/BugReport/BugReportScreen.qml", { services: host.services.bugReport ?? null })
        case "dev": return screen("qrc:/Quimo/Dev/DevScreen.qml", { services: host.services.dev ?? null })
        }
        return placeholder("", "")
    }

    // The kept screens by tab, each made hidden once its file is compiled
    // and kept for the window's life; one comes in by its own arrive() and is
    // put back by leave(), which starts it afresh for its next showing.
    readonly property var keptTabs: ["history", "stash"]
    property var kept: ({})
    function keep(tab, component) {
        if (component.status !== Component.Ready || kept[tab])
            return
        const made = component.createObject(keptHolder, Object.assign({ objectName: tab + "Screen", visible: false },
                                                                       screenFor(tab)[1]))
        made.anchors.fill = keptHolder
        kept[tab] = made
    }
    // The screen shown is hidden and stays until the next one is drawn; one
    // still leaving from an earlier switch goes now. A first screen still
    // being made is dropped: turning `asynchronous` off would force it to
    // finish without the properties it was to be given. `loader` is then the
    // one free for the next screen.
    function leaveShown() {
        const shown = loader
        if (shown.status === Loader.Loading)
            shown.source = ""
        if (!shown.item)
            return
        const next = shown === firstLoader ? secondLoader : firstLoader
        if (next.item)
            next.source = ""
        shown.visible = false
        leaving = shown
        framesSinceLeft = 0
        leaveAnyway.restart()
        loader = next
    }

    function showSelected() {
        if (!ready)
            return
        // Once the switch is done: the control the keyboard was on may be
        // hidden with its screen, without a word from the window.
        Qt.callLater(keys.settle)
        memory.screenLeft()
        const keptShown = kept[router.selectedTab] ?? null
        for (const tab of keptTabs) {
            const screen = kept[tab]
            if (screen && screen !== keptShown && screen.visible) {
                const had = Window.activeFocusItem
                keptFocus[tab] = keys.within(had, screen) ? had : null
                screen.visible = false
                screen.leave()
            }
        }
        if (keptShown) {
            if (keptShown.visible)
                return
            leaveShown()
            shownOnce = true
            keptShown.visible = true
            keptShown.arrive()
            // Back on the control it had when left, rather than the place
            // the screen itself gives the keyboard as it arrives.
            const had = keptControl(router.selectedTab)
            if (had !== keptShown && keys.shown(had) && keys.within(Window.activeFocusItem, keptShown))
                had.forceActiveFocus(Qt.TabFocusReason)
            return
        }
        const made = screenFor(router.selectedTab)
        const properties = Object.assign({ objectName: router.selectedTab + "Screen" }, made[1])
        // The first screen is made off the main thread, so that it does not
        // hold up the window; a switch the user makes shows at once.
        leaveShown()
        loader.asynchronous = !shownOnce
        shownOnce = true
        loader.visible = true
        loader.setSource(made[0], properties)
    }
    // A switch leaves the keyboard on nothing when the control it was on
    // goes with its screen: the screen shown takes it, on the control it had
    // when left (a kept screen) or on the one it chose, else its first.
    KeysHandOn {
        id: keys
        handTo: place => {
            const tab = host.router.selectedTab
            return host.kept[tab] ? host.keptControl(tab) : host.loader.item ? host.loader : null
        }
    }
    // The control a kept screen had when it was left, else the screen.
    function keptControl(tab) {
        const had = keptFocus[tab] ?? null
        return had && keys.within(had, kept[tab]) ? had : kept[tab]
    }
    // The control of each kept screen the keyboard was on as it was left.
    property var keptFocus: ({})
    // What a screen left behind goes back to the system once the person
    // stays on the next.
    ScreenMemory { id: memory }
    // The loader of the screen shown, and that of the screen left while it
    // waits to be taken apart.
    property Loader loader: firstLoader
    property Loader leaving: null
    property bool shownOnce: false
    property int framesSinceLeft: 0
    function letGo() {
        leaveAnyway.stop()
        if (leaving && leaving !== loader)
            leaving.source = ""
        leaving = null
    }
    // The second frame after the switch holds the new screen (the first may
    // have been on its way already).
    Connections {
        target: host.leaving ? host.Window.window : null
        function onFrameSwapped() {
            if (++host.framesSinceLeft >= 2)
                host.letGo()
        }
    }
    // A window that draws nothing (hidden) does not keep the screen left.
    Timer {
        id: leaveAnyway
        interval: 1000
        onTriggered: host.letGo()
    }

    // Once the first screen is up, every screen's file is compiled, off the
    // main thread, and kept for as long as the window lives: the first visit
    // to a screen then only makes its items.
    property var compiled: []
    property Component historyComponent: null
    property Component stashComponent: null
    Connections {
        target: host.historyComponent
        function onStatusChanged() { host.keep("history", host.historyComponent) }
    }
    Connections {
        target: host.stashComponent
        function onStatusChanged() { host.keep("stash", host.stashComponent) }
    }
    // The panes a screen plugs in by address are compiled with it, or its
    // first visit would compile them on the main thread.
    function compileScreens() {
        for (const tab of ["home", "history", "stash", "projects", "settings", "bugReport", "chat"]) {
            const made = screenFor(tab)
            const component = Qt.createComponent(made[0], Component.Asynchronous)
            compiled.push(component)
            if (tab === "history")
                historyComponent = component
            else if (tab === "stash")
                stashComponent = component
            for (const key in made[1]) {
                const value = made[1][key]
                if (typeof value === "string" && value.endsWith(".qml"))
                    compiled.push(Qt.createComponent(value, Component.Asynchronous))
            }
        }
        keep("history", historyComponent)
        keep("stash", stashComponent)
        typefaces.setSource("qrc:/Quimo/Design/TypeWarmUp.qml", { running: true })
    }
    // With the screens, the typefaces they draw in: their glyphs made now,
    // while nothing waits, and not in the first frame of each screen. Made
    // by its address only then: no frame before needs it.
    Loader { id: typefaces }

    Component.onCompleted: showSelected()
    onReadyChanged: showSelected()
    Connections {
        target: host.router
        function onSelectedTabChanged() { host.showSelected() }
    }

    // Files dropped on the screen go to the arrival flow (the chat screen and
    // the bug report take none). It lies under the screen, so that a screen's
    // own drop targets come first.
    DropArea {
        objectName: "windowDrop"
        anchors.fill: parent
        enabled: host.drops !== null
        onEntered: drag => { drag.accepted = host.drops.acceptsOn(host.router.selectedTab) }
        onDropped: drop => {
            if (!host.drops.acceptsOn(host.router.selectedTab)) {
                drop.accepted = false
                return
            }
            // A file of the waiting tray is in the inbox already, and one of
            // Quimo's own, dragged from its lists, is left where it is filed:
            // their drags name only a copy staged elsewhere, which is not taken.
            const marker = host.drops.markerIn(drop.formats)
            if (marker.length > 0) {
                drop.accepted = false
                host.drops.refuseMarked(marker, drop.getDataAsString(marker))
                return
            }
            // The source learns what is done: a file moved into the inbox
            // is gone from where it was dragged.
            drop.accept(host.drops.actionFor(drop.urls))
            host.drops.take(drop.urls, drop.hasText)
        }
    }

    component ScreenLoader: Loader {
        id: screenLoader
        objectName: host.loader === screenLoader ? "screenLoader" : "screenLeaving"
        anchors.fill: parent
        // The new screen fades in; its own opacity is left to it.
        onLoaded: {
            if (host.compiled.length === 0)
                Qt.callLater(host.compileScreens)
            fadeIn.stop()
            veilClears.stop()
            if (Design.reduceMotion) {
                opacity = 1
                veil.opacity = 0
            } else if (host.backdrop.a === 1) {
                opacity = 1
                veil.opacity = 1
                veilClears.start()
            } else {
                veil.opacity = 0
                opacity = 0
                fadeIn.start()
            }
        }
    }
    ScreenLoader { id: firstLoader }
    ScreenLoader { id: secondLoader }
    Item {
        id: keptHolder
        objectName: "keptScreens"
        anchors.fill: parent
    }
    NumberAnimation {
        id: fadeIn
        target: host.loader
        property: "opacity"
        to: 1
        duration: 150
        easing.type: Easing.OutQuad
    }
    // Over the screens, under the drop message; it takes no input, so the
    // new screen answers the pointer while it clears.
    Rectangle {
        id: veil
        objectName: "screenVeil"
        anchors.fill: parent
        color: host.backdrop
        opacity: 0
        visible: opacity > 0
    }
    NumberAnimation {
        id: veilClears
        target: veil
        property: "opacity"
        from: 1
        to: 0
        duration: fadeIn.duration
        easing.type: Easing.OutQuad
    }

    // What a drop left out, said for a few seconds.
    Rectangle {
        objectName: "dropMessage"
        visible: host.drops !== null && host.drops.message.length > 0
        // Said to a screen reader as it comes, whole.
        Accessible.role: Accessible.AlertMessage
        Accessible.name: host.drops ? host.drops.message : ""
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 20
        width: Math.min(dropText.implicitWidth + 28, parent.width - 40)
        height: dropText.implicitHeight + 14
        radius: Math.min(height / 2, 14)
        color: "#2a2a2e"
        border.width: 0.5
        border.color: Qt.rgba(1, 1, 1, 0.12)
        Text {
            id: dropText
            textFormat: Text.PlainText
            anchors.centerIn: parent
            width: parent.width - 28
            horizontalAlignment: Text.AlignHCenter
            // One line: a long name is cut in its middle, and where even the
            // words around it do not fit, the line ends in an ellipsis.
            wrapMode: Text.NoWrap
            maximumLineCount: 1
            elide: Text.ElideRight
            text: host.drops ? host.drops.fittedMessage(host.drops.message, font, host.width - 68) : ""
            color: "#EDEDF0"
            font: Design.caption
        }
    }
}
