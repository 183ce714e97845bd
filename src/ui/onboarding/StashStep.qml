import QtQuick
import QtQuick.Layouts
import Quimo.Design

OnboardingStep {
    id: step
    required property var flow
    objectName: "stashStep"
    title: "The Stash"
    body: "Files you don't want to decide on yet go to the Stash. Quimo gives them back to you when their time is up, so nothing is forgotten."
    property int days: 7
    onForward: flow.chooseStash(days)
    onBackward: flow.back("stash")

    ColumnLayout {
        width: parent.width
        spacing: 10
        SectionLabel { text: "Keep stashed files for" }
        GlassSegmentedControl {
            objectName: "stashDays"
            Layout.preferredWidth: 360
            Layout.preferredHeight: 34
            options: [3, 7, 30]
            labels: (v) => v === 30 ? "1 month" : v + " days"
            selection: step.days
            onActivated: (v) => step.days = v
        }
    }
}
