import QtQuick
import QtQuick.Layouts
import Quimo.Design
import Quimo.Onboarding

// The welcome-back flow's first screen: why the user sees it, and the way
// in. There is no way back from here; the footer keeps Back's place empty.
OnboardingStep {
    id: step
    required property var flow
    objectName: "introStep"
    showBack: false
    backKeepsSpace: true
    fullHeightContent: true
    forwardLabel: "Let's go \u2192"
    onForward: flow.advance("intro")

    StepReveal {
        id: reveal
        objectName: "reveal"
        reduceMotion: Design.reduceMotion
        Component.onCompleted: start()
    }

    ColumnLayout {
        width: parent.width
        height: parent.height
        spacing: 20
        Item { Layout.fillHeight: true }
        Revealed {
            objectName: "eyebrowReveal"
            reveal: reveal
            Layout.alignment: Qt.AlignHCenter
            Eyebrow { symbol: "sparkles"; text: "WELCOME BACK" }
        }
        Revealed {
            objectName: "titleReveal"
            reveal: reveal
            rise: 10
            Layout.alignment: Qt.AlignHCenter
            HeadlineText { objectName: "headline"; text: "A lot has changed." }
        }
        Revealed {
            objectName: "bodyReveal"
            reveal: reveal
            rise: 8
            Layout.alignment: Qt.AlignHCenter
            LeadText {
                objectName: "introBody"
                text: "Two quick questions and you're back in.\nEverything you set up is exactly where you left it."
                horizontalAlignment: Text.AlignHCenter
            }
        }
        Revealed {
            objectName: "actionReveal"
            reveal: reveal
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 8
            GlassButton {
                objectName: "letsGo"
                label: "Let's go \u2192"
                onClicked: step.flow.advance("intro")
            }
        }
        Item { Layout.fillHeight: true }
    }
}
