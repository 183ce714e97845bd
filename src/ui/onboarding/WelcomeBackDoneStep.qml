import QtQuick
import QtQuick.Layouts
import Quimo.Design
import Quimo.Onboarding

// The welcome-back flow's last screen: all set, the file manager's new item,
// and the way out. Both "Open Quimo" buttons finish the flow.
OnboardingStep {
    id: step
    required property var flow
    objectName: "doneStep"
    fullHeightContent: true
    forwardLabel: "Open Quimo \u2192"
    onForward: flow.complete()
    onBackward: flow.back("done")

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
            Eyebrow { symbol: "checkmark"; text: "ALL SET"; color: Design.success }
        }
        Revealed {
            objectName: "titleReveal"
            reveal: reveal
            rise: 10
            Layout.alignment: Qt.AlignHCenter
            HeadlineText { objectName: "headline"; text: "You're set." }
        }
        Revealed {
            objectName: "subtitleReveal"
            reveal: reveal
            Layout.alignment: Qt.AlignHCenter
            LeadText { objectName: "doneSubtitle"; text: "Everything else is where you left it." }
        }
        Revealed {
            objectName: "tipReveal"
            reveal: reveal
            rise: 8
            Layout.alignment: Qt.AlignHCenter
            FileManagerTip { objectName: "fileManagerTip"; previewMode: step.flow.previewMode }
        }
        Revealed {
            objectName: "actionReveal"
            reveal: reveal
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 8
            GlassButton {
                objectName: "openQuimo"
                label: "Open Quimo \u2192"
                onClicked: step.flow.complete()
            }
        }
        Item { Layout.fillHeight: true }
    }
}
