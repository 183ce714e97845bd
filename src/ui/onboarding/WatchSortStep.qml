import QtQuick
import QtQuick.Layouts
import Quimo.Design

// How a new arrival is handled: the banner listens, waits or takes typing.
OnboardingStep {
    id: step
    required property var flow
    objectName: "watchAndSortStep"
    title: "When a file arrives"
    body: "Quimo shows a banner with its suggestion. Choose how you answer it."
    property string mode: flow.arrivalMode
    forwardEnabled: mode.length > 0
    onForward: flow.chooseArrivalMode(mode)
    onBackward: flow.back("watchAndSort")

    ColumnLayout {
        width: parent.width
        spacing: 10
        Repeater {
            model: [
                { value: "wait", title: "Wait for me", text: "The banner waits until you accept, change or dismiss the suggestion." },
                { value: "speak", title: "Listen", text: "The banner listens: say where the file goes, or just \"yes\"." },
                { value: "type", title: "Type", text: "The banner takes a typed instruction." }
            ]
            Rectangle {
                id: card
                required property var modelData
                readonly property bool selected: step.mode === modelData.value
                objectName: "mode_" + modelData.value
                Layout.fillWidth: true
                Layout.preferredHeight: 70
                radius: 12
                color: Qt.rgba(1, 1, 1, selected ? 0.12 : 0.05)
                border.width: 1
                border.color: selected ? "#c4a0ff" : Qt.rgba(1, 1, 1, 0.08)
                Column {
                    anchors.fill: parent
                    anchors.margins: 14
                    spacing: 4
                    Text { text: card.modelData.title; font: Design.heading; color: Qt.rgba(1, 1, 1, 0.85) }
                    Text { text: card.modelData.text; font: Design.body; color: Qt.rgba(1, 1, 1, 0.55) }
                }
                MouseArea { anchors.fill: parent; onClicked: step.mode = card.modelData.value }
            }
        }
    }
}
