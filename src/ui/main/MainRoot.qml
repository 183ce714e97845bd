import QtQuick
import Quimo.Design
import Quimo.Main

// What fills the main window: the first-run flow, the one-time welcome-back
// flow or the main screens, chosen again whenever the two settings change.
// The router and its state outlive a change between them.
Item {
    id: root
    required property MainRouter router
    // Read: onboardingComplete, alphaContinuationSeen (written by the flows).
    property var settings: null
    property var controls: null
    property var services: ({})
    // Screens are made once the window's first frame is out.
    property bool ready: true
    // Where files dropped on a screen go.
    property DropIntake drops: null
    property UpdateStatus updates: null
    // The opaque colour the screens lie on, where it is known (see ScreenHost).
    property color backdrop: "transparent"

    readonly property string stage: choice.stage

    WindowStage {
        id: choice
        onboardingComplete: root.settings ? root.settings.onboardingComplete : false
        continuationSeen: root.settings ? root.settings.alphaContinuationSeen : false
    }
    // The notices and hand-offs switch tabs only while the main screens show.
    Binding {
        target: root.router
        property: "listening"
        value: root.stage === "main"
    }

    Loader {
        objectName: "stageLoader"
        anchors.fill: parent
        sourceComponent: root.stage === "onboarding" ? onboarding
                       : root.stage === "welcomeBack" ? welcomeBack : mainScreens
    }
    Component {
        id: onboarding
        // The first-run flow (Quimo.Onboarding); it writes both settings when
        // it completes.
        Loader {
            objectName: "onboardingStage"
            Component.onCompleted: setSource("qrc:/Quimo/Onboarding/OnboardingShell.qml", { settings: root.settings, hotkeyManager: root.services.hotkey || null })
        }
    }
    Component {
        id: welcomeBack
        // The one-time welcome-back flow; it writes alphaContinuationSeen.
        Loader {
            objectName: "welcomeBackStage"
            Component.onCompleted: setSource("qrc:/Quimo/Onboarding/WelcomeBackShell.qml", { settings: root.settings, updates: root.updates })
        }
    }
    Component {
        id: mainScreens
        MainContent {
            objectName: "mainContent"
            router: root.router
            controls: root.controls
            services: root.services
            ready: root.ready
            drops: root.drops
            updates: root.updates
            backdrop: root.backdrop
        }
    }
}
