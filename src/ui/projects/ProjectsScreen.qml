import QtQuick
import QtQuick.Controls
import Quimo.Design
import Quimo.Projects

// The Projects tab: the project list on the left, the selected project's
// folders in the middle and, on the right, the rules of the chosen folder or
// the project's root settings.
//
// The host gives `services` and watches `hasUnsavedRulesExternal` (true while
// the rule editor holds unsaved edits; the host then refuses tab switches).
// Given the main window's `router`, the screen keeps the router's unsaved
// flag itself and takes the project the router holds for it to open on.
// The two panes of later work plug in by the address of their QML file; the
// screen makes each component once and owns it (a component nobody owns is
// taken over by the first Loader that shows it and dies with that Loader,
// leaving every other Loader with nothing):
// - `folderTreePanel`: made with `screen` (this screen's ProjectsScreenModel)
//   and `project` (the selected project's map). It changes the folder only
//   through `screen.chooseFolder(path)` ("__ROOT__" for the root settings),
//   which refuses while edits are unsaved, calls `screen.rescan()` after it
//   changed folders on disk, and shakes on `screen.blockSignal`.
// - `ruleEditorPanel`: made with `services`, `project`, `folder` (name, relativePath,
//   absolutePath, depth, synthetic), `embedded`, `ruleActionHost`, `screen`
//   (whose tree "Apply to subfolders" walks) and `guarded`: the guarded
//   editor of the chosen folder keeps `screen.hasUnsavedRules` true while its
//   edits are unsaved and shakes its save bar on `screen.blockSignal`; the
//   project root's editor in the settings is not guarded.
Item {
    id: root
    property ProjectsServices services
    property var router: null
    property bool hasUnsavedRulesExternal: false
    onHasUnsavedRulesExternalChanged: if (router) router.hasUnsavedProjectRules = hasUnsavedRulesExternal
    property url folderTreePanel
    property url ruleEditorPanel
    readonly property Component folderTreeComponent: madeFrom(folderTreePanel)
    readonly property Component ruleEditorComponent: madeFrom(ruleEditorPanel)
    function madeFrom(source) {
        return source.toString() === "" ? null : Qt.createComponent(source, Component.PreferSynchronous, root)
    }
    readonly property ProjectsScreenModel screen: screenState

    // What reached the screen, for the log ("Projects: on screen: ...").
    // Once the list is on screen, the projects' folder trees are read in the
    // background, so that a click finds its project's folders remembered.
    ScreenLog { id: frames; component: "Projects"; onOnScreen: screenState.listShown() }

    ProjectsScreenModel {
        id: screenState
        services: root.services
        onHasUnsavedRulesChanged: root.hasUnsavedRulesExternal = screenState.hasUnsavedRules
        onRefused: root.refused()
    }
    signal refused()

    // The Project Builder lives on the chat surface: open its first step
    // there and ask for the chat tab.
    function designWithAssistant() {
        if (!router)
            return
        router.chatSurfaceMode = "projectBuilderStep1"
        router.request("chat")
    }

    // The window closing over unsaved rule edits: the editor stores or drops
    // them; a store that refuses keeps the window open.
    Connections {
        target: root.router
        ignoreUnknownSignals: true
        function onSaveRulesRequested() { screenState.saveUnsavedRules() }
        function onDiscardRulesRequested() { screenState.discardUnsavedRules() }
    }
    Connections {
        target: screenState
        function onRulesSaveFailed() { if (root.router) root.router.cancelClose() }
    }

    Component.onCompleted: {
        if (router && router.pendingSelectProjectId !== "") {
            ProjectsHandOff.pendingSelectProjectId = router.pendingSelectProjectId
            router.pendingSelectProjectId = ""
        }
        screenState.appear()
    }
    Component.onDestruction: {
        screenState.disappear()
        root.hasUnsavedRulesExternal = false
        if (router)
            router.hasUnsavedProjectRules = false
    }

    readonly property bool present: Design.reduceMotion || screenState.isPresent
    opacity: present ? 1 : 0
    transform: Translate { y: root.present ? 0 : 20; Behavior on y { enabled: !Design.reduceMotion; SpringNumberAnimation { spring: Design.springPage } } }
    Behavior on opacity {
        enabled: !Design.reduceMotion
        SpringNumberAnimation { spring: Design.springPage }
    }

    // The side columns keep 220 and 280 where there is room; at the window's
    // narrowest they give some of it up (down to 170 and 240) so that the
    // folder tree between them keeps 200 and its names stay readable.
    readonly property real columnShortfall: Math.max(0, 220 + 280 + 1 + 200 - width)
    readonly property real listColumnWidth: Math.max(170, 220 - columnShortfall / 2)
    // While the rules column has nothing to show (no folder chosen) it gives
    // the tree what it can spare, down to 200, for the template rows' names.
    readonly property bool rulesQuiet: screenState.rulePaneKind === "noProject" || screenState.rulePaneKind === "noFolder"
    readonly property real rulesColumnWidth: rulesQuiet ? Math.max(200, 280 - 2 * columnShortfall)
                                                        : Math.max(240, 280 - columnShortfall / 2)

    // The screen's first frame holds the project list; the panes of the
    // chosen project are made for the frame after it, so that they do not
    // hold up the list. The screen is then still fading in from nothing
    // (with reduced motion, the panes show a frame after the list).
    FrameWatch { id: firstFrame; target: root.Window.window }
    readonly property bool panesShown: firstFrame.passed

    // Made only for the state that shows.
    Loader {
        anchors.fill: parent
        sourceComponent: screenState.showsEmptyState ? emptyState : columns
    }

    Component {
        id: emptyState
        Item {
            objectName: "projectsEmptyState"
            Column {
                anchors.centerIn: parent
                spacing: 16
                SymbolIcon {
                    anchors.horizontalCenter: parent.horizontalCenter
                    name: "folder.badge.plus"
                    size: 40
                    color: "white"
                    opacity: 0.15
                }
                Text {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: "Create your first project"
                    font: Design.heading
                    color: Qt.rgba(1, 1, 1, 0.85)
                }
                Text {
                    anchors.horizontalCenter: parent.horizontalCenter
                    horizontalAlignment: Text.AlignHCenter
                    text: "Projects teach Quimo how you organize your files.\nSet up a project and start sorting."
                    font: Design.caption
                    color: Qt.rgba(1, 1, 1, 0.35)
                }
                Item { width: 1; height: 8 }
                GlassButton {
                    objectName: "createFirstProject"
                    anchors.horizontalCenter: parent.horizontalCenter
                    label: "Create Project"
                    symbol: "plus"
                    onClicked: screenState.showCreateSheet = true
                }
                GlassButton {
                    objectName: "designWithAssistant"
                    visible: root.router !== null
                    anchors.horizontalCenter: parent.horizontalCenter
                    label: "Design with the assistant"
                    symbol: "sparkles"
                    onClicked: root.designWithAssistant()
                }
            }
        }
    }

    Component {
        id: columns
        Row {
            objectName: "projectsColumns"
            Column {
                width: root.listColumnWidth
                height: parent.height
                Item {
                    width: parent.width
                    height: 44
                    Text {
                        x: 16
                        anchors.verticalCenter: parent.verticalCenter
                        text: "Projects"
                        font.family: Design.fontFamily
                        font.pixelSize: 18
                        font.bold: true
                        color: Qt.rgba(1, 1, 1, 0.85)
                    }
                }
                Rectangle { width: parent.width; height: 0.5; color: Qt.rgba(1, 1, 1, 0.06) }
                ListView {
                    id: projectList
                    objectName: "projectList"
                    width: parent.width
                    height: parent.height - 44.5 - newButton.height
                    clip: true
                    boundsBehavior: Flickable.StopAtBounds
                    topMargin: 8
                    leftMargin: 8
                    rightMargin: 8
                    spacing: 2
                    model: screenState.projects
                    onCountChanged: frames.onNextFrame(count + " projects")
                    Component.onCompleted: if (count > 0) frames.onNextFrame(count + " projects")
                    delegate: ProjectListRow {
                        id: projectLine
                        objectName: "projectRow"
                        width: projectList.width - 16
                        shake: projectList.shake
                        onSelect: screenState.selectProject(projectId)
                        onMenuRequested: atRow => rowMenu.show(projectId, atRow ? projectLine : null)
                    }
                    // Every row shakes when the screen refuses a navigation:
                    // one shake for all of them.
                    property real shake: 0
                    readonly property int blockSignal: screenState.blockSignal
                    onBlockSignalChanged: wiggle.restart()
                    WiggleAnimation { id: wiggle; shift: projectList; shiftProperty: "shake" }
                }
                Column {
                    id: newButton
                    x: 12
                    width: parent.width - 24
                    spacing: 8
                    bottomPadding: 16
                    GlassButton {
                        objectName: "newProject"
                        width: parent.width
                        label: "New Project"
                        symbol: "plus"
                        onClicked: screenState.showCreateSheet = true
                    }
                    GlassButton {
                        objectName: "designWithAssistant"
                        visible: root.router !== null
                        width: parent.width
                        label: "Design with the assistant"
                        symbol: "sparkles"
                        onClicked: root.designWithAssistant()
                    }
                }
            }
            Rectangle { width: 0.5; height: parent.height; color: Qt.rgba(1, 1, 1, 0.06) }
            Item {
                objectName: "folderTreePane"
                width: Math.max(0, root.width - root.listColumnWidth - root.rulesColumnWidth - 1)
                height: parent.height
                Loader {
                    anchors.fill: parent
                    // Made again whenever the shown project changes, unless
                    // the panel follows the project itself (the folder tree
                    // does, and a project of thousands of folders then costs
                    // its rows only, not a panel as well).
                    readonly property string identity: screenState.effectiveProjectId
                    onIdentityChanged: {
                        if (item && item.followsProject === true)
                            return
                        active = false
                        active = true
                    }
                    sourceComponent: !root.panesShown ? null
                                     : !screenState.hasSelectedProject ? noProjectTree
                                     : root.folderTreeComponent ?? defaultTree
                    onLoaded: {
                        if ("screen" in item)
                            item.screen = screenState
                        if ("project" in item)
                            item.project = Qt.binding(() => screenState.selectedProject)
                    }
                }
            }
            Rectangle { width: 0.5; height: parent.height; color: Qt.rgba(1, 1, 1, 0.06) }
            Column {
                width: root.rulesColumnWidth
                height: parent.height
                Item {
                    objectName: "rightHeader"
                    width: parent.width
                    height: 44
                    Row {
                        id: headerContent
                        objectName: "rightHeaderContent"
                        x: 16
                        width: parent.width - 32
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 8
                        visible: screenState.headerKind !== ""
                        // A new folder's header fades in; with reduced motion it shows at once.
                        readonly property string key: screenState.selectedFolderPath
                        onKeyChanged: {
                            headerFade.stop()
                            if (Design.reduceMotion)
                                opacity = 1
                            else
                                headerFade.start()
                        }
                        SpringNumberAnimation {
                            id: headerFade
                            target: headerContent
                            property: "opacity"
                            from: 0
                            to: 1
                            spring: Design.springSmooth
                        }
                        SymbolIcon {
                            anchors.verticalCenter: parent.verticalCenter
                            name: screenState.headerKind === "settings" ? "gearshape" : "folder.fill"
                            size: 15
                            color: screenState.headerKind === "settings" ? Design.hex(screenState.selectedProject.color ?? "") : "white"
                            opacity: screenState.headerKind === "settings" ? 0.5 : 0.4
                        }
                        NameText {
                            objectName: "rightHeaderTitle"
                            anchors.verticalCenter: parent.verticalCenter
                            width: parent.width - 23 - (ruleCount.visible ? ruleCount.width + 8 : 0)
                            name: screenState.headerKind === "settings" ? "Project Settings" : screenState.headerFolderName
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            maximumLineCount: 1
                            font.family: Design.fontFamily
                            font.pixelSize: 18
                            font.bold: true
                            color: Qt.rgba(1, 1, 1, 0.85)
                        }
                        Text {
                            id: ruleCount
                            textFormat: Text.PlainText
                            objectName: "rightHeaderRules"
                            anchors.verticalCenter: parent.verticalCenter
                            visible: screenState.headerKind === "folder"
                            text: screenState.headerRuleCount
                            font: Design.caption
                            color: Qt.rgba(1, 1, 1, 0.35)
                        }
                    }
                }
                Rectangle { width: parent.width; height: 0.5; color: Qt.rgba(1, 1, 1, 0.06) }
                Loader {
                    objectName: "rulePane"
                    width: parent.width
                    height: parent.height - 44.5
                    // A new pane for every folder chosen; the quiet panes
                    // (no project, no folder) show nothing of a project and
                    // stay as they are.
                    readonly property bool quiet: screenState.rulePaneKind === "noProject" || screenState.rulePaneKind === "noFolder"
                    readonly property string identity: quiet ? screenState.rulePaneKind
                                                             : screenState.rulePaneKind + "|" + screenState.selectedFolderPath + "|" + screenState.effectiveProjectId
                    onIdentityChanged: { active = false; active = true }
                    sourceComponent: !root.panesShown ? null
                                   : screenState.rulePaneKind === "settings" ? settingsPane
                                   : screenState.rulePaneKind === "editor" ? (root.ruleEditorComponent ?? editorPlaceholder)
                                   : screenState.rulePaneKind === "noProject" ? noProjectRules
                                   : noFolder
                    onLoaded: {
                        if (screenState.rulePaneKind !== "editor")
                            return
                        const given = { services: root.services, project: screenState.selectedProject, folder: screenState.ruleEditorFolder,
                                        embedded: false, ruleActionHost: screenState.ruleActionHost, screen: screenState }
                        for (const key in given)
                            if (key in item)
                                item[key] = given[key]
                    }
                }
            }
        }
    }

    // The rows' menu: one for the list, made on the first right click.
    Loader {
        id: rowMenu
        property string projectId
        active: false
        function show(id, row) {
            projectId = id
            active = true
            if (row)
                item.popup(row, 12, row.height - 4)
            else
                item.popup()
        }
        sourceComponent: Menu {
            objectName: "projectRowMenu"
            MenuItem { text: "Edit..."; onTriggered: screenState.openProjectSettings(rowMenu.projectId) }
            MenuSeparator {}
            MenuItem { text: "Delete"; onTriggered: screenState.offerDeletion(rowMenu.projectId) }
        }
    }

    Component {
        id: defaultTree
        ProjectFolderList { screen: screenState }
    }
    Component {
        id: noProjectTree
        ProjectsEmptyPanel {
            objectName: "treeNoProject"
            icon: "arrow.left"
            title: "Select a project"
            subtitle: "Choose a project from the list to see its folder structure."
        }
    }
    Component {
        id: noProjectRules
        ProjectsEmptyPanel { objectName: "rulesNoProject"; icon: "arrow.left"; title: "Select a project" }
    }
    Component {
        id: noFolder
        ProjectsEmptyPanel {
            objectName: "rulesNoFolder"
            icon: "arrow.left"
            title: "Select a folder"
            subtitle: "Click a folder in the tree to configure its sorting rules."
        }
    }
    Component {
        id: settingsPane
        ProjectSettingsPanel {
            objectName: "projectSettingsPanel"
            services: root.services
            project: screenState.selectedProject
            ruleEditor: root.ruleEditorComponent
            ruleActionHost: screenState.ruleActionHost
            screen: screenState
        }
    }
    Component {
        id: editorPlaceholder
        ProjectsEmptyPanel {
            objectName: "ruleEditorPlaceholder"
            icon: "folder"
            title: NameDisplay.text(screenState.ruleEditorFolder.name ?? "")
            subtitle: "Rules for this folder are edited here."
        }
    }

    Text {
        objectName: "unreadableRules"
        visible: text !== "" && screenState.errorMessage === ""
        anchors.bottom: parent.bottom
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottomMargin: 16
        text: screenState.unreadableRulesNote
        textFormat: Text.PlainText
        Accessible.role: Accessible.StaticText
        Accessible.name: text
        font: Design.small
        color: Qt.rgba(0.98, 0.75, 0.36, 0.9)
    }

    Text {
        objectName: "projectsError"
        visible: screenState.errorMessage !== ""
        anchors.bottom: parent.bottom
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottomMargin: 16
        text: screenState.errorMessage
        textFormat: Text.PlainText
        font: Design.small
        color: Qt.rgba(0.97, 0.44, 0.44, 0.9)
        TapHandler { onTapped: screenState.dismissError() }
    }

    // The sheets are made when first shown and kept while they close.
    component LazySheet: Loader {
        id: lazy
        required property bool shown
        anchors.fill: parent
        z: 1000
        active: false
        Component.onCompleted: active = shown
        onShownChanged: if (shown) active = true
        // Presented once made, so that it opens with its animation.
        onLoaded: item.isPresented = Qt.binding(() => lazy.shown)
        Connections {
            target: lazy.item
            // Let go once it has closed (after its closing animation).
            function onVisibleChanged() {
                if (!lazy.item.visible && !lazy.shown)
                    lazy.active = false
            }
        }
    }
    LazySheet {
        shown: screenState.showCreateSheet
        sourceComponent: GlassSheet {
            objectName: "createProjectSheet"
            onCloseRequested: screenState.showCreateSheet = false
            content: CreateProjectSheet {
                services: root.services
                onDone: screenState.showCreateSheet = false
            }
        }
    }
    LazySheet {
        shown: screenState.showDeleteConfirm
        sourceComponent: GlassSheet {
            objectName: "deleteProjectSheet"
            onCloseRequested: screenState.showDeleteConfirm = false
            content: DeleteProjectConfirmSheet {
                projectName: screenState.pendingDeletionName
                onCancelled: screenState.cancelDeletion()
                onConfirmed: screenState.confirmDeletion()
            }
        }
    }
    LazySheet {
        shown: screenState.showEditSheet && screenState.editingProject.id !== undefined
        sourceComponent: GlassSheet {
            objectName: "editProjectSheet"
            onCloseRequested: screenState.showEditSheet = false
            content: EditProjectSheet {
                services: root.services
                project: screenState.editingProject
                onDone: screenState.showEditSheet = false
            }
        }
    }
    LazySheet {
        shown: screenState.showRuleActionSheet
        sourceComponent: GlassSheet {
            objectName: "ruleActionSheet"
            onCloseRequested: screenState.showRuleActionSheet = false
            content: RuleActionSheet { host: screenState.ruleActionHost }
        }
    }
}
