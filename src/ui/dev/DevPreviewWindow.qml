import QtQuick
import QtQuick.Window
import Quimo.Design
import Quimo.Onboarding
import Quimo.Dev

// One preview window of the developer tab, 1100 × 700 and not resizable:
// the content-access mock, or the first-run or welcome-back flow in preview
// mode, which writes nothing and closes the window at its end.
Window {
    id: window
    // "mock", "onboarding" or "continuation".
    required property string kind
    property var settings: null

    title: kind === "mock" ? "Onboarding Mock"
         : kind === "onboarding" ? "Onboarding — Fresh Run" : "Continuation — Returning User"
    width: 1100
    height: 700
    minimumWidth: 1100
    maximumWidth: 1100
    minimumHeight: 700
    maximumHeight: 700
    flags: Qt.Window | Qt.WindowTitleHint | Qt.WindowCloseButtonHint | Qt.WindowMinimizeButtonHint
    color: Design.windowBackground

    Rectangle {
        anchors.fill: parent
        color: Qt.rgba(0, 0, 0, 0.18)
    }
    Loader {
        id: content
        objectName: "previewContent"
        anchors.fill: parent
        sourceComponent: window.kind === "mock" ? mock : window.kind === "onboarding" ? firstRun : welcomeBack
    }
    Component {
        id: mock
        ContentAccessMock {}
    }
    Component {
        id: firstRun
        OnboardingShell {
            previewMode: true
            settings: window.settings
        }
    }
    Component {
        id: welcomeBack
        WelcomeBackShell {
            previewMode: true
            settings: window.settings
        }
    }
    Connections {
        target: content.item && content.item.flow ? content.item.flow : null
        ignoreUnknownSignals: true
        function onPreviewCompleted() { window.close() }
    }
}
