import QtQuick
import QtQuick.Layouts
import Quimo.Design

OnboardingStep {
    id: step
    required property var flow
    objectName: "profileStep"
    title: "A little about you"
    body: "Quimo uses this to name and place files the way you would."
    dotsCurrent: flow.progressPosition("profile")
    dotsTotal: flow.progressTotal
    stepLabel: true
    property string name
    property string about
    // The name is required; the description is not.
    forwardEnabled: name.trim().length > 0

    // An example description types itself out behind the empty field, to
    // show what kind of text is meant; it is never part of what is kept.
    readonly property string exampleBlurb: "I'm a freelance designer juggling client mockups, signed contracts, brand guidelines, and screenshots of feedback I'm too polite to argue with."
    property string ghostText: ""
    property bool typingComplete: false
    readonly property var blurbCharacters: Array.from(exampleBlurb) // as a reader counts them
    function completeTyping() {
        if (typingComplete)
            return
        typewriter.stop()
        ghostText = exampleBlurb
        typingComplete = true
    }
    Timer {
        id: typewriter
        interval: 30
        repeat: true
        onTriggered: {
            const shown = Array.from(step.ghostText).length + 1
            step.ghostText = step.blurbCharacters.slice(0, shown).join("")
            if (shown >= step.blurbCharacters.length) {
                stop()
                step.typingComplete = true
            }
        }
    }
    onAboutChanged: if (about.length > 0) completeTyping()

    // Copied once: the fields keep what is typed while the step is shown.
    Component.onCompleted: {
        name = flow.userName
        about = flow.aboutText
        if (Design.reduceMotion)
            completeTyping()
        else if (!typingComplete)
            typewriter.start()
        nameField.focusField()
    }
    Component.onDestruction: typewriter.stop()
    onForward: if (forwardEnabled) flow.submitProfile(name.trim(), about.trim())
    onBackward: flow.back("profile")

    ColumnLayout {
        width: parent.width
        spacing: 8
        RowLayout {
            spacing: 6
            Text { objectName: "nameLabel"; text: "First name"; font.family: Design.small.family; font.pixelSize: Design.small.pixelSize; font.weight: Font.DemiBold; color: Qt.rgba(1, 1, 1, 0.85) }
            Rectangle {
                objectName: "nameRequired"
                radius: height / 2
                color: Qt.rgba(0.77, 0.63, 1, 0.10)
                implicitWidth: requiredText.implicitWidth + 12
                implicitHeight: requiredText.implicitHeight + 4
                Text { id: requiredText; anchors.centerIn: parent; text: "required"; font: Design.micro; color: Qt.rgba(0.77, 0.63, 1, 0.85) }
            }
        }
        GlassInput {
            id: nameField
            objectName: "nameField"
            Layout.preferredWidth: 420
            placeholder: "Your first name"
            characterLimit: Design.firstNameLimit
            text: step.name
            onEdited: (t) => step.name = t
            // Return moves on to the description, never out of the step.
            onAccepted: aboutField.focusField()
        }
        Item { implicitHeight: 8 }
        RowLayout {
            spacing: 8
            Text { text: "About you"; font.family: Design.small.family; font.pixelSize: Design.small.pixelSize; font.weight: Font.DemiBold; color: Qt.rgba(1, 1, 1, 0.85) }
            Text { text: "optional"; font: Design.micro; color: Qt.rgba(1, 1, 1, 0.35) }
        }
        Text {
            Layout.fillWidth: true
            wrapMode: Text.WordWrap
            text: "Optional. A little context can help when a file could go in more than one place. You can leave this blank."
            font: Design.small
            color: Qt.rgba(1, 1, 1, 0.35)
        }
        GlassInput {
            id: aboutField
            objectName: "aboutField"
            Layout.fillWidth: true
            Layout.preferredHeight: 120
            placeholder: step.ghostText
            accessibleName: "About you"
            isMultiline: true
            characterLimit: Design.aboutLimit
            text: step.about
            onEdited: (t) => step.about = t
            onEditingChanged: if (editing) step.completeTyping()
        }
    }
}
