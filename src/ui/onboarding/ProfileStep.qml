import QtQuick
import QtQuick.Layouts
import Quimo.Design

OnboardingStep {
    id: step
    required property var flow
    objectName: "profileStep"
    title: "A little about you"
    body: "Quimo uses this to name and place files the way you would. Both are optional."
    dotsCurrent: 2
    property string name
    property string about
    // Copied once: the fields keep what is typed while the step is shown.
    Component.onCompleted: { name = flow.userName; about = flow.aboutText }
    onForward: flow.submitProfile(name.trim(), about.trim())
    onBackward: flow.back("profile")

    ColumnLayout {
        width: parent.width
        spacing: 12
        GlassInput {
            objectName: "nameField"
            Layout.preferredWidth: 420
            placeholder: "Your name"
            characterLimit: 60
            text: step.name
            onEdited: (t) => step.name = t
        }
        GlassInput {
            objectName: "aboutField"
            Layout.fillWidth: true
            Layout.preferredHeight: 120
            placeholder: "What you do, e.g. \"freelance designer; invoices by client, projects by year\""
            isMultiline: true
            characterLimit: 300
            text: step.about
            onEdited: (t) => step.about = t
        }
    }
}
