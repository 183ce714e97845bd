import QtQuick
import QtQuick.Controls
import Quimo.Builder
import Quimo.Design

// Step two: the folder questions; Continue runs the rules pass.
Item {
    id: root
    required property ProjectBuilderController controller
    property bool isLoading: false
    readonly property var questions: controller.folderQuestions
    readonly property bool canContinue: !isLoading && controller.folderAnswersComplete
    readonly property real columnWidth: Math.max(0, Math.min(width - 88, 820))

    function pressContinue() {
        if (!canContinue)
            return
        isLoading = true
        controller.continueToRules()
    }
    Connections {
        target: root.controller
        function onRulesPassRevisionChanged() { root.isLoading = false }
        function onErrorRevisionChanged() { root.isLoading = false }
        function onPassFinished(pass) { if (pass === "rules pass") root.isLoading = false }
    }

    Column {
        id: top
        x: (root.width - width) / 2
        y: 22
        width: root.columnWidth
        BuilderTopNav {
            width: parent.width
            onBack: root.controller.showStep(1)
            onClose: root.controller.close()
        }
        Item { width: 1; height: 12 }
        BuilderHero {
            width: parent.width
            stepText: "STEP 2 OF 4"
            title: "Tell me about your idea."
            subtitle: root.questions.length === 1 ? "1 quick thing so I shape this right." : root.questions.length + " quick things so I shape this right."
        }
        Item { width: 1; height: 14; visible: narration.visible }
        BuilderNarrationRow {
            id: narration
            visible: root.controller.folderNarration.length > 0
            width: parent.width
            label: "folders"
            text: root.controller.folderNarration
        }
    }
    Flickable {
        objectName: "questionScroll"
        x: top.x
        width: top.width
        anchors.top: top.bottom
        anchors.bottom: bottom.top
        anchors.bottomMargin: 12
        contentHeight: list.height + 20
        clip: true
        BuilderQuestionList {
            id: list
            y: 12
            width: parent.width
            controller: root.controller
            step: 2
            questions: root.questions
        }
    }
    Column {
        id: bottom
        x: top.x
        width: top.width
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 8
        spacing: 12
        BuilderErrorRow {
            objectName: "errorRow"
            visible: root.controller.hasError
            width: parent.width
            message: root.controller.lastError
        }
        BuilderBottomBar {
            width: parent.width
            status: [
                Text {
                    textFormat: Text.PlainText
                    visible: !root.isLoading
                    y: parent ? (parent.height - height) / 2 : 0
                    text: root.canContinue ? "Locked in — let's plan the rules." : "Answer everything to continue."
                    font: Design.body
                    color: Qt.rgba(1, 1, 1, 0.55)
                },
                ProjectBuilderLoadingTicker {
                    objectName: "loadingTicker"
                    visible: root.isLoading
                    width: parent ? parent.width : 0
                    y: parent ? (parent.height - height) / 2 : 0
                    phases: ["Looking at each folder…", "Deciding which file types belong where…", "Designing naming schemes per folder…", "Wrapping up the rule set…"]
                }
            ]
            BuilderButton {
                objectName: "continueButton"
                text: root.isLoading ? "Planning rules…" : "Continue to rules"
                trailingSymbol: "arrow.right"
                busy: root.isLoading
                active: root.canContinue
                onClicked: root.pressContinue()
            }
        }
    }
}
