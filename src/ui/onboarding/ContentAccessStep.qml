import QtQuick
import QtQuick.Layouts
import Quimo.Design

OnboardingStep {
    id: step
    required property var flow
    objectName: "contentAccessStep"
    title: "May Quimo read what's inside your files?"
    body: "Reading a file's text lets Quimo sort by what a document says, not only by its name. You can change this later in Settings."
    dotsCurrent: 3
    property var choice: flow.fileContentAccessEnabled
    forwardEnabled: choice === true || choice === false
    onForward: flow.chooseContentAccess(choice)
    onBackward: flow.back("contentAccess")

    RowLayout {
        width: parent.width
        spacing: 16
        Repeater {
            model: [
                { value: true, title: "Read contents", text: "Best suggestions: invoices, statements and letters are recognised by what they say." },
                { value: false, title: "Names only", text: "Quimo looks at names, types and dates only." }
            ]
            Rectangle {
                id: card
                required property var modelData
                readonly property bool selected: step.choice === modelData.value
                objectName: modelData.value ? "readContents" : "namesOnly"
                Layout.fillWidth: true
                Layout.preferredHeight: 130
                radius: 14
                color: Qt.rgba(1, 1, 1, selected ? 0.12 : 0.05)
                border.width: 1
                border.color: selected ? "#c4a0ff" : Qt.rgba(1, 1, 1, 0.08)
                Column {
                    anchors.fill: parent
                    anchors.margins: 18
                    spacing: 8
                    Text { text: card.modelData.title; font: Design.heading; color: Qt.rgba(1, 1, 1, 0.85) }
                    Text {
                        width: parent.width
                        text: card.modelData.text
                        font: Design.body
                        color: Qt.rgba(1, 1, 1, 0.55)
                        wrapMode: Text.WordWrap
                    }
                }
                MouseArea { anchors.fill: parent; onClicked: step.choice = card.modelData.value }
            }
        }
    }
}
