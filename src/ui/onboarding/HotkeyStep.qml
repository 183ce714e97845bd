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

    // The settings' recorder: a click here takes a new shortcut at once.
    Loader {
        active: step.flow.hotkey !== null
        visible: active
        sourceComponent: ShortcutChip {
            recorder: step.flow.hotkey
            fontSize: 22
        }
    }
    // Preview writes nothing, so it only shows the shortcut.
    Text {
        objectName: "shortcutText"
        visible: step.flow.hotkey === null
        text: step.flow.settings && step.flow.settings.hotkeyDisplayString ? step.flow.settings.hotkeyDisplayString : "Super+K"
        font: Design.title
        color: Qt.rgba(1, 1, 1, 0.85)
    }
}
