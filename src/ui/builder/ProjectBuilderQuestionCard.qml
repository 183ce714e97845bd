import QtQuick
import QtQuick.Controls
import Quimo.Design

// One question of the service: its option chips and a typed answer, or,
// once answered, "Got it: <answer>" with "edit". The answer and the answered
// flag belong to the caller; the card reports them through `answerChosen`
// and `answeredChanged`.
BuilderCard {
    id: root
    property string questionId
    property string questionText
    property var options: []
    property bool allowCustom: true
    property string answer: ""
    property bool answered: false
    property string customAnswer: ""
    signal answerChosen(string answer)

    readonly property bool canCommit: customAnswer.trim().length > 0
    border.color: answered ? Qt.rgba(0.29, 0.87, 0.5, 0.3) : Qt.rgba(1, 1, 1, 0.06)
    implicitHeight: column.implicitHeight + 28

    function choose(text) {
        root.answerChosen(text)
        root.answered = true
    }

    Column {
        id: column
        x: 14
        y: 14
        width: root.width - 28
        spacing: 12
        Text {
            width: parent.width
            text: root.questionText
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.family: Design.fontFamily
            font.pixelSize: 14
            font.weight: Font.DemiBold
            color: Qt.rgba(1, 1, 1, 0.85)
        }
        Row {
            visible: root.answered
            width: parent.width
            spacing: 10
            SymbolIcon { name: "checkmark.circle.fill"; size: 14; color: "#4ade80"; anchors.verticalCenter: parent.verticalCenter }
            Text {
                objectName: "answeredLine"
                width: parent.width - 70
                text: "Got it: " + root.answer
                textFormat: Text.PlainText
                maximumLineCount: 2
                wrapMode: Text.Wrap
                elide: Text.ElideRight
                font: Design.body
                color: Qt.rgba(1, 1, 1, 0.55)
                anchors.verticalCenter: parent.verticalCenter
            }
            Text {
                objectName: "editButton"
                text: "edit"
                font.family: Design.fontFamily
                font.pixelSize: 11
                font.weight: Font.Medium
                color: Qt.rgba(1, 1, 1, 0.35)
                anchors.verticalCenter: parent.verticalCenter
                MouseArea {
                    anchors.fill: parent
                    anchors.margins: -6
                    onClicked: { root.customAnswer = root.answer; root.answered = false }
                }
                PressKeys {
                    anchors.margins: -6
                    radius: 6
                    onPressed: { root.customAnswer = root.answer; root.answered = false }
                }
            }
        }
        Flow {
            visible: !root.answered && root.options.length > 0
            width: parent.width
            spacing: 8
            Repeater {
                model: root.options
                delegate: Rectangle {
                    required property var modelData
                    objectName: "optionChip"
                    implicitWidth: chipText.implicitWidth + 24
                    implicitHeight: chipText.implicitHeight + 14
                    radius: height / 2
                    color: Qt.rgba(1, 1, 1, 0.06)
                    border.width: 0.5
                    border.color: Qt.rgba(1, 1, 1, 0.08)
                    Text {
                        id: chipText
                        anchors.centerIn: parent
                        text: NameDisplay.text(modelData.label)
                        textFormat: Text.PlainText
                        font.family: Design.fontFamily
                        font.pixelSize: 12
                        font.weight: Font.Medium
                        color: Qt.rgba(1, 1, 1, 0.85)
                    }
                    MouseArea { anchors.fill: parent; cursorShape: Qt.PointingHandCursor; onClicked: root.choose(modelData.label) }
                    PressKeys { radius: parent.radius; onPressed: root.choose(modelData.label) }
                }
            }
        }
        Row {
            visible: !root.answered
            width: parent.width
            spacing: 8
            Rectangle {
                width: parent.width - okButton.width - 8
                height: Math.min(Math.max(field.implicitHeight, 18), 3 * 17) + 18
                radius: 10
                color: Qt.rgba(1, 1, 1, 0.04)
                clip: true
                Flickable {
                    anchors.fill: parent
                    anchors.leftMargin: 12
                    anchors.rightMargin: 12
                    anchors.topMargin: 9
                    anchors.bottomMargin: 9
                    contentHeight: field.implicitHeight
                    TextArea.flickable: FormTextArea {
                        id: field
                        objectName: "customField"
                        padding: 0
                        background: null
                        wrapMode: TextEdit.Wrap
                        placeholderText: "or type your own…"
                        placeholderTextColor: Qt.rgba(1, 1, 1, 0.3)
                        text: root.customAnswer
                        onTextChanged: root.customAnswer = text
                        font: Design.body
                        color: Qt.rgba(1, 1, 1, 0.85)
                    }
                }
            }
            BuilderButton {
                id: okButton
                objectName: "okButton"
                text: "OK"
                pointSize: 12
                padX: 16
                active: root.canCommit
                textOff: 0.3
                fillOff: 0.05
                anchors.verticalCenter: parent.verticalCenter
                onClicked: if (root.canCommit) root.choose(root.customAnswer.trim())
            }
        }
    }
}
