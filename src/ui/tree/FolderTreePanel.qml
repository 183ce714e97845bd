import QtQuick
import QtQuick.Controls
import Quimo.Design
import Quimo.Projects
import Quimo.Rules
import Quimo.Tree

// The middle column of the Projects screen: the selected project's real
// folders as a tree under its root's line, the project's template folders,
// and "Add Folder". Given `screen` (the screen's model, which owns the
// selection) and `project` (the project map). One panel serves every project
// the screen shows: when another project comes, nothing of the last one stays
// (rows, expansion, notes, the scroll position, open dialogs), as in a panel
// made anew.
Item {
    id: panel
    objectName: "folderTreePanel"
    property ProjectsScreenModel screen: null
    property var project: ({})
    readonly property alias model: tree
    readonly property string selectedPath: screen ? screen.selectedFolderPath : ""
    // Tells the screen that this panel follows its project itself.
    readonly property bool followsProject: true
    readonly property string projectId: project ? project.id ?? "" : ""
    onProjectIdChanged: {
        for (const dialog of [addDialog, renameDialog, trashDialog, spawnDialog, errorDialog, changeErrorDialog])
            dialog.close()
        if (rowMenu.item)
            rowMenu.item.close()
        list.contentY = list.originY - list.topMargin
        projectFrame.reset()
    }
    // A project's first frame shows its tree; the repair banner of its
    // orphaned rules, whose check of the disk ends about then anyway, comes
    // with the frame after: made in the same turn, it held up the tree of a
    // large project by as long again.
    FrameWatch { id: projectFrame; target: panel.Window.window }

    FolderTreePanelModel {
        id: tree
        screen: panel.screen
        project: panel.project ?? ({})
        holdRemembered: !firstFrame.drawn
        // Another project's remembered folders reach the screen before the
        // walk that checks them takes a processor.
        holdChecks: !projectFrame.passed
    }
    Component.onCompleted: tree.appear()
    // The panel's first frame is drawn before the remembered rows are made.
    FrameWatch { id: firstFrame; target: panel.Window.window }

    // Every visible row shakes when the screen refuses a selection: one
    // shake for all of them, each line standing off by `shake`.
    property real shake: 0
    readonly property int blockSignal: screen ? screen.blockSignal : 0
    onBlockSignalChanged: wiggle.restart()
    SequentialAnimation {
        id: wiggle
        NumberAnimation { target: panel; property: "shake"; to: -4; duration: 33 }
        SequentialAnimation {
            loops: 3
            NumberAnimation { target: panel; property: "shake"; to: 4; duration: 66 }
            NumberAnimation { target: panel; property: "shake"; to: -4; duration: 66 }
        }
        NumberAnimation { target: panel; property: "shake"; to: 0; duration: 200 }
    }

    // What reached the screen, for the log ("FolderTree: on screen: ...").
    ScreenLog { id: frames; component: "FolderTree" }
    Connections {
        target: tree
        function onRowsShown() { frames.onNextFrame(tree.rows.count + " rows") }
    }

    // A menu or question closed with nothing else taking the keyboard: it
    // goes back to the tree, where it was.
    function keysBack() {
        const now = Window.activeFocusItem
        if (list.visible && (!now || now === Window.contentItem || String(now).indexOf("Overlay") >= 0))
            list.forceActiveFocus()
    }
    function treeKey(event) {
        const rows = tree.rows
        const row = rows.rowOf(selectedPath)
        const shift = (event.modifiers & Qt.ShiftModifier) !== 0
        switch (event.key) {
        case Qt.Key_Up: case Qt.Key_Down: case Qt.Key_Left: case Qt.Key_Right: case Qt.Key_Home: case Qt.Key_End: {
            const to = rows.keyStep(row, event.key)
            if (to < 0)
                tree.select("__ROOT__")
            else if (to !== row || selectedPath === "")
                tree.select(rows.pathAt(to))
            if (to >= 0)
                list.positionViewAtIndex(to, ListView.Contain)
            break
        }
        case Qt.Key_Return: case Qt.Key_Enter: case Qt.Key_Space:
            tree.select(row >= 0 ? rows.pathAt(row) : "__ROOT__")
            break
        case Qt.Key_F10:
        case Qt.Key_Menu: {
            if (event.key === Qt.Key_F10 && !shift)
                return
            const line = row >= 0 ? list.itemAtIndex(row) : null
            if (!line)
                return
            rowMenu.openFor(line.relativePath, line.name, line)
            break
        }
        default:
            return
        }
        event.accepted = true
    }
    // Nothing chosen yet: the tree itself shows where the keyboard is.
    Item {
        // Where the list lies in the panel (its column fills the panel).
        x: list.x
        y: list.y
        width: list.width
        height: list.height
        FocusRing {
            objectName: "treeFocusRing"
            // Asked again at every change of the lines (their count is told
            // at each, a rename's too), not only when the choice changes: a
            // renamed folder is chosen before its new line is there.
            focused: list.activeFocus && panel.selectedPath !== "__ROOT__" && tree.rows.count >= 0
                     && tree.rows.rowOf(panel.selectedPath) < 0
            inside: true
            controlRadius: 6
        }
    }

    function handleDrop(target, drop) {
        const mime = tree.dragMimeType
        const formats = (drop.formats || []).concat(drop.keys || [])
        let payload = ""
        if (formats.indexOf(mime) >= 0) {
            payload = drop.getDataAsString(mime)
            if (!payload && drop.source && drop.source.dragPayload !== undefined)
                payload = drop.source.dragPayload
        }
        if (tree.drop(target, formats, payload, drop.urls))
            drop.acceptProposedAction()
        else
            drop.accepted = false
    }

    Column {
        anchors.fill: parent
        MasterFolderHeader {
            id: header
            objectName: "rootHeader"
            width: parent.width
            color: panel.project.color ?? ""
            rootFolder: panel.project.rootFolder ?? ""
            location: tree.location
            selected: panel.selectedPath === "__ROOT__"
            keyFocus: selected && list.activeFocus
            onSelectRequested: tree.select("__ROOT__")
            onDropped: drop => panel.handleDrop("", drop)
        }
        Rectangle { width: parent.width; height: 0.5; color: Qt.rgba(1, 1, 1, 0.04) }

        // A project folder that cannot receive files says why, with what
        // mends it; no height while there is nothing to say.
        Item {
            id: rootProblem
            objectName: "rootProblem"
            width: parent.width
            visible: tree.rootProblem !== ""
            height: visible ? problemBody.height + 16 : 0
            Item {
                id: problemBody
                x: 16
                y: 8
                width: parent.width - 32
                // Beside the words while they keep a readable measure; below
                // them, under the words, in a narrow column.
                readonly property real buttonsWidth: chooseRoot.width + (allowRoot.visible ? allowRoot.width + 8 : 0)
                readonly property bool stacked: width - buttonsWidth - 12 - 16 < 200
                readonly property real textWidth: stacked ? width - 12 - 8 : width - 12 - 16 - buttonsWidth
                height: stacked ? problemText.height + 8 + problemButtons.height
                                : Math.max(problemText.height, problemButtons.height)
                SymbolIcon {
                    y: problemBody.stacked ? 2 : (problemText.height - height) / 2 + Math.max(0, problemButtons.height - problemText.height) / 2
                    name: "exclamationmark.circle.fill"
                    size: 12
                    color: Qt.rgba(Design.warning.r, Design.warning.g, Design.warning.b, 0.8)
                }
                Text {
                    id: problemText
                    objectName: "rootProblemText"
                    textFormat: Text.PlainText
                    x: 12 + 8
                    y: problemBody.stacked ? 0 : Math.max(0, problemButtons.height - height) / 2
                    width: Math.max(0, problemBody.textWidth)
                    text: tree.rootProblem === "missing"
                          ? "This project’s folder isn’t there, so files can’t be sorted into it."
                          : "Quimo may not work in this project’s folder, so files can’t be sorted into it."
                    wrapMode: Text.WordWrap
                    font: Design.small
                    color: Qt.rgba(1, 1, 1, 0.55)
                }
                Grid {
                    id: problemButtons
                    x: problemBody.stacked ? problemText.x : problemBody.width - width
                    y: problemBody.stacked ? problemText.height + 8 : Math.max(0, problemText.height - height) / 2
                    // One above the other where side by side they would
                    // pass the column's edge.
                    columns: problemBody.stacked && problemBody.buttonsWidth > problemBody.textWidth ? 1 : 2
                    spacing: 8
                    GlassButton {
                        id: chooseRoot
                        objectName: "chooseRootButton"
                        label: "Choose Folder…"
                        style: GlassButton.Style.Secondary
                        onClicked: tree.chooseRoot()
                    }
                    GlassButton {
                        id: allowRoot
                        objectName: "allowRootButton"
                        visible: tree.rootProblem === "notApproved"
                        label: "Allow"
                        onClicked: tree.allowRoot()
                    }
                }
            }
        }

        // Rules whose folder is gone from disk; no height while there are
        // none, and never more than half of what lies between the header and
        // "Add Folder", so that the tree always keeps room.
        OrphanedRulesView {
            id: orphans
            width: parent.width
            maximumHeight: Math.max(0, (panel.height - header.height - 1 - rootProblem.height - addButton.height) / 2)
            services: panel.screen ? panel.screen.services : null
            project: panel.project ?? ({})
            // Every folder of the scanned tree, for the banner's "Reassign",
            // as one list from the model: the whole tree made into maps and
            // walked here took most of the opening of a project of thousands
            // of folders.
            validPaths: panel.screen ? panel.screen.scannedPaths : []
            held: !projectFrame.passed
        }

        ListView {
            id: list
            objectName: "folderList"
            Accessible.role: Accessible.List
            Accessible.name: "Folders"
            width: parent.width
            height: Math.max(0, parent.height - header.height - 1 - rootProblem.height - orphans.height - addButton.height)
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar { objectName: "treeScrollBar"; policy: ScrollBar.AsNeeded }
            topMargin: 4
            bottomMargin: 12
            spacing: 2
            model: tree.rows
            // Lines scrolled out are given to the lines scrolling in, so no
            // lines are made ahead out of sight: the frame that shows another
            // project makes its visible lines only.
            reuseItems: true
            cacheBuffer: 0
            // Selection is the panel's (its selected path), never the list's own
            // current line, which the list would keep made out of sight.
            currentIndex: -1
            // The tree by keyboard: Tab reaches it, the arrows choose a line
            // (the selection, as a click makes it) and fold and unfold,
            // Return and Space choose the line, the menu key opens its menu
            // and Tab goes on into its buttons.
            activeFocusOnTab: true
            Keys.onPressed: event => panel.treeKey(event)
            delegate: FolderTreeRow {
                x: 16
                width: list.width - 32
                selected: panel.selectedPath === relativePath
                keyFocus: selected && list.activeFocus
                shake: panel.shake
                dropTargeted: drops.targetPath === relativePath
                onToggleRequested: tree.rows.toggle(index)
                onSelectRequested: tree.select(relativePath)
                onRenameRequested: renameDialog.openFor(relativePath, name)
                onDeleteRequested: trashDialog.openFor(relativePath, name)
            }
            // The line under a point of `item`; none between lines, and never
            // the header or footer.
            function lineAt(item, point) {
                const at = item.mapToItem(contentItem, point)
                return itemAt(at.x, at.y)
            }
            // A tap selects the line under it or opens its menu; a drag
            // carries its folder: one handler of each for all the lines.
            TapHandler {
                acceptedButtons: Qt.LeftButton | Qt.RightButton
                onTapped: (eventPoint, button) => {
                    const line = list.lineAt(parent, eventPoint.position)
                    if (line && button === Qt.RightButton)
                        rowMenu.openFor(line.relativePath, line.name)
                    else if (line)
                        tree.select(line.relativePath)
                }
            }
            DragHandler {
                id: lineDrag
                target: null
                onActiveChanged: dragChip.follow(active ? list.lineAt(parent, centroid.pressPosition) : null)
            }
            header: Item {
                width: list.width
                height: empty.visible ? 40 : 0
                Text {
                    id: empty
                    objectName: "noSubfolders"
                    x: 32
                    anchors.verticalCenter: parent.verticalCenter
                    visible: tree.scanned && tree.treeEmpty
                    opacity: visible ? 1 : 0
                    Behavior on opacity { enabled: !Design.reduceMotion; NumberAnimation { duration: 200 } }
                    text: "No subfolders found"
                    font: Design.small
                    color: Qt.rgba(1, 1, 1, 0.2)
                }
            }
            footer: Column {
                x: 16
                width: list.width - 32
                visible: tree.templateRows.length > 0
                Item { width: 1; height: 4 }
                Rectangle { width: parent.width; height: 0.5; color: Qt.rgba(1, 1, 1, 0.04) }
                Item { width: 1; height: 4 }
                SectionLabel { x: 4; label: "Templates"; topPadding: 4 }
                Repeater {
                    model: tree.templateRows
                    delegate: TemplateTreeRow {
                        objectName: "templateRow"
                        width: parent.width
                        color: panel.project.color ?? ""
                        selected: panel.selectedPath === modelData.id
                        onSelectRequested: tree.select(modelData.id)
                        onSpawnRequested: spawnDialog.openFor(modelData)
                    }
                }
            }
        }

        Rectangle { width: parent.width; height: 0.5; color: Qt.rgba(1, 1, 1, 0.04) }
        AbstractButton {
            id: addButton
            objectName: "addFolder"
            Accessible.name: "Add Folder"
            width: parent.width
            height: 34
            hoverEnabled: true
            contentItem: Item {
                Row {
                    anchors.centerIn: parent
                    spacing: 4
                    opacity: addButton.hovered ? 0.55 : 0.35
                    SymbolIcon { anchors.verticalCenter: parent.verticalCenter; name: "plus"; size: 11; color: "white" }
                    Text { anchors.verticalCenter: parent.verticalCenter; text: "Add Folder"; font: Design.small; color: "white" }
                }
            }
            background: Item {}
            onClicked: addDialog.openFor(tree.addTarget())
            Keys.onReturnPressed: event => { event.accepted = true; clicked() }
            FocusRing { control: addButton; controlRadius: 6; inside: true }
        }
    }

    // Drops onto the tree's lines: one area over the whole list, which finds
    // the line under the pointer.
    DropArea {
        id: drops
        objectName: "folderDrops"
        x: list.x
        y: list.y
        width: list.width
        height: list.height
        // The line a drop here would land on; "" between lines.
        property string targetPath: ""
        function aim(drag) {
            const row = list.lineAt(drops, Qt.point(drag.x, drag.y))
            targetPath = row ? row.relativePath : ""
        }
        onEntered: drag => aim(drag)
        onPositionChanged: drag => aim(drag)
        onExited: targetPath = ""
        onDropped: drop => {
            const row = list.lineAt(drops, Qt.point(drop.x, drop.y))
            targetPath = ""
            if (row)
                panel.handleDrop(row.relativePath, drop)
            else
                drop.accepted = false
        }
    }

    // The chip that follows the pointer while a line is dragged: the folder's
    // symbol and name, carrying the folder's relative path in the tree's own
    // type, dropped where the pointer is let go. It keeps the folder, not its
    // line, which the list may give to another folder meanwhile.
    Item {
        id: dragChip
        objectName: "dragChip"
        // The tree's own drag payload, read by drop targets in this window.
        property string dragPayload: ""
        property string folderName: ""
        readonly property point pointer: dragPayload !== "" ? panel.mapFromItem(null, lineDrag.centroid.scenePosition) : Qt.point(0, 0)
        // Given the dragged line as the drag begins, and nothing as it ends.
        function follow(line) {
            if (line) {
                folderName = line.name
                dragPayload = line.relativePath
                return
            }
            if (dragPayload === "")
                return
            Drag.drop()
            dragPayload = ""
        }
        x: pointer.x - Drag.hotSpot.x
        y: pointer.y - Drag.hotSpot.y
        z: 100
        visible: dragPayload !== ""
        width: chip.width
        height: chip.height
        Drag.active: dragPayload !== ""
        Drag.dragType: Drag.Internal
        Drag.keys: [tree.dragMimeType]
        Drag.mimeData: ({ [tree.dragMimeType]: dragPayload })
        Drag.source: dragChip
        Drag.hotSpot.x: 12
        Drag.hotSpot.y: height / 2
        Rectangle {
            id: chip
            width: chipRow.implicitWidth + 24
            height: chipRow.implicitHeight + 12
            radius: 6
            color: Qt.rgba(0x1a / 255, 0x1b / 255, 0x23 / 255, 0.95)
            border.width: 0.5
            border.color: Qt.rgba(1, 1, 1, 0.12)
            Row {
                id: chipRow
                anchors.centerIn: parent
                spacing: 4
                SymbolIcon { anchors.verticalCenter: parent.verticalCenter; name: "folder.fill"; size: 12; color: "white"; opacity: 0.65 }
                NameText { name: dragChip.folderName; font: Design.body; color: Qt.rgba(1, 1, 1, 0.85) }
            }
        }
    }

    // A line's menu, made on its first use.
    Loader {
        id: rowMenu
        active: false
        property string path
        property string folderName
        // At the pointer, or under the line the keyboard opened it on.
        function openFor(relativePath, name, line) {
            path = relativePath
            folderName = name
            active = true
            if (line)
                item.popup(line, 36, line.height - 4)
            else
                item.popup()
        }
        sourceComponent: Menu {
            objectName: "rowMenu"
            onClosed: Qt.callLater(panel.keysBack)
            MenuItem { objectName: "menuAddSubfolder"; text: "Add Subfolder"; onTriggered: addDialog.openFor(rowMenu.path) }
            MenuItem { objectName: "menuRename"; text: "Rename..."; onTriggered: renameDialog.openFor(rowMenu.path, rowMenu.folderName) }
            MenuSeparator {}
            MenuItem { objectName: "menuTrash"; text: "Move to Trash"; onTriggered: trashDialog.openFor(rowMenu.path, rowMenu.folderName) }
        }
    }

    // The tree's questions, each made when first asked and kept: six popups,
    // each with a field and two buttons, made with the panel held up the
    // opening of every project.
    component Question: Loader {
        id: question
        active: false
        // Made if need be and opened, its field holding `text` when given.
        function ask(text) {
            active = true
            if (text !== undefined)
                item.fieldText = text
            item.open()
        }
        function close() {
            if (item)
                item.close()
        }
        readonly property Connections closing: Connections {
            target: question.item
            function onClosed() { Qt.callLater(panel.keysBack) }
        }
    }
    Question {
        id: addDialog
        property string parentPath
        function openFor(path) {
            parentPath = path
            ask("")
        }
        sourceComponent: TreeDialog {
            objectName: "addDialog"
            title: "New Folder"
            message: addDialog.parentPath !== "" ? "Add a subfolder" : "Add a folder to " + (panel.project.rootFolder ?? "")
            hasField: true
            placeholder: "Folder name"
            actionLabel: "Create"
            onAccepted: tree.createFolder(addDialog.parentPath, fieldText)
        }
    }
    Question {
        id: renameDialog
        property string path
        property string oldName
        function openFor(relativePath, name) {
            path = relativePath
            oldName = name
            ask(name)
        }
        sourceComponent: TreeDialog {
            objectName: "renameDialog"
            title: "Rename Folder"
            message: "Rename \"" + NameDisplay.text(renameDialog.oldName) + "\""
            hasField: true
            placeholder: "New name"
            actionLabel: "Rename"
            onAccepted: tree.renameFolder(renameDialog.path, fieldText)
        }
    }
    Question {
        id: trashDialog
        property string path
        property string folderName
        function openFor(relativePath, name) {
            path = relativePath
            folderName = name
            ask()
        }
        sourceComponent: TreeDialog {
            objectName: "trashDialog"
            title: "Delete Folder"
            message: "Move \"" + NameDisplay.text(trashDialog.folderName) + "\" to Trash? This affects the real folder on disk."
            actionLabel: "Move to Trash"
            destructive: true
            onAccepted: tree.trashFolder(trashDialog.path)
        }
    }
    Question {
        id: spawnDialog
        property var target: null
        function openFor(row) {
            target = row
            ask("")
        }
        sourceComponent: TreeDialog {
            objectName: "spawnDialog"
            title: "New " + (spawnDialog.target ? NameDisplay.text(spawnDialog.target.name) : "instance")
            // Where the folders go is shown, so the button confirms the place.
            message: "Creates the folders and rules from the " + (spawnDialog.target ? NameDisplay.text(spawnDialog.target.name) : "template") + " template under this name."
                     + (tree.spawnPlace !== "" ? "\nIn " + NameDisplay.text(tree.spawnPlace) : "")
            hasField: true
            placeholder: "Name"
            actionLabel: "Spawn"
            onAccepted: if (spawnDialog.target) tree.spawnInstance(spawnDialog.target.id, fieldText)
        }
    }
    Question {
        id: errorDialog
        sourceComponent: TreeDialog {
            objectName: "spawnErrorDialog"
            title: tree.spawnPartial ? "Some folders weren't made" : "Couldn't spawn"
            message: tree.spawnError
            hasCancel: false
            actionLabel: "OK"
            onClosed: tree.spawnError = ""
        }
    }
    Question {
        id: changeErrorDialog
        sourceComponent: TreeDialog {
            objectName: "changeErrorDialog"
            title: "Couldn't change the folder"
            message: tree.changeError
            hasCancel: false
            actionLabel: "OK"
            onClosed: tree.changeError = ""
        }
    }
    Connections {
        target: tree
        function onSpawnErrorChanged() { if (tree.spawnError !== "") errorDialog.ask() }
        function onChangeErrorChanged() { if (tree.changeError !== "") changeErrorDialog.ask() }
    }
}
