import QtQuick
import QtQuick.Layouts
import Quimo.Banner
import Quimo.Design

// The Stash lesson: a file that needs no permanent home goes to the Stash,
// and stashed files move to the Trash after the days chosen here (7 unless
// changed). The choice is handed to the flow; it is written on completion.
OnboardingStep {
    id: step
    required property var flow
    objectName: "stashStep"
    title: "Not every file needs a permanent home."
    body: "Choose Stash in the new-file notification."
    dotsCurrent: flow.progressPosition("stash")
    dotsTotal: flow.progressTotal
    stepLabel: true
    forwardLabel: "Continue \u2192"
    // Always 7 on arrival, whatever an earlier visit chose.
    property int days: 7
    onForward: flow.chooseStash(days)
    onBackward: flow.back("stash")

    ColumnLayout {
        width: parent.width
        spacing: 20
        Text {
            text: "Stash it."
            font: Design.display
            color: Design.increasedContrast ? "white" : Design.accent
        }
        Rectangle {
            objectName: "stashExample"
            Layout.preferredWidth: 440
            implicitHeight: 76
            radius: 14
            color: Qt.rgba(1, 1, 1, 0.06)
            border.width: 0.5
            border.color: Qt.rgba(1, 1, 1, 0.10)
            Accessible.role: Accessible.StaticText
            Accessible.name: "Example: Screenshot.png. Keep it handy in Stash, " + step.days + " days left."
            RowLayout {
                anchors.fill: parent
                anchors.margins: 20
                spacing: 16
                FileChip { fileExtension: "png"; size: 36 }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 4
                    Text { text: "Screenshot.png"; font: Design.onboardingBody; color: Qt.rgba(1, 1, 1, 0.85); elide: Text.ElideMiddle }
                    Text { text: "Keep it handy in Stash."; font: Design.body; color: Qt.rgba(1, 1, 1, Design.increasedContrast ? 0.85 : 0.55) }
                }
                Row {
                    spacing: 4
                    SymbolIcon { anchors.verticalCenter: parent.verticalCenter; name: "hourglass"; size: 12; color: Qt.rgba(1, 1, 1, 0.55) }
                    Text {
                        textFormat: Text.PlainText
                        objectName: "daysLeft"
                        text: step.days + " days left"
                        font: Design.caption
                        color: Qt.rgba(1, 1, 1, Design.increasedContrast ? 0.85 : 0.55)
                    }
                }
            }
        }
        ColumnLayout {
            spacing: 8
            Text { text: "Moves to Trash after"; font: Design.body; color: Qt.rgba(1, 1, 1, 0.85) }
            GlassSegmentedControl {
                objectName: "stashDays"
                Layout.preferredWidth: 320
                Layout.preferredHeight: 44
                options: [3, 7, 30]
                labels: (v) => v + " days"
                selection: step.days
                onActivated: (v) => step.days = v
                Accessible.name: "Stash retention"
            }
            Text { text: "Change anytime in Stash."; font: Design.caption; color: Qt.rgba(1, 1, 1, Design.increasedContrast ? 0.85 : 0.55) }
        }
    }
}
