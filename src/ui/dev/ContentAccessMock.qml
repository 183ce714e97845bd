import QtQuick
import QtQuick.Layouts
import Quimo.Design

// A static sketch of an onboarding step that asks whether Quimo may read the
// contents of files: two choices, what each means, a three-step diagram and
// a footer. Nothing here does anything: no choice is kept, nothing is written.
Item {
    id: mock
    // Words of this computer, not another's.
    readonly property var leftChips: [["folder", "Confidential work"], ["doc.text", "Legal files"], ["folder", "Clean filenames"]]
    readonly property var rightChips: [["magnifyingglass", "Screenshot folders"], ["photo", "Random image names"], ["list.bullet", "Summaries"]]

    component Tile: Rectangle {
        property string icon
        property int iconSize: 17
        width: 40
        height: 40
        radius: 10
        color: Qt.rgba(1, 1, 1, 0.045)
        border.width: 0.5
        border.color: Qt.rgba(1, 1, 1, 0.10)
        SymbolIcon {
            anchors.centerIn: parent
            name: parent.icon
            size: parent.iconSize
            color: Qt.rgba(1, 1, 1, 0.55)
        }
    }

    component ChoiceCard: Rectangle {
        id: card
        property string icon
        property string title
        property string body
        property string noteIcon
        property string noteTitle
        property string noteBody
        property var chips: []
        Layout.fillWidth: true
        Layout.preferredWidth: 1
        implicitHeight: Math.max(270, cardColumn.implicitHeight + 40)
        radius: 16
        color: Qt.rgba(1, 1, 1, 0.035)
        border.width: 0.8
        border.color: Qt.rgba(1, 1, 1, 0.12)
        Column {
            id: cardColumn
            x: 20
            y: 20
            width: card.width - 40
            spacing: 16
            Row {
                spacing: 16
                width: parent.width
                Tile { icon: card.icon; iconSize: 34; width: 78; height: 78; radius: 16; border.width: 0.7; border.color: Qt.rgba(1, 1, 1, 0.11) }
                Column {
                    width: parent.width - 94
                    spacing: 10
                    Text {
                        textFormat: Text.PlainText
                        width: parent.width
                        text: card.title
                        elide: Text.ElideRight
                        font.family: Design.fontFamily
                        font.pixelSize: 20
                        font.weight: Font.Black
                        color: Qt.rgba(1, 1, 1, 0.85)
                    }
                    Text {
                        textFormat: Text.PlainText
                        width: parent.width
                        text: card.body
                        wrapMode: Text.Wrap
                        lineHeight: 1.15
                        font.family: Design.fontFamily
                        font.pixelSize: 14
                        font.weight: Font.Medium
                        color: Qt.rgba(1, 1, 1, 0.55)
                    }
                }
            }
            Rectangle {
                width: parent.width
                height: note.implicitHeight + 24
                radius: 10
                color: Qt.rgba(1, 1, 1, 0.035)
                border.width: 0.5
                border.color: Qt.rgba(1, 1, 1, 0.10)
                Row {
                    id: note
                    x: 12
                    y: 12
                    spacing: 12
                    Tile { icon: card.noteIcon; iconSize: 24; width: 58; height: 58 }
                    Column {
                        anchors.verticalCenter: parent.verticalCenter
                        width: cardColumn.width - 24 - 70
                        spacing: 4
                        Text {
                            textFormat: Text.PlainText
                            text: card.noteTitle
                            font.family: Design.fontFamily
                            font.pixelSize: 14
                            font.bold: true
                            color: Qt.rgba(1, 1, 1, 0.85)
                        }
                        Text {
                            textFormat: Text.PlainText
                            width: parent.width
                            text: card.noteBody
                            wrapMode: Text.Wrap
                            font: Design.caption
                            color: Qt.rgba(1, 1, 1, 0.55)
                        }
                    }
                }
            }
            Flow {
                width: parent.width
                spacing: 8
                Repeater {
                    model: card.chips
                    delegate: Rectangle {
                        required property var modelData
                        width: chip.implicitWidth + 18
                        height: chip.implicitHeight + 10
                        radius: 6
                        color: Qt.rgba(1, 1, 1, 0.045)
                        border.width: 0.5
                        border.color: Qt.rgba(1, 1, 1, 0.09)
                        Row {
                            id: chip
                            anchors.centerIn: parent
                            spacing: 6
                            SymbolIcon { anchors.verticalCenter: parent.verticalCenter; name: modelData[0]; size: 10; color: Qt.rgba(1, 1, 1, 0.55) }
                            Text {
                                textFormat: Text.PlainText
                                anchors.verticalCenter: parent.verticalCenter
                                text: modelData[1]
                                font.family: Design.small.family
                                font.pixelSize: Design.small.pixelSize
                                font.weight: Font.Medium
                                color: Qt.rgba(1, 1, 1, 0.55)
                            }
                        }
                    }
                }
            }
        }
        // The choice is a sketch: a click changes nothing.
        MouseArea { anchors.fill: parent }
    }

    component FlowStep: Row {
        property string icon
        property string label
        spacing: 10
        Tile { anchors.verticalCenter: parent.verticalCenter; icon: parent.icon }
        Text {
            textFormat: Text.PlainText
            anchors.verticalCenter: parent.verticalCenter
            text: parent.label
            font: Design.body
            color: Qt.rgba(1, 1, 1, 0.55)
        }
    }
    component FlowArrow: SymbolIcon { name: "arrow.right"; size: 22; color: Qt.rgba(1, 1, 1, 0.35) }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0
        ColumnLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.leftMargin: 60
            Layout.rightMargin: 60
            Layout.topMargin: 74
            spacing: 20
            Column {
                Layout.fillWidth: true
                spacing: 12
                Text {
                    text: "STEP 2 OF 5"
                    font.family: Design.micro.family
                    font.pixelSize: Design.micro.pixelSize
                    font.weight: Design.micro.weight
                    font.letterSpacing: 0.8
                    color: Qt.rgba(1, 1, 1, 0.35)
                }
                Text {
                    text: "I can work either way."
                    font.family: Design.fontFamily
                    font.pixelSize: 50
                    font.weight: Font.Black
                    font.letterSpacing: -1.3
                    color: Qt.rgba(1, 1, 1, 0.85)
                }
                Text {
                    width: Math.min(650, parent.width)
                    text: "Set the boundary you're comfortable with. I'll still sort well."
                    wrapMode: Text.Wrap
                    font.family: Design.fontFamily
                    font.pixelSize: 15
                    font.weight: Font.Medium
                    color: Qt.rgba(1, 1, 1, 0.55)
                }
            }
            RowLayout {
                objectName: "choiceCards"
                Layout.fillWidth: true
                spacing: 18
                ChoiceCard {
                    Layout.alignment: Qt.AlignTop
                    icon: "lock"
                    title: "Keep contents closed"
                    body: "I'll use names, folders, dates, source links, metadata, and your rules. Strong sorting, no file text read."
                    noteIcon: "checkmark.circle"
                    noteTitle: "Contents stay on this computer."
                    noteBody: "I don't send file text anywhere unless you choose content access later."
                    chips: mock.leftChips
                }
                ChoiceCard {
                    Layout.alignment: Qt.AlignTop
                    icon: "doc.text"
                    title: "Let me read when useful"
                    body: "I can understand screenshots, vague PDFs, messy folders, and summaries when the filename isn't enough."
                    noteIcon: "eye"
                    noteTitle: "You can still hide stuff from me."
                    noteBody: "I only read allowed folders, and you can add files to a do-not-read list."
                    chips: mock.rightChips
                }
            }
            Row {
                Layout.alignment: Qt.AlignHCenter
                Layout.topMargin: 2
                spacing: 16
                FlowStep { anchors.verticalCenter: parent.verticalCenter; icon: "QuimoSF"; label: "Same Quimo" }
                FlowArrow { anchors.verticalCenter: parent.verticalCenter }
                FlowStep { anchors.verticalCenter: parent.verticalCenter; icon: "lock"; label: "Your boundary" }
                FlowArrow { anchors.verticalCenter: parent.verticalCenter }
                FlowStep { anchors.verticalCenter: parent.verticalCenter; icon: "sparkles"; label: "Better context\nwhen allowed" }
            }
            Row {
                Layout.alignment: Qt.AlignHCenter
                spacing: 10
                SymbolIcon { anchors.verticalCenter: parent.verticalCenter; name: "lock"; size: 14; color: Qt.rgba(1, 1, 1, 0.35) }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: "You can change this anytime. I'm asking so I know where the line is."
                    font: Design.body
                    color: Qt.rgba(1, 1, 1, 0.55)
                }
            }
            Item { Layout.fillHeight: true }
        }
        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 40
            Layout.rightMargin: 40
            Layout.topMargin: 20
            Layout.bottomMargin: 20
            spacing: 8
            GlassButton { label: "Back"; style: GlassButton.Style.Secondary; opacity: 0 }
            Item { Layout.fillWidth: true }
            Row {
                objectName: "progressDots"
                spacing: 8
                Repeater {
                    model: 5
                    delegate: Rectangle {
                        required property int index
                        width: index === 1 ? 20 : 6
                        height: 6
                        radius: 3
                        color: Qt.rgba(1, 1, 1, index === 1 ? 0.55 : 0.20)
                    }
                }
            }
            Item { Layout.fillWidth: true }
            GlassButton { label: "Continue →" }
        }
    }
}
