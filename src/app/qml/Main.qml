import QtQuick
import QtQuick.Controls
import Quimo.Design
import Quimo.Arrival
import Quimo.Main

// The main window: onboarding, the welcome-back flow or the main screens,
// and the sheet of a file-manager hand-off over whichever is shown.
ApplicationWindow {
    id: window
    required property var controls
    // The file-manager hand-off waiting for the user's answer.
    required property FileManagerSortConfirmation fileManagerSort
    // Every switch of screen goes through it; it keeps what outlives a switch.
    required property MainRouter router
    // The settings the window's root chooses its content by.
    required property var settings
    // What the screens are handed, by name ("chat", ...).
    required property var screenServices
    // Takes the files dropped on a screen into the arrival flow.
    required property DropIntake drops
    // The version corner and its sheet.
    required property UpdateStatus updates
    // The window's own fill: translucent where a compositor draws what lies
    // behind the window, opaque in the same colour where none does.
    required property color fill
    // Set by the application once the first frame is on screen: what is not
    // in that frame is made after it.
    property bool firstFrameShown: false

    width: 1100
    height: 700
    // Narrow enough that the sidebar folds to its icons (below 750).
    minimumWidth: 700
    minimumHeight: 520
    visible: true
    title: "Quimo"
    // Where it is opaque, the window's own colour is the glass laid over it,
    // which the glass then need not draw again in every frame.
    color: fill.a === 1 ? glass.fill : fill
    palette.window: "#1c1c1f"
    palette.windowText: "#e8e8ec"

    // Unsaved rule edits are asked about first (save, discard, cancel).
    onClosing: close => { if (!window.router.mayClose()) close.accepted = false }
    Connections {
        target: window.router
        function onCloseApproved() { window.close() }
    }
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

    // The menu bar's open menu, in the window's coordinates; empty while none
    // is open. The banner stays on top of this window, which draws its menus
    // inside itself: the banner steps out of the way of this one.
    readonly property rect openMenuFrame: {
        for (let i = 0; i < menuBar.count; ++i) {
            const menu = menuBar.menuAt(i)
            const box = menu && menu.contentItem ? menu.contentItem.parent : null
            if (!menu || !menu.visible || !box || !box.parent || box.width <= 0 || box.height <= 0)
                continue
            // Its place is read here, so that the binding follows the menu as it is placed.
            const at = box.parent.mapToItem(null, box.x, box.y)
            return Qt.rect(at.x, at.y, box.width, box.height)
        }
        return Qt.rect(0, 0, 0, 0)
    }

    // The first frame shows the Help menu's title only: a bare item of the
    // menu bar's own kind stands in for it until the menu is made, after that
    // frame. The stand-in is swapped for the menu's own item rather than
    // handed the menu, as the menu bar follows a menu's closing only for the
    // menus its items carry when they are added.
    menuBar: MenuBar {
        id: menuBar
        // A title is lit while its menu is open, never by the pointer alone:
        // the bar keeps a title it believes hovered lit after its menu closes
        // (by Escape, with the pointer still over it) and then misses the
        // pointer leaving. With one menu there is nothing to switch to by
        // hovering either.
        delegate: MenuBarItem { hoverEnabled: false }
        MenuBarItem {
            id: helpStandIn
            text: "Help"
            hoverEnabled: false
        }
        function makeHelpMenu() {
            const made = window.makeFromFile("HelpMenu.qml", menuBar, {}, "the Help menu")
            if (!made)
                return
            insertMenu(0, made)
            removeItem(helpStandIn)
            helpMenuLog.onNextFrame("help menu")
        }
    }
    // The Help menu by the keyboard: F10, as a desktop opens its menu bar,
    // or Alt+H; the menu then takes the arrows, Return and Escape.
    Shortcut {
        objectName: "helpMenuShortcut"
        sequences: ["F10", "Alt+H"]
        // Until the menu is made after the first frame its title has none.
        onActivated: {
            const title = menuBar.itemAt(0)
            if (title && title.menu)
                title.triggered()
        }
    }
    ScreenLog {
        id: helpMenuLog
        component: "MainWindow"
    }

    onFirstFrameShownChanged: {
        if (!firstFrameShown)
            return
        menuBar.makeHelpMenu()
        makeHelpOpenNotice()
        fileManagerSortLayer.setSource("qrc:/Quimo/Arrival/FileManagerSortLayer.qml", { confirmation: window.fileManagerSort })
    }

    // A click outside every text field ends the editing, in every window.
    TextFieldDismissal {}

    GlassSurface {
        id: glass
        anchors.fill: parent
        depth: Design.AppChrome
        backdrop: window.fill
        surround: window.fill
        filledBeneath: window.fill.a === 1

        // Onboarding, the welcome-back flow or the main screens. The screens
        // are made after the first frame, off the main thread.
        MainRoot {
            objectName: "mainRoot"
            anchors.fill: parent
            router: window.router
            settings: window.settings
            controls: window.controls
            services: window.screenServices
            ready: window.firstFrameShown
            drops: window.drops
            updates: window.updates
            backdrop: glass.fill
        }
    }

    // The Help menu's and the help link's word when nothing opens the page.
    // It shows only once something failed to open: made from its file after
    // the first frame, it takes nothing of the loading or of that frame.
    function makeHelpOpenNotice() {
        const made = makeFromFile("qrc:/Quimo/Design/HelpOpenNotice.qml", window.contentItem, { y: 16, z: 10 }, "the help notice")
        if (made)
            made.anchors.horizontalCenter = window.contentItem.horizontalCenter
    }
    // Makes a part the first frame leaves out from its file, or says why not.
    function makeFromFile(file, parent, properties, what) {
        const component = Qt.createComponent(file)
        const made = component.createObject(parent, properties)
        if (!made)
            console.warn(what, "could not be made:", component.errorString())
        return made
    }

    // Its requests arrive over D-Bus, whose door opens after the first frame.
    // Named by its file, like the chat screen, so that its views are loaded
    // only then.
    Loader {
        id: fileManagerSortLayer
        objectName: "fileManagerSortLoader"
    }
}
