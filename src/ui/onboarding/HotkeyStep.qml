import QtQuick
import QtQuick.Layouts
import Quimo.Design

OnboardingStep {
    id: step
    required property var flow
    objectName: "hotkeyStep"
    title: "Talk to Quimo from anywhere"
    body: "Press the shortcut to ask Quimo about your files or to sort the file in front of you. You can change it in Settings."
    forwardLabel: flow.checkingPermissions ? "Checking…" : "Continue"
    forwardEnabled: !flow.checkingPermissions
    onForward: {
        integration.refresh()
        flow.otherChecksPass = integration.allInstalled
        flow.advance("hotkey")
    }
    FileManagerIntegration { id: integration }
    onBackward: flow.back("hotkey")

    Rectangle {
        width: shortcut.implicitWidth + 40
        height: 56
        radius: 14
        color: Qt.rgba(1, 1, 1, 0.08)
        border.width: 1
        border.color: Qt.rgba(1, 1, 1, 0.12)
        Text {
            id: shortcut
            objectName: "shortcutText"
            anchors.centerIn: parent
            text: step.flow.settings && step.flow.settings.hotkeyDisplayString ? step.flow.settings.hotkeyDisplayString : "Super+K"
            font: Design.title
            color: Qt.rgba(1, 1, 1, 0.85)
        }
    }
}
