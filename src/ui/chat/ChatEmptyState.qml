import QtQuick
import Quimo.Chat
import Quimo.Design

// The empty thread: the greeting, a quip, the composer in the middle and,
// after a summary roll-over, the summary the next message carries.
Item {
    id: root
    required property ChatScreenModel screen

    Column {
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 640)
        spacing: 24

        Column {
            width: parent.width
            spacing: 6
            Text {
                textFormat: Text.PlainText
                objectName: "chatGreeting"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: root.screen.greeting
                color: Qt.rgba(1, 1, 1, 0.85)
                font.family: Design.fontFamily
                font.pixelSize: 28
                font.weight: Font.DemiBold
            }
            Text {
                textFormat: Text.PlainText
                objectName: "chatGreetingQuip"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: root.screen.greetingQuip
                color: Qt.rgba(1, 1, 1, 0.55)
                font: Design.body
            }
        }

        ChatComposer {
            width: parent.width
            screen: root.screen
            menuBelow: true
        }

        // The card's glass is made only when there is a summary to carry.
        Loader {
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.min(parent.width, 620)
            active: root.screen.showsContinuationCard
            visible: active
            sourceComponent: GlassSurface {
                objectName: "chatContinuationCard"
                depth: Design.Card
                height: seedColumn.implicitHeight + 24
                Column {
                    id: seedColumn
                    x: 20
                    y: 12
                    width: parent.width - 40
                    spacing: 4
                    Text {
                        width: parent.width
                        horizontalAlignment: Text.AlignHCenter
                        text: "Continuing from your last thread"
                        color: Qt.rgba(1, 1, 1, 0.55)
                        font: Design.small
                    }
                    Text {
                        width: parent.width
                        horizontalAlignment: Text.AlignHCenter
                        // The service's summary of the last thread.
                        text: NameDisplay.prose(root.screen.seedContext)
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        maximumLineCount: 3
                        elide: Text.ElideRight
                        color: Qt.rgba(1, 1, 1, 0.35)
                        font: Design.small
                    }
                }
            }
        }
    }
}
