import QtQuick
import Quimo.Design

OnboardingStep {
    required property var flow
    objectName: "doneStep"
    title: "You're back"
    body: "Your folders, inboxes and history are as you left them."
    forwardLabel: "Open Quimo"
    onForward: flow.complete()
    onBackward: flow.back("done")
}
