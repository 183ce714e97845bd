import QtQuick
import QtQuick.Layouts
import Quimo.Design

// The last screen of the first run: setup is finished. "Open Quimo", at the
// footer's end where every step puts its way on, completes the flow (one
// button: a second one doing the same asks which to press); Back goes one
// step back.
OnboardingStep {
    id: step
    required property var flow
    objectName: "doneStep"
    dotsCurrent: flow.progressPosition("done")
    dotsTotal: flow.progressTotal
    forwardLabel: "Open Quimo \u2192"
    onForward: flow.complete()
    onBackward: flow.back("done")

    // The folder the first file is most likely to land in.
    readonly property string inboxName: {
        const paths = flow.approvedInboxPaths
        if (paths.length === 0 || paths.some(p => p === "~/Downloads"))
            return "your Downloads folder"
        const parts = paths[0].split("/").filter(p => p.length > 0)
        return parts.length > 0 ? parts[parts.length - 1] : paths[0]
    }

    RowLayout {
        width: parent.width
        height: parent.height
        spacing: 24
        ColumnLayout {
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignVCenter
            spacing: 20
            Eyebrow { symbol: "checkmark"; text: "SETUP COMPLETE"; color: Design.success }
            HeadlineText {
                objectName: "headline"
                Layout.fillWidth: true
                text: "Drop something.\nLet it go."
                lineHeight: 50
                lineHeightMode: Text.FixedHeight
            }
            LeadText {
                objectName: "doneBody"
                Layout.fillWidth: true
                Layout.maximumWidth: 440
                text: "Quimo is running. Try it with any file in " + NameDisplay.text(step.inboxName) + " \u2014 the banner pops up within a second or two."
            }
            Text {
                Layout.topMargin: 8
                Layout.fillWidth: true
                Layout.maximumWidth: 440
                text: "Your first week will feel noisy. By week two you'll forget Quimo is there."
                font.family: Design.small.family
                font.pixelSize: Design.small.pixelSize
                font.italic: true
                color: Qt.rgba(1, 1, 1, 0.35)
                wrapMode: Text.WordWrap
            }
        }
        ExampleRenames {
            Layout.preferredWidth: 440
            Layout.alignment: Qt.AlignVCenter
        }
    }
}
