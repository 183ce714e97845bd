import QtQuick
import QtQuick.Controls
import Quimo.Chat
import Quimo.Design

// In place of the composer once the thread holds 25 of the user's messages:
// start a fresh thread, or carry a summary over into one.
GlassSurface {
    id: root
    required property ChatScreenModel screen
    depth: Design.Card
    implicitHeight: cardColumn.implicitHeight + 40
    // The content keeps 20 from every edge, clear of the card's corners.
    roundedClip: false

    Column {
        id: cardColumn
        x: 20
        y: 20
        width: root.width - 40
        spacing: 8

        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: "This thread's full."
            color: Qt.rgba(1, 1, 1, 0.85)
            font: Design.heading
        }
        Text {
            textFormat: Text.PlainText
            objectName: "capExplanation"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: root.screen.capExplanation
            color: Qt.rgba(1, 1, 1, 0.55)
            font: Design.small
        }
        Text {
            objectName: "summaryFailed"
            visible: root.screen.summarizeFailed
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: "Couldn't write the summary. Try again in a moment."
            color: Qt.rgba(0.973, 0.443, 0.443, 0.85)
            font: Design.small
        }
        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 12
            topPadding: 4
            ChatCapChip {
                objectName: "startFresh"
                title: "Start fresh"
                enabled: !root.screen.isLoading && !root.screen.isSummarizing
                onClicked: root.screen.startFresh()
            }
            ChatCapChip {
                objectName: "summarizeContinue"
                title: root.screen.summaryChipTitle
                enabled: !root.screen.isLoading && !root.screen.isSummarizing
                onClicked: root.screen.summarizeAndContinue()
            }
        }
    }
}
