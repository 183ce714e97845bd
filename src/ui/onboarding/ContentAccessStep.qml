import QtQuick
import QtQuick.Layouts
import Quimo.Answer
import Quimo.Design
import Quimo.Onboarding

// Whether Quimo may read what is inside files: what each answer means on the
// left, examples of what reading makes possible on the right, and the choice
// itself as the two buttons of the footer. The step writes nothing itself.
OnboardingStep {
    id: step
    required property var flow
    objectName: "contentAccessStep"
    title: ""
    body: ""
    dotsCurrent: flow.progressPosition("contentAccess")
    dotsTotal: flow.progressTotal
    hideForward: true
    onBackward: flow.back("contentAccess")

    ContentAccessDemo { id: demo; objectName: "contentAccessDemo" }
    Component.onCompleted: demo.start()
    Component.onDestruction: demo.stop()

    footerExtra: Row {
        spacing: 12
        ChoiceButton {
            objectName: "namesOnly"
            label: "Keep content access off"
            icon: "xmark"
            accent: Design.error
            onActivated: step.flow.chooseContentAccess(false)
        }
        ChoiceButton {
            objectName: "readContents"
            label: "Enable content access"
            icon: "checkmark"
            accent: Design.success
            onActivated: step.flow.chooseContentAccess(true)
        }
    }

    RowLayout {
        width: parent.width
        height: parent.height - 30
        spacing: 48
        ColumnLayout {
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignTop
            spacing: 16
            Text {
                textFormat: Text.PlainText
                objectName: "stepLabel"
                text: "STEP " + step.dotsCurrent + " OF " + step.dotsTotal
                font: Design.micro
                color: Qt.rgba(1, 1, 1, 0.35)
            }
            Text {
                objectName: "stepTitle"
                Layout.fillWidth: true
                text: "File contents.\nYour choice."
                font: Design.display
                color: Qt.rgba(1, 1, 1, 0.85)
                wrapMode: Text.WordWrap
            }
            Rectangle {
                Layout.fillWidth: true
                implicitHeight: zdr.implicitHeight + 24
                radius: 16
                color: Qt.rgba(1, 1, 1, 0.05)
                border.width: Design.increasedContrast ? 2 : 1
                border.color: Qt.rgba(Design.success.r, Design.success.g, Design.success.b, Design.increasedContrast ? 0.85 : 0.55)
                ColumnLayout {
                    id: zdr
                    anchors.fill: parent
                    anchors.margins: 12
                    spacing: 6
                    Row {
                        spacing: 6
                        SymbolIcon { anchors.verticalCenter: parent.verticalCenter; name: "checkmark.circle"; size: 14; color: Design.success }
                        Text { text: "Zero data retention. Either way."; font: Design.heading; color: Qt.rgba(1, 1, 1, 0.85) }
                    }
                    Text {
                        Layout.fillWidth: true
                        text: "Your requests are processed, then discarded\u2014not saved on our servers or our AI provider\u2019s. Never used to train AI."
                        font: Design.caption
                        color: Qt.rgba(1, 1, 1, Design.increasedContrast ? 0.85 : 0.55)
                        wrapMode: Text.WordWrap
                    }
                    TextLink {
                        objectName: "zeroRetentionLink"
                        implicitHeight: 32
                        text: "How it works ↗"
                        accessibleName: "How zero data retention works"
                        onActivated: QuimoHelp.openPage(demo.siteUrl("/zero-data-retention"))
                    }
                }
            }
            Repeater {
                model: [
                    { title: "On: Find answers inside files", detail: "Search contents, summarize documents, and get clearer filenames.", icon: "doc.text", accent: Design.success },
                    { title: "Off: Filenames and rules only", detail: "Find and sort files without reading their contents.", icon: "doc", accent: Design.error }
                ]
                Rectangle {
                    required property var modelData
                    Layout.fillWidth: true
                    implicitHeight: meaning.implicitHeight + 24
                    radius: 12
                    color: Qt.rgba(1, 1, 1, 0.05)
                    RowLayout {
                        id: meaning
                        anchors.fill: parent
                        anchors.margins: 12
                        spacing: 12
                        SymbolIcon { Layout.alignment: Qt.AlignTop; name: modelData.icon; size: 18; color: modelData.accent }
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 4
                            Text { textFormat: Text.PlainText; text: modelData.title; font: Design.body; color: Qt.rgba(1, 1, 1, 0.85) }
                            Text { textFormat: Text.PlainText; Layout.fillWidth: true; text: modelData.detail; font: Design.body; color: Qt.rgba(1, 1, 1, 0.55); wrapMode: Text.WordWrap }
                        }
                    }
                }
            }
            Text {
                Layout.fillWidth: true
                text: "Choose your folders. Exclude anything. Change anytime."
                font: Design.small
                color: Qt.rgba(1, 1, 1, 0.85)
                wrapMode: Text.WordWrap
            }
        }
        ColumnLayout {
            Layout.preferredWidth: 470
            Layout.maximumWidth: 470
            Layout.alignment: Qt.AlignTop
            spacing: 16
            Text {
                Layout.fillWidth: true
                text: "What Content Access makes possible."
                font: Design.body
                color: Qt.rgba(1, 1, 1, 0.85)
            }
            Rectangle {
                objectName: "demoCard"
                Layout.fillWidth: true
                implicitHeight: example.implicitHeight + 40
                radius: 24
                color: Qt.rgba(1, 1, 1, 0.05)
                border.width: 0.5
                border.color: Qt.rgba(1, 1, 1, 0.12)
                RowLayout {
                    anchors.fill: parent
                    anchors.margins: 20
                    spacing: 16
                    Rectangle {
                        Layout.alignment: Qt.AlignTop
                        Layout.preferredWidth: 56
                        Layout.preferredHeight: 56
                        radius: 14
                        color: Design.accent
                        border.width: 1
                        border.color: Qt.rgba(1, 1, 1, 0.18)
                        SymbolIcon { anchors.centerIn: parent; name: "QuimoSF"; size: 30; color: "white" }
                    }
                    ColumnLayout {
                        id: example
                        Layout.fillWidth: true
                        Layout.alignment: Qt.AlignTop
                        spacing: 8
                        // The card is an example: its chip and breakdown take no clicks.
                        enabled: false
                        Text {
                            textFormat: Text.PlainText
                            objectName: "demoQuestion"
                            Layout.fillWidth: true
                            text: "\u201C" + demo.question + "\u201D"
                            font.family: Design.body.family
                            font.pixelSize: 12
                            font.italic: true
                            color: Qt.rgba(1, 1, 1, 0.55)
                            elide: Text.ElideRight
                        }
                        AnswerCard {
                            Layout.fillWidth: true
                            Layout.preferredHeight: implicitHeight
                            answer: demo.presentation.answer
                        }
                        Text {
                            textFormat: Text.PlainText
                            Layout.fillWidth: true
                            text: "\u201C" + demo.quip + "\u201D"
                            font.family: Design.body.family
                            font.pixelSize: 13
                            font.italic: true
                            color: Qt.rgba(1, 1, 1, 0.35)
                            wrapMode: Text.WordWrap
                        }
                    }
                }
            }
            RowLayout {
                Layout.alignment: Qt.AlignHCenter
                spacing: 12
                ExampleArrow { symbol: "chevron.left"; label: "Previous example"; onActivated: demo.advanceDemo(-1) }
                Text {
                    textFormat: Text.PlainText
                    objectName: "positionText"
                    Layout.minimumWidth: 100
                    horizontalAlignment: Text.AlignHCenter
                    text: demo.positionText
                    font: Design.small
                    color: Qt.rgba(1, 1, 1, 0.55)
                }
                ExampleArrow { symbol: "chevron.right"; label: "Next example"; onActivated: demo.advanceDemo(1) }
            }
        }
    }
    // After the step's content, where it is drawn: Tab reaches it there.
    TextLink {
        objectName: "privacyLink"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: -14
        text: "Privacy policy ↗"
        font.family: Design.body.family
        font.pixelSize: Design.body.pixelSize
        font.weight: Design.body.weight
        accessibleName: "Privacy policy"
        Accessible.description: "Opens Quimo’s official privacy policy in your browser"
        onActivated: QuimoHelp.openPage(demo.siteUrl("/privacy-policy"))
    }
}
