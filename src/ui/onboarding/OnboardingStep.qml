import QtQuick
import QtQuick.Layouts
import Quimo.Design

// One onboarding screen: a headline, a line of explanation, the step's own
// content, and the footer (Back, the dots, the forward button).
Item {
    id: step
    property string title
    property string body
    property string forwardLabel: "Continue"
    property bool forwardEnabled: true
    property bool showBack: true
    // A hidden Back still holds its place, so the dots stay in the middle.
    property bool backKeepsSpace: false
    // The step's content takes the whole area above the footer (the screens
    // that centre their own content there), not the room under a headline.
    property bool fullHeightContent: false
    property int dotsCurrent: 0   // 0: no dots
    property int dotsTotal: 5
    // "STEP N OF M" over the headline, for a screen that does not place its own.
    property bool stepLabel: false
    // A step whose own buttons move on (the content-access answers) hides
    // the forward button and puts its buttons at the footer's end.
    property bool hideForward: false
    property Item footerExtra: null
    onFooterExtraChanged: if (footerExtra) footerExtra.parent = extraSlot
    default property alias content: slot.data
    signal forward()
    signal backward()

    // The step has just come in and nothing of it holds the keyboard: the
    // forward button takes it, as a form's default button does, or, where
    // the step moves on by its own buttons, the step's first control.
    function takeKeys() {
        if (forwardButton.visible && !forwardButton.disabled) {
            forwardButton.forceActiveFocus(Qt.TabFocusReason)
            return
        }
        const first = step.nextItemInFocusChain(true)
        if (first)
            first.forceActiveFocus(Qt.TabFocusReason)
    }

    Text {
        objectName: "stepLabel"
        textFormat: Text.PlainText
        visible: step.stepLabel && step.dotsCurrent > 0
        x: step.fullHeightContent ? 60 : 80
        y: 40
        text: "STEP " + step.dotsCurrent + " OF " + step.dotsTotal
        font.family: Design.micro.family
        font.pixelSize: Design.micro.pixelSize
        font.weight: Design.micro.weight
        font.letterSpacing: 0.8
        color: Qt.rgba(1, 1, 1, Design.increasedContrast ? 0.85 : 0.55)
    }
    ColumnLayout {
        anchors.fill: parent
        anchors.leftMargin: step.fullHeightContent ? 60 : 80
        anchors.rightMargin: step.fullHeightContent ? 60 : 80
        anchors.topMargin: step.fullHeightContent ? 0 : 70
        // Clear of the footer.
        anchors.bottomMargin: 84
        spacing: 14
        Text {
            textFormat: Text.PlainText
            objectName: "stepTitle"
            Layout.fillWidth: true
            visible: step.title.length > 0
            text: step.title
            // Read out as the step's heading, then its explanation.
            Accessible.role: Accessible.Heading
            Accessible.name: step.title
            font: Design.display
            color: Qt.rgba(1, 1, 1, 0.85)
            wrapMode: Text.WordWrap
        }
        Text {
            textFormat: Text.PlainText
            Layout.fillWidth: true
            visible: step.body.length > 0
            text: step.body
            Accessible.role: Accessible.StaticText
            Accessible.name: step.body
            font: Design.heading
            color: Qt.rgba(1, 1, 1, 0.55)
            wrapMode: Text.WordWrap
            lineHeight: 1.2
        }
        Item {
            id: slot
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.topMargin: step.fullHeightContent ? 0 : 12
        }
    }
    RowLayout {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.leftMargin: 40
        anchors.rightMargin: 40
        anchors.bottomMargin: 20
        height: 36
        GlassButton {
            objectName: "backButton"
            visible: step.showBack || step.backKeepsSpace
            opacity: step.showBack ? 1 : 0
            enabled: step.showBack
            Accessible.ignored: !step.showBack
            label: "Back"
            style: GlassButton.Style.Secondary
            onClicked: step.backward()
        }
        Item { Layout.fillWidth: true }
        ProgressDots {
            objectName: "progressDots"
            visible: step.dotsCurrent > 0
            current: step.dotsCurrent
            total: step.dotsTotal
        }
        Item { Layout.fillWidth: true }
        Item {
            id: extraSlot
            visible: step.footerExtra !== null
            // The extra's own box (a link is as tall as a button to be easy
            // to hit): the row centres that box, so its text sits level with
            // the buttons' labels.
            implicitWidth: step.footerExtra ? step.footerExtra.width : 0
            implicitHeight: step.footerExtra ? step.footerExtra.height : 0
        }
        GlassButton {
            id: forwardButton
            objectName: "forwardButton"
            visible: !step.hideForward
            label: step.forwardLabel
            disabled: !step.forwardEnabled
            onClicked: step.forward()
        }
    }
}
