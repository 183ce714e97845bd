import QtQuick
import Quimo.Onboarding

// The one-time welcome-back flow; each answer is written as its step is left.
Item {
    id: shell
    property var settings: null
    property bool previewMode: false
    readonly property alias flow: flow

    WelcomeBackFlow {
        id: flow
        objectName: "welcomeBackFlow"
        settings: shell.settings
        previewMode: shell.previewMode
        Component.onCompleted: evaluatePermissionsNeed()
    }
    StepCanvas {
        anchors.fill: parent
        flow: flow
        stepFiles: ({
            intro: "WelcomeBackIntroStep.qml", contentAccess: "ContentAccessStep.qml",
            watchAndSort: "WatchSortStep.qml", permissions: "PermissionsStep.qml", done: "WelcomeBackDoneStep.qml"
        })
        readonly property var positions: ({ intro: 1, contentAccess: 2, watchAndSort: 3, permissions: 4 })
        stepProperties: (step) => ({
            dotsCurrent: step === "done" ? flow.progressTotal : positions[step],
            dotsTotal: flow.progressTotal
        })
    }
}
