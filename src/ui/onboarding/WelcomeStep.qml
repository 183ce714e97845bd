import QtQuick
import QtQuick.Layouts
import Quimo.Design

// The first screen: a greeting, three promises, and three example renames
// that fall into place one after another as the screen comes up; above them,
// when this start set a damaged settings file aside, a line that says so.
OnboardingStep {
    id: step
    required property var flow
    objectName: "welcomeStep"
    showBack: false
    dotsCurrent: flow.progressPosition("welcome")
    dotsTotal: flow.progressTotal
    forwardLabel: "Let\u2019s get started \u2192"
    onForward: flow.advance("welcome")

    RowLayout {
        width: parent.width
        height: parent.height
        spacing: 24
        ColumnLayout {
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignVCenter
            spacing: 20
            // A settings file that could not be read was set aside at this
            // start: the person is told why they are asked again, and that
            // nothing else of theirs went with it.
            Text {
                objectName: "settingsSetAside"
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                visible: step.flow.settingsSetAside !== "" && !step.flow.previewMode
                Layout.fillWidth: true
                Layout.maximumWidth: 440
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                text: visible ? "Quimo\u2019s settings file was damaged and has been set aside as "
                                + NameDisplay.text(step.flow.settingsSetAside)
                                + "; your History, projects and Stash are kept." : ""
                font: Design.small
                color: Design.warning
            }
            Text { objectName: "stepLabel"; textFormat: Text.PlainText; text: "STEP " + step.dotsCurrent + " OF " + step.dotsTotal; font: Design.micro; color: Qt.rgba(1, 1, 1, 0.35) }
            Text {
                objectName: "headline"
                Layout.fillWidth: true
                text: "Before we start,\na few quick\nquestions."
                wrapMode: Text.NoWrap
                elide: Text.ElideRight
                lineHeight: 58
                lineHeightMode: Text.FixedHeight
                font.family: Design.fontFamily
                font.pixelSize: 56
                font.weight: Font.Black
                font.letterSpacing: -1.5
                color: Qt.rgba(1, 1, 1, 0.85)
            }
            LeadText {
                Layout.fillWidth: true
                Layout.maximumWidth: 440
                text: "Tell me a little about you and your files. I\u2019ll help you get set up from there."
            }
            Row {
                Layout.topMargin: 4
                spacing: 8
                Repeater {
                    model: [
                        { icon: "arrow.uturn.backward", label: "Undoable" },
                        { icon: "keyboard", label: "Summon anywhere" },
                        { icon: "lock", label: "Privacy first" }
                    ]
                    Rectangle {
                        required property var modelData
                        width: chip.implicitWidth + 20
                        height: chip.implicitHeight + 10
                        radius: height / 2
                        color: Qt.rgba(1, 1, 1, 0.04)
                        border.width: 0.5
                        border.color: Qt.rgba(1, 1, 1, 0.08)
                        Row {
                            id: chip
                            anchors.centerIn: parent
                            spacing: 6
                            SymbolIcon { anchors.verticalCenter: parent.verticalCenter; name: modelData.icon; size: 10; color: Qt.rgba(1, 1, 1, 0.55) }
                            Text { textFormat: Text.PlainText; text: modelData.label; font: Design.small; color: Qt.rgba(1, 1, 1, 0.55) }
                        }
                    }
                }
            }
        }
        ExampleRenames {
            id: examples
            Layout.preferredWidth: 440
            Layout.alignment: Qt.AlignVCenter
            dropped: false
            Component.onCompleted: dropped = true
        }
    }
}
