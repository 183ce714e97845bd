import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quimo.Builder
import Quimo.Design

// Step four: the finished draft reviewed as project, folder tree and rules,
// what saving will do, a plain-words revision, and the save.
Item {
    id: root
    required property ProjectBuilderController controller
    property int selectedFolderIndex: 0
    property string reviseText: ""
    property bool isReviseLoading: false
    property bool isSaveLoading: false
    readonly property bool canRevise: reviseText.trim().length > 0 && !isReviseLoading
    readonly property var detail: controller.draftRevision >= 0 ? controller.folderDetail(selectedFolderIndex) : ({})
    // The review shows the project as the save will store it.
    readonly property string shownName: controller.savedName
    readonly property real columnWidth: Math.max(0, Math.min(width - 88, 1280))
    // Below this the three panels stand one above the other, each the
    // column's width, so that none is squeezed past use.
    readonly property bool stacked: columnWidth < 760

    function submitRevise() {
        const text = reviseText.trim()
        if (text.length === 0)
            return
        isReviseLoading = true
        controller.revise(text)
        reviseText = ""
    }
    function pressSave() {
        if (isSaveLoading)
            return
        isSaveLoading = true
        controller.save()
    }
    Connections {
        target: root.controller
        function onDraftRevisionChanged() { root.isReviseLoading = false; root.selectedFolderIndex = 0 }
        function onErrorRevisionChanged() { root.isReviseLoading = false; root.isSaveLoading = false }
        // A revision answered with the draft it already had changes nothing
        // above, yet its pass is over.
        function onPassFinished(pass) {
            if (pass === "revise")
                root.isReviseLoading = false
            else if (pass === "save")
                root.isSaveLoading = false
        }
    }

    Flickable {
        objectName: "reviewScroll"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.bottom: bottom.top
        anchors.bottomMargin: 8
        contentHeight: column.height + 22
        boundsBehavior: Flickable.StopAtBounds
        clip: true
    Column {
        id: column
        x: (root.width - width) / 2
        y: 22
        width: root.columnWidth
        BuilderTopNav {
            width: parent.width
            backText: "Back to rules"
            onBack: root.controller.showStep(1)
            onClose: root.controller.close()
        }
        Item { width: 1; height: 8 }
        BuilderHero {
            width: parent.width
            spacing: 6
            stepText: "STEP 4 OF 4"
            title: "Here’s what I shaped."
            titleSize: 22
        }
        Item { width: 1; height: 8 }
        // What a template is, and what saving does with this draft.
        Rectangle {
            objectName: "templateStrip"
            width: parent.width
            height: strip.implicitHeight + 20
            radius: 10
            color: Qt.rgba(0.768, 0.627, 1, 0.04)
            border.width: 0.5
            border.color: Qt.rgba(0.768, 0.627, 1, 0.15)
            Column {
                id: strip
                x: 12
                y: 10
                width: parent.width - 24
                spacing: 8
                Column {
                    width: parent.width
                    spacing: 4
                    // Lines that wrap between their parts when the column is narrow.
                    Flow {
                        width: parent.width
                        spacing: 6
                        SymbolIcon { name: "sparkles"; size: 10; color: "#c4a0ff" }
                        Text { text: "A TEMPLATE"; font.family: Design.fontFamily; font.pixelSize: 10; font.bold: true; font.letterSpacing: 1.2; color: "#c4a0ff" }
                        Text { text: "is a folder + rules recipe you invoke by saying"; font.family: Design.fontFamily; font.pixelSize: 12; color: Qt.rgba(1, 1, 1, 0.55) }
                        Text { text: "\"Make me a new {name}.\""; textFormat: Text.PlainText; font.family: "monospace"; font.pixelSize: 12; font.weight: Font.DemiBold; color: Qt.rgba(1, 1, 1, 0.85) }
                    }
                    Flow {
                        width: parent.width
                        spacing: 6
                        SymbolIcon { name: "arrow.turn.down.right"; size: 9; color: "#f472b6" }
                        Text { text: "A SUB-TEMPLATE"; font.family: Design.fontFamily; font.pixelSize: 10; font.bold: true; font.letterSpacing: 1.2; color: "#f472b6" }
                        Text { text: "is a template nested inside another. Invoke it separately within the parent."; font.family: Design.fontFamily; font.pixelSize: 12; color: Qt.rgba(1, 1, 1, 0.55) }
                    }
                }
                Rectangle { width: parent.width; height: 1; color: Qt.rgba(1, 1, 1, 0.06) }
                Row {
                    width: parent.width
                    spacing: 10
                    SymbolIcon { name: "wand.and.stars"; size: 12; color: "#c4a0ff" }
                    Column {
                        width: parent.width - 22
                        spacing: 2
                        Text { text: "ON SAVE"; font.family: Design.fontFamily; font.pixelSize: 9; font.bold: true; font.letterSpacing: 1.2; color: Qt.rgba(1, 1, 1, 0.35) }
                        Text {
                            objectName: "onSaveText"
                            width: parent.width
                            text: root.controller.onSaveMarkup
                            textFormat: Text.StyledText
                            wrapMode: Text.Wrap
                            font: Design.small
                            color: Qt.rgba(1, 1, 1, 0.55)
                        }
                    }
                }
            }
        }
        Item { width: 1; height: 8 }
        BuilderCard {
            objectName: "threePanelPreview"
            width: parent.width
            height: root.stacked ? 200 + 300 + 260 + 2 * 12 : 420
            clip: true
            GridLayout {
                anchors.fill: parent
                columns: root.stacked ? 1 : 3
                columnSpacing: 12
                rowSpacing: 12
                // Projects: the new one on top, then the stored ones.
                Column {
                    id: projectsPanel
                    Layout.preferredWidth: 180
                    Layout.fillWidth: root.stacked
                    Layout.preferredHeight: 200
                    Layout.fillHeight: !root.stacked
                    spacing: 8
                    Text { x: 14; topPadding: 12; text: "Projects"; font.family: Design.fontFamily; font.pixelSize: 14; font.weight: Font.DemiBold; color: Qt.rgba(1, 1, 1, 0.85) }
                    Rectangle {
                        width: parent.width
                        height: newProject.implicitHeight + 18
                        color: Qt.rgba(1, 1, 1, 0.07)
                        Row {
                            id: newProject
                            x: 12
                            anchors.verticalCenter: parent.verticalCenter
                            spacing: 9
                            Rectangle { objectName: "newProjectDot"; width: 7; height: 7; radius: 3.5; color: root.controller.savedColor; anchors.verticalCenter: parent.verticalCenter }
                            Column {
                                width: projectsPanel.width - 24 - 16 - newBadge.width - 9
                                spacing: 1
                                NameText { objectName: "newProjectName"; width: parent.width; name: root.shownName; elide: Text.ElideMiddle; font.family: Design.fontFamily; font.pixelSize: 13; font.weight: Font.DemiBold; color: Qt.rgba(1, 1, 1, 0.85) }
                                Text { textFormat: Text.PlainText; objectName: "folderCount"; text: root.controller.planFolders.count + (root.controller.planFolders.count === 1 ? " folder" : " folders"); font: Design.small; color: Qt.rgba(1, 1, 1, 0.35) }
                            }
                            Rectangle {
                                id: newBadge
                                width: badgeText.implicitWidth + 12
                                height: badgeText.implicitHeight + 4
                                radius: height / 2
                                color: Qt.rgba(0.29, 0.87, 0.5, 0.12)
                                anchors.verticalCenter: parent.verticalCenter
                                Text { id: badgeText; anchors.centerIn: parent; text: "NEW"; font.family: Design.fontFamily; font.pixelSize: 9; font.bold: true; font.letterSpacing: 1.2; color: "#4ade80" }
                            }
                        }
                    }
                    ListView {
                        width: parent.width
                        height: Math.max(0, parent.height - y)
                        clip: true
                        spacing: 2
                        model: root.controller.existingProjects
                        delegate: Item {
                            required property var modelData
                            width: ListView.view.width
                            height: existing.implicitHeight + 14
                            Row {
                                id: existing
                                x: 12
                                anchors.verticalCenter: parent.verticalCenter
                                spacing: 9
                                Rectangle { width: 7; height: 7; radius: 3.5; color: modelData.color; anchors.verticalCenter: parent.verticalCenter }
                                Column {
                                    spacing: 1
                                    NameText { width: projectsPanel.width - 40; name: modelData.name; elide: Text.ElideMiddle; font.family: Design.fontFamily; font.pixelSize: 13; font.weight: Font.Medium; color: Qt.rgba(1, 1, 1, 0.32) }
                                    Text { textFormat: Text.PlainText; text: modelData.rules; font: Design.small; color: Qt.rgba(1, 1, 1, 0.2) }
                                }
                            }
                            HoverHandler { id: projectHover }
                            ToolTip.visible: projectHover.hovered
                            ToolTip.text: "Preview only — switch tabs to open this project."
                        }
                    }
                }
                // The folder tree of the draft.
                Column {
                    id: treePanel
                    Layout.fillWidth: true
                    Layout.preferredHeight: 300
                    Layout.fillHeight: !root.stacked
                    Column {
                        width: parent.width
                        leftPadding: 14
                        topPadding: 14
                        bottomPadding: 10
                        spacing: 2
                        NameText { objectName: "treeHeaderName"; width: treePanel.width - 28; elide: Text.ElideMiddle; name: root.shownName; font.family: Design.fontFamily; font.pixelSize: 14; font.weight: Font.DemiBold; color: Qt.rgba(1, 1, 1, 0.85) }
                        NameText { objectName: "treeHeaderPath"; width: treePanel.width - 28; name: root.controller.savedRootPath; elide: Text.ElideMiddle; font.family: "monospace"; font.pixelSize: 11; color: Qt.rgba(1, 1, 1, 0.35) }
                    }
                    Rectangle { width: parent.width; height: 1; color: Qt.rgba(1, 1, 1, 0.06) }
                    BuilderPlanTree {
                        objectName: "planTree"
                        width: parent.width
                        height: Math.max(0, treePanel.height - y)
                        model: root.controller.planFolders
                        selectedIndex: root.selectedFolderIndex
                        onPicked: index => root.selectedFolderIndex = index
                    }
                }
                // The chosen folder's details and rules.
                Flickable {
                    id: detailPanel
                    Layout.preferredWidth: 280
                    Layout.fillWidth: root.stacked
                    Layout.preferredHeight: 260
                    Layout.fillHeight: !root.stacked
                    contentHeight: detailColumn.height + 28
                    clip: true
                    Column {
                        id: detailColumn
                        x: 14
                        y: 14
                        width: detailPanel.width - 28
                        spacing: 14
                        Row {
                            width: parent.width
                            spacing: 8
                            SymbolIcon { name: root.detail.isRoot ? "folder.badge.plus" : "folder"; size: 14; color: Qt.rgba(1, 1, 1, 0.85); anchors.verticalCenter: parent.verticalCenter }
                            NameText { objectName: "detailName"; width: parent.width - 30 - ruleCountText.width; name: root.detail.name ?? ""; elide: Text.ElideMiddle; font.family: Design.fontFamily; font.pixelSize: 14; font.weight: Font.DemiBold; color: Qt.rgba(1, 1, 1, 0.85) }
                            Text { textFormat: Text.PlainText; id: ruleCountText; objectName: "detailRuleCount"; text: root.detail.ruleCount ?? ""; font: Design.small; color: Qt.rgba(1, 1, 1, 0.35); anchors.verticalCenter: parent.verticalCenter }
                        }
                        ProjectBuilderTemplatePill { kind: root.detail.kind ?? "staticFolder"; text: root.detail.pill ?? "" }
                        Column {
                            visible: (root.detail.note ?? "").length > 0
                            width: parent.width
                            spacing: 6
                            Text { text: "NOTES"; font.family: Design.fontFamily; font.pixelSize: 10; font.bold: true; font.letterSpacing: 1.4; color: Qt.rgba(1, 1, 1, 0.35) }
                            Text { width: parent.width; text: root.detail.note ?? ""; textFormat: Text.PlainText; wrapMode: Text.Wrap; font: Design.body; color: Qt.rgba(1, 1, 1, 0.55) }
                        }
                        Repeater {
                            model: root.detail.sections ?? []
                            delegate: Column {
                                required property var modelData
                                width: detailColumn.width
                                spacing: 6
                                Text { textFormat: Text.PlainText; text: modelData.title; font.family: Design.fontFamily; font.pixelSize: 10; font.bold: true; font.letterSpacing: 1.4; color: Qt.rgba(1, 1, 1, 0.35) }
                                Flow {
                                    width: parent.width
                                    spacing: 6
                                    Repeater {
                                        model: modelData.chips
                                        delegate: Rectangle {
                                            required property string modelData
                                            objectName: "ruleValueChip"
                                            implicitWidth: Math.min(chip.implicitWidth + 16, detailColumn.width)
                                            implicitHeight: chip.implicitHeight + 8
                                            radius: 6
                                            color: Qt.rgba(1, 1, 1, 0.05)
                                            Text { id: chip; anchors.centerIn: parent; width: Math.min(implicitWidth, detailColumn.width - 16); elide: Text.ElideRight; text: modelData; textFormat: Text.PlainText; font.family: "monospace"; font.pixelSize: 11; color: Qt.rgba(1, 1, 1, 0.85) }
                                        }
                                    }
                                }
                            }
                        }
                        Column {
                            visible: (root.detail.projectNotes ?? "").length > 0
                            width: parent.width
                            spacing: 6
                            Rectangle { width: parent.width; height: 1; color: Qt.rgba(1, 1, 1, 0.06) }
                            Text { text: "PROJECT NOTES"; font.family: Design.fontFamily; font.pixelSize: 10; font.bold: true; font.letterSpacing: 1.4; color: Qt.rgba(1, 1, 1, 0.35) }
                            Text { width: parent.width; text: root.detail.projectNotes ?? ""; textFormat: Text.PlainText; wrapMode: Text.Wrap; font: Design.small; color: Qt.rgba(1, 1, 1, 0.55) }
                        }
                    }
                }
            }
        }
        Item { width: 1; height: 8 }
        // Ask for a change in plain words.
        Rectangle {
            objectName: "reviseRow"
            width: parent.width
            height: reviseColumn.implicitHeight + 28
            radius: 16
            color: Qt.rgba(1, 1, 1, 0.025)
            border.width: 0.6
            border.color: Qt.rgba(1, 1, 1, 0.06)
            Column {
                id: reviseColumn
                x: 14
                y: 14
                width: parent.width - 28
                spacing: 6
                Text { text: "WANT TO TWEAK SOMETHING?"; font.family: Design.fontFamily; font.pixelSize: 10; font.bold: true; font.letterSpacing: 1.4; color: Qt.rgba(1, 1, 1, 0.35) }
                Row {
                    width: parent.width
                    spacing: 8
                    Rectangle {
                        width: parent.width - reviseButton.width - 8
                        height: Math.min(Math.max(reviseField.implicitHeight, 18), 3 * 17) + 18
                        radius: 10
                        color: Qt.rgba(1, 1, 1, 0.04)
                        clip: true
                        Flickable {
                            anchors.fill: parent
                            anchors.margins: 9
                            anchors.leftMargin: 12
                            anchors.rightMargin: 12
                            contentHeight: reviseField.implicitHeight
                            TextArea.flickable: FormTextArea {
                                id: reviseField
                                objectName: "reviseField"
                                padding: 0
                                background: null
                                wrapMode: TextEdit.Wrap
                                placeholderText: "describe the change — e.g. 'add a Receipts folder under Finance'"
                                placeholderTextColor: Qt.rgba(1, 1, 1, 0.3)
                                text: root.reviseText
                                onTextChanged: root.reviseText = text
                                font: Design.body
                                color: Qt.rgba(1, 1, 1, 0.85)
                            }
                        }
                    }
                    BuilderButton {
                        id: reviseButton
                        objectName: "reviseButton"
                        text: root.isReviseLoading ? "Revising…" : "Revise"
                        busy: root.isReviseLoading
                        pointSize: 12
                        padX: 16
                        active: root.canRevise
                        textOff: 0.3
                        fillOff: 0.05
                        anchors.verticalCenter: parent.verticalCenter
                        onClicked: root.submitRevise()
                    }
                }
            }
        }
    }
    }
    // The error line and the save stay in view under the scrolling review.
    Column {
        id: bottom
        x: (root.width - width) / 2
        width: root.columnWidth
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 8
        spacing: 8
        BuilderErrorRow {
            objectName: "errorRow"
            visible: root.controller.hasError
            width: parent.width
            message: root.controller.lastError
        }
        // The save waits on the person's word for a root outside the folders
        // Quimo may work in: allowed, it is made and approved; or another is
        // chosen in the folder chooser. A root that clashes with another
        // project says which, and only another folder can be chosen.
        Rectangle {
            id: rootWaitRow
            objectName: "rootAllowRow"
            readonly property bool clash: root.controller.rootClash.length > 0
            visible: root.controller.rootToAllow.length > 0 || clash
            width: parent.width
            height: allowRow.implicitHeight + 20
            radius: 10
            color: Qt.rgba(1, 1, 1, 0.04)
            border.width: 0.5
            border.color: Qt.rgba(1, 1, 1, 0.1)
            Row {
                id: allowRow
                x: 12
                y: 10
                width: parent.width - 24
                spacing: 12
                SymbolIcon { name: "folder"; size: 13; color: Qt.rgba(1, 1, 1, 0.55); anchors.verticalCenter: parent.verticalCenter }
                Column {
                    width: parent.width - 13 - (allowButton.visible ? allowButton.width + parent.spacing : 0)
                           - chooseButton.width - 2 * parent.spacing
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 2
                    Text {
                        objectName: "rootWaitText"
                        width: parent.width
                        textFormat: Text.PlainText
                        // The clash names the other project through the name display.
                        text: rootWaitRow.clash
                              ? root.controller.rootClash + " Choose another folder for this project."
                              : "Quimo may not work in this folder yet. Allow it to make the folder and file into it, or choose another."
                        wrapMode: Text.Wrap
                        font: Design.small
                        color: Qt.rgba(1, 1, 1, 0.55)
                    }
                    NameText {
                        objectName: "rootToAllow"
                        width: parent.width
                        name: rootWaitRow.clash ? root.controller.savedRootPath : root.controller.rootToAllow
                        elide: Text.ElideMiddle
                        font.family: "monospace"
                        font.pixelSize: 11
                        color: Qt.rgba(1, 1, 1, 0.85)
                    }
                }
                BuilderButton {
                    id: chooseButton
                    objectName: "chooseRootButton"
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Choose Folder…"
                    active: !root.isSaveLoading
                    onClicked: { root.isSaveLoading = true; root.controller.chooseRoot() }
                }
                BuilderButton {
                    id: allowButton
                    objectName: "allowRootButton"
                    visible: !rootWaitRow.clash
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Allow"
                    active: !root.isSaveLoading
                    fill: "#4ade80"
                    fillOn: 0.18
                    onClicked: { root.isSaveLoading = true; root.controller.allowRoot() }
                }
            }
        }
        BuilderBottomBar {
            width: parent.width
            symbol: "checkmark.circle"
            statusHeight: saveStatus.implicitHeight
            status: Text {
                id: saveStatus
                y: parent ? (parent.height - height) / 2 : 0
                width: parent ? parent.width : 0
                wrapMode: Text.WordWrap
                text: "Saves a new project + template you can invoke later."
                font: Design.body
                color: Qt.rgba(1, 1, 1, 0.55)
            }
            BuilderButton {
                objectName: "saveButton"
                text: root.isSaveLoading ? "Saving…" : "Save project & template"
                trailingSymbol: "checkmark"
                busy: root.isSaveLoading
                active: !root.isSaveLoading
                fill: "#4ade80"
                fillOn: 0.18
                fillOff: 0.18
                textOff: 0.85
                border.width: 0.6
                border.color: Qt.rgba(0.29, 0.87, 0.5, 0.45)
                onClicked: root.pressSave()
            }
        }
    }
}
