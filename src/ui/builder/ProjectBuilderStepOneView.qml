import QtQuick
import QtQuick.Controls
import Quimo.Builder
import Quimo.Design

// Step one: the idea, in a paragraph. Continue runs the whole design in one go.
Item {
    id: root
    required property ProjectBuilderController controller
    property bool isLoading: false
    readonly property bool canContinue: controller.idea.trim().length > 0 && !isLoading
    readonly property real columnWidth: Math.max(0, Math.min(width - 88, 820))

    function pressContinue() {
        if (!canContinue)
            return
        isLoading = true
        controller.continueFromIdea()
    }
    Connections {
        target: root.controller
        function onFolderPassRevisionChanged() { root.isLoading = false }
        function onErrorRevisionChanged() { root.isLoading = false }
        function onPassFinished(pass) { if (pass === "folder pass") root.isLoading = false }
    }

    // The step scrolls when the window is too short for it; its bar with
    // Continue stays in view under it.
    Flickable {
        id: scroll
        objectName: "ideaScroll"
        width: root.width
        height: Math.max(0, bar.y - 14)
        contentWidth: width
        contentHeight: column.height + 22
        boundsBehavior: Flickable.StopAtBounds
        clip: true
    Column {
        id: column
        x: (root.width - width) / 2
        y: 22
        width: root.columnWidth
        BuilderButton {
            objectName: "backToChat"
            text: "Back to chat"
            leadingSymbol: "arrow.left"
            padX: 14
            fillOn: 0.07
            onClicked: root.controller.close()
        }
        Item { width: 1; height: 12 }
        BuilderHero {
            width: parent.width
            stepText: "STEP 1 OF 4"
            title: "Show me the idea."
            subtitle: "Tell me what you want to build. A paragraph is fine."
        }
        Item { width: 1; height: 14 }
        BuilderCard {
            objectName: "existingProjectRow"
            width: parent.width
            height: existingText.implicitHeight + 22
            opacity: 0.62
            SymbolIcon { id: existingIcon; x: 14; anchors.verticalCenter: parent.verticalCenter; name: "questionmark.circle"; size: 16; color: Qt.rgba(1, 1, 1, 0.32) }
            Column {
                id: existingText
                anchors.left: existingIcon.right
                anchors.leftMargin: 12
                anchors.verticalCenter: parent.verticalCenter
                spacing: 2
                Text { text: "Save into an existing project"; font.family: Design.fontFamily; font.pixelSize: 13; font.weight: Font.DemiBold; color: Qt.rgba(1, 1, 1, 0.4) }
                Text { text: "Coming soon — for now every run creates a new project."; font: Design.small; color: Qt.rgba(1, 1, 1, 0.28) }
            }
            Rectangle {
                anchors.right: parent.right
                anchors.rightMargin: 14
                anchors.verticalCenter: parent.verticalCenter
                width: soon.implicitWidth + 16
                height: soon.implicitHeight + 6
                radius: height / 2
                color: Qt.rgba(1, 1, 1, 0.04)
                Text { id: soon; anchors.centerIn: parent; text: "Soon"; font.family: Design.fontFamily; font.pixelSize: 10; font.bold: true; font.letterSpacing: 1.2; color: Qt.rgba(1, 1, 1, 0.32) }
            }
            HoverHandler { id: existingHover }
            ToolTip.visible: existingHover.hovered
            ToolTip.text: "Existing-project flow ships in a later release."
        }
        Item { width: 1; height: 12 }
        BuilderCard {
            width: parent.width
            height: Math.min(240, Math.max(180, ideaEditor.implicitHeight + 16))
            Text {
                visible: root.controller.idea.length === 0
                x: 14
                y: 12
                width: parent.width - 28
                wrapMode: Text.Wrap
                text: "e.g. FrogTube — a YouTube channel about frogs. I need a project for each video: raw footage, scripts, thumbnails, exports, assets."
                font: Design.body
                color: Qt.rgba(1, 1, 1, 0.3)
            }
            ScrollView {
                anchors.fill: parent
                anchors.leftMargin: 10
                anchors.rightMargin: 10
                anchors.topMargin: 8
                anchors.bottomMargin: 8
                FormTextArea {
                    id: ideaEditor
                    objectName: "ideaEditor"
                    Accessible.name: "Your project idea"
                    padding: 4
                    background: null
                    wrapMode: TextEdit.Wrap
                    text: root.controller.idea
                    onTextChanged: if (text !== root.controller.idea) root.controller.idea = text
                    font: Design.body
                    color: Qt.rgba(1, 1, 1, 0.85)
                }
            }
        }
        Item { width: 1; height: 8 }
        Text {
            textFormat: Text.PlainText
            objectName: "ideaCounter"
            anchors.right: parent.right
            anchors.rightMargin: 4
            text: root.controller.ideaLength + " characters"
            font: Design.micro
            color: Qt.rgba(1, 1, 1, 0.35)
        }
        Item { width: 1; height: 10; visible: root.controller.hasError }
        BuilderErrorRow {
            objectName: "errorRow"
            visible: root.controller.hasError
            width: parent.width
            message: root.controller.lastError
        }
    }
    }
    BuilderBottomBar {
            id: bar
            objectName: "ideaBottomBar"
            x: column.x
            y: Math.min(22 + column.height + 14, root.height - 8 - height)
            width: column.width
            status: [
                Row {
                    visible: !root.isLoading
                    y: parent ? (parent.height - height) / 2 : 0
                    spacing: 8
                    Text { text: "You’re in control."; font: Design.body; color: Qt.rgba(1, 1, 1, 0.55) }
                    Text { text: "I’ll show you each step before anything saves."; font: Design.small; color: Qt.rgba(1, 1, 1, 0.35); anchors.baseline: parent.children[0].baseline }
                },
                ProjectBuilderLoadingTicker {
                    objectName: "loadingTicker"
                    visible: root.isLoading
                    width: parent ? parent.width : 0
                    y: parent ? (parent.height - height) / 2 : 0
                    phases: ["Reading what you described…", "Designing the folder structure…", "Picking placeholders for things that repeat…",
                             "Naming categories…", "Working out which file types belong where…", "Designing naming schemes per folder…",
                             "Deciding what routes where…", "Putting the whole system together…"]
                }
            ]
            BuilderButton {
                objectName: "continueButton"
                text: root.isLoading ? "Shaping…" : "Continue"
                trailingSymbol: "arrow.right"
                busy: root.isLoading
                active: root.canContinue
                onClicked: root.pressContinue()
            }
        }
}
