import QtQuick
import Quimo.Content
import Quimo.Onboarding

// The first-run flow: one step at a time, sliding forward and back.
// Everything chosen is held by the flow until the last screen.
Item {
    id: shell
    // The application's settings object.
    property var settings: null
    property bool previewMode: false
    // The application's global shortcut (a HotkeyManager), for the shortcut step.
    property QtObject hotkeyManager: null
    readonly property alias flow: flow

    OnboardingFlow {
        id: flow
        objectName: "onboardingFlow"
        settings: shell.settings
        previewMode: shell.previewMode
        hotkeyManager: shell.hotkeyManager
        Component.onCompleted: hydrateResume()
    }
    StepCanvas {
        anchors.fill: parent
        flow: flow
        stepFiles: ({
            welcome: "WelcomeStep.qml", profile: "ProfileStep.qml", contentAccess: "ContentAccessStep.qml",
            firstProject: "FolderAccessStep.qml", inboxes: "InboxStep.qml", stash: "StashStep.qml",
            hotkey: "HotkeyStep.qml", permissions: "PermissionsStep.qml", done: "DoneStep.qml"
        })
    }
    // Content preparation, once the user lets Quimo read file contents: the
    // same pill as the main window's, in the top-right corner. A preview
    // prepares nothing, so it shows none.
    Loader {
        objectName: "preparationLoader"
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.topMargin: 4
        anchors.rightMargin: 16
        active: !shell.previewMode && preparation.shown
        visible: active
        sourceComponent: FilePreparationIndicator {
            objectName: "preparationIndicator"
            model: preparation
        }
        PreparationStatusModel { id: preparation }
    }
}
