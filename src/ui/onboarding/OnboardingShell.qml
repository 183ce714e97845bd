import QtQuick
import Quimo.Design
import Quimo.Onboarding

// The first-run flow: one step at a time on a fixed canvas, sliding forward
// and back. Everything chosen is held by the flow until the last screen.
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
    }
    readonly property var stepFiles: ({
        welcome: "WelcomeStep.qml", profile: "ProfileStep.qml", contentAccess: "ContentAccessStep.qml",
        firstProject: "FolderAccessStep.qml", inboxes: "InboxStep.qml", stash: "StashStep.qml",
        hotkey: "HotkeyStep.qml", permissions: "PermissionsStep.qml", done: "DoneStep.qml"
    })
    function showStep() {
        stepLoader.setSource("qrc:/Quimo/Onboarding/" + stepFiles[flow.currentStep], { flow: flow })
    }
    Connections {
        target: flow
        function onStepChanged() { shell.showStep() }
    }
    Component.onCompleted: { flow.hydrateResume(); showStep() }

    Rectangle { anchors.fill: parent; color: Qt.rgba(0, 0, 0, 0.18) }

    Item {
        id: canvas
        width: 1100
        height: 700
        anchors.centerIn: parent
        scale: Math.min(1, shell.width / width, shell.height / height)
        clip: true

        Loader {
            id: stepLoader
            objectName: "stepLoader"
            width: canvas.width
            height: canvas.height
            onLoaded: {
                if (Design.reduceMotion)
                    return
                slide.from = flow.advancingForward ? 60 : -60
                slide.restart()
                fade.restart()
            }
        }
        NumberAnimation { id: slide; target: stepLoader; property: "x"; to: 0; duration: 350; easing.type: Easing.OutCubic }
        NumberAnimation { id: fade; target: stepLoader; property: "opacity"; from: 0; to: 1; duration: 250 }
    }
}
