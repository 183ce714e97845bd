import QtQuick
import QtQuick.Controls
import Quimo.Design
import Quimo.Onboarding

// The one-time welcome-back flow; each answer is written as its step is left.
Item {
    id: shell
    property var settings: null
    property bool previewMode: false
    // The header's update status (the application's UpdateStatus), or null.
    property var updates: null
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

    // The update control: the capsule while a newer version is known, else a
    // quiet "Check for updates"; neither changes the flow.
    Item {
        objectName: "updateControl"
        visible: shell.updates !== null && !shell.previewMode
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.topMargin: 14
        anchors.rightMargin: 16
        width: capsule.visible ? capsule.implicitWidth : check.implicitWidth
        height: capsule.visible ? capsule.implicitHeight : check.implicitHeight
        UpdateAvailableButton {
            id: capsule
            objectName: "welcomeBackUpdateButton"
            visible: shell.updates !== null && shell.updates.updateAvailable
            anchors.right: parent.right
            onClicked: shell.updates.update()
        }
        AbstractButton {
            // Where the keyboard is, and Return presses it as Space does.
            FocusRing {}
            Keys.onReturnPressed: event => { event.accepted = true; clicked() }
            id: check
            objectName: "checkForUpdates"
            visible: shell.updates !== null && !shell.updates.updateAvailable
            anchors.right: parent.right
            hoverEnabled: true
            ToolTip.visible: hovered
            ToolTip.delay: 600
            ToolTip.text: "Check for a newer Quimo version"
            Accessible.name: "Check for updates"
            Accessible.onPressAction: clicked()
            contentItem: Text {
                text: "Check for updates"
                font: Design.micro
                color: Qt.rgba(1, 1, 1, 0.2)
            }
            background: null
            onClicked: shell.updates.checkForUpdates()
        }
    }
}
