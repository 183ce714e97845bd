import QtQuick
import Quimo.Design

OnboardingStep {
    required property var flow
    objectName: "welcomeStep"
    title: "Welcome to Quimo"
    body: "Quimo keeps your folders tidy. When a file arrives in Downloads or on your Desktop, it suggests where it belongs and a clear name, and files it when you agree.\n\nSetting up takes about two minutes."
    showBack: false
    forwardLabel: "Get started"
    onForward: flow.advance("welcome")

    ExampleRenames {}
}
