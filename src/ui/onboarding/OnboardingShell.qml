import QtQuick
import Quimo.Onboarding

// The first-run flow: one step at a time, sliding forward and back.
// Everything chosen is held by the flow until the last screen.
Item {
    id: shell
    // The application's settings object.
    property var settings: null
    property bool previewMode: false
    readonly property alias flow: flow

    OnboardingFlow {
        id: flow
        objectName: "onboardingFlow"
        settings: shell.settings
        previewMode: shell.previewMode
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
}
