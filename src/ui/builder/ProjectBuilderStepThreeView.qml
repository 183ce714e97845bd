import QtQuick
import QtQuick.Controls
import Quimo.Builder
import Quimo.Design

// Step three: what the rules pass decided (narrations and the locked plan),
// the questions it still has, extra context, and "Build draft". The plan's
// folders are a list that makes only the rows on screen.
Item {
    id: root
    required property ProjectBuilderController controller
    property bool isLoading: false
    property string addendumText: ""
    property string addendumStatus: ""
    readonly property var questions: controller.rulesQuestions
    readonly property bool canContinue: !isLoading && controller.rulesAnswersComplete
    readonly property bool canSubmitAddendum: addendumText.trim().length > 0
    readonly property real columnWidth: Math.max(0, Math.min(width - 88, 880))

    function pressBuild() {
        if (!canContinue)
            return
        isLoading = true
        controller.buildDraft()
    }
    function submitAddendum() {
        const text = addendumText.trim()
        if (text.length === 0)
            return
        controller.addAddendum(text)
        addendumText = ""
        addendumStatus = "Added — check the question list above."
    }
    Connections {
        target: root.controller
        function onDraftRevisionChanged() { root.isLoading = false }
        function onErrorRevisionChanged() { root.isLoading = false }
        function onPassFinished(pass) { if (pass === "apply") root.isLoading = false }
    }

    Column {
        id: top
        x: (root.width - width) / 2
        y: 22
        width: root.columnWidth
        BuilderTopNav {
            width: parent.width
            backText: "Back to folders"
            onBack: root.controller.showStep(2)
            onClose: root.controller.close()
        }
        Item { width: 1; height: 12 }
        BuilderHero {
            width: parent.width
            stepText: "STEP 3 OF 4"
            title: "Routing rules."
            subtitle: "What's locked, what I still need from you."
        }
    }
    ListView {
        id: plan
        objectName: "lockedPlanList"
        x: top.x
        width: top.width
        anchors.top: top.bottom
        anchors.bottom: bottom.top
        anchors.bottomMargin: 12
        clip: true
        model: root.controller.lockedPlan.count > 0 ? root.controller.lockedPlan : null
        reuseItems: true
        header: Column {
            width: plan.width
            spacing: 12
            topPadding: 14
            BuilderNarrationRow {
                visible: root.controller.folderNarration.length > 0
                width: parent.width
                label: "folders"
                text: root.controller.folderNarration
            }
            BuilderNarrationRow {
                visible: root.controller.rulesNarration.length > 0
                width: parent.width
                label: "rules"
                text: root.controller.rulesNarration
            }
            Rectangle {
                objectName: "lockedPlanHeader"
                visible: root.controller.lockedPlan.count > 0
                width: parent.width
                height: 38
                color: Qt.rgba(1, 1, 1, 0.04)
                radius: 16
                Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 16; color: Qt.rgba(1, 1, 1, 0.0) }
                Row {
                    x: 14
                    y: 14
                    spacing: 8
                    Text { text: "LOCKED PLAN"; font.family: Design.fontFamily; font.pixelSize: 10; font.bold: true; font.letterSpacing: 1.4; color: Qt.rgba(1, 1, 1, 0.35) }
                    Text { textFormat: Text.PlainText; objectName: "lockedPlanSummary"; text: root.controller.lockedPlanSummary; font: Design.small; color: Qt.rgba(1, 1, 1, 0.35) }
                }
            }
        }
        delegate: Rectangle {
            required property string prefix
            required property string name
            required property string kind
            required property string pill
            required property bool isRoot
            required property string description
            required property var chips
            width: plan.width
            height: row.implicitHeight
            color: Qt.rgba(1, 1, 1, 0.04)
            BuilderLockedPlanRow {
                id: row
                x: 14
                width: parent.width - 28
                prefix: parent.prefix
                name: parent.name
                kind: parent.kind
                pill: parent.pill
                isRoot: parent.isRoot
                description: parent.description
                chips: parent.chips
            }
        }
        footer: Column {
            width: plan.width
            spacing: 12
            topPadding: 12
            bottomPadding: 8
            BuilderQuestionList {
                visible: root.questions.length > 0
                width: parent.width
                controller: root.controller
                step: 3
                questions: root.questions
            }
            BuilderCard {
                objectName: "noQuestionsRow"
                visible: root.questions.length === 0
                width: parent.width
                height: 40
                Row {
                    x: 14
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 10
                    SymbolIcon { name: "checkmark.circle"; size: 14; color: "#4ade80"; anchors.verticalCenter: parent.verticalCenter }
                    Text { text: "Nothing to ask. The plan above is what you'll get."; font: Design.body; color: Qt.rgba(1, 1, 1, 0.55) }
                }
            }
            BuilderCard {
                objectName: "addendumRow"
                width: parent.width
                height: addendumColumn.implicitHeight + 28
                Column {
                    id: addendumColumn
                    x: 14
                    y: 14
                    width: parent.width - 28
                    spacing: 8
                    Text { text: "ANYTHING ELSE?"; font.family: Design.fontFamily; font.pixelSize: 10; font.bold: true; font.letterSpacing: 1.4; color: Qt.rgba(1, 1, 1, 0.35) }
                    Row {
                        width: parent.width
                        spacing: 8
                        Rectangle {
                            width: parent.width - addButton.width - 8
                            height: Math.min(Math.max(addendumField.implicitHeight, 18), 3 * 17) + 18
                            radius: 10
                            color: Qt.rgba(1, 1, 1, 0.04)
                            clip: true
                            Flickable {
                                anchors.fill: parent
                                anchors.margins: 9
                                anchors.leftMargin: 12
                                anchors.rightMargin: 12
                                contentHeight: addendumField.implicitHeight
                                TextArea.flickable: FormTextArea {
                                    id: addendumField
                                    objectName: "addendumField"
                                    padding: 0
                                    background: null
                                    wrapMode: TextEdit.Wrap
                                    placeholderText: "add context — e.g. 'I also keep invoices by quarter'"
                                    placeholderTextColor: Qt.rgba(1, 1, 1, 0.3)
                                    text: root.addendumText
                                    onTextChanged: root.addendumText = text
                                    font: Design.body
                                    color: Qt.rgba(1, 1, 1, 0.85)
                                }
                            }
                        }
                        BuilderButton {
                            id: addButton
                            objectName: "addButton"
                            text: "Add"
                            pointSize: 12
                            padX: 16
                            active: root.canSubmitAddendum
                            textOff: 0.3
                            fillOff: 0.05
                            anchors.verticalCenter: parent.verticalCenter
                            onClicked: root.submitAddendum()
                        }
                    }
                    Text {
                        textFormat: Text.PlainText
                        objectName: "addendumStatus"
                        visible: root.addendumStatus.length > 0
                        text: root.addendumStatus
                        font: Design.small
                        color: Qt.rgba(1, 1, 1, 0.35)
                    }
                }
            }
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
            status: Text {
                textFormat: Text.PlainText
                y: parent ? (parent.height - height) / 2 : 0
                text: root.canContinue ? "All set — let's see the draft." : "Answer everything to build."
                font: Design.body
                color: Qt.rgba(1, 1, 1, 0.55)
            }
            BuilderButton {
                objectName: "buildButton"
                text: root.isLoading ? "Drafting…" : "Build draft"
                trailingSymbol: "arrow.right"
                busy: root.isLoading
                active: root.canContinue
                onClicked: root.pressBuild()
            }
        }
    }
}
