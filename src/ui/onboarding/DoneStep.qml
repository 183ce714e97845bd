import QtQuick
import Quimo.Design

OnboardingStep {
    required property var flow
    objectName: "doneStep"
    title: "You're all set"
    body: "Quimo is watching " + (flow.approvedInboxPaths.length > 0 ? flow.approvedInboxPaths.join(" and ") : "no inbox yet")
          + ". The next file that lands there gets a suggestion."
    forwardLabel: "Start using Quimo"
    onForward: flow.complete()
    onBackward: flow.back("done")

    ExampleRenames {}
}
