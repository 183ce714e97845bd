import QtQuick
import Quimo.Design
import Quimo.Transcript

// The user's message at the trailing edge: flow badges, attached files and
// the text, each only when there is something to show. As wide as its content
// needs and never closer than 60 to the leading edge.
Item {
    id: root
    objectName: "userBubble"
    required property TranscriptMessage message
    // One fixed accent for every flow badge.
    readonly property color badgeTint: "#8B7CF6"
    readonly property real maxBubbleWidth: Math.max(32, width - 60)
    readonly property real maxContentWidth: maxBubbleWidth - 32
    readonly property bool hasBadges: message.flowBadges.length > 0
    readonly property bool hasFiles: message.attachedFiles.length > 0
    readonly property bool hasText: message.content.length > 0

    implicitWidth: 320
    implicitHeight: bubble.height

    Item {
        id: bubble
        objectName: "bubble"
        anchors.right: parent.right
        width: Math.min(root.maxBubbleWidth, column.naturalWidth + 32)
        height: column.implicitHeight + 24

        BubbleShape { anchors.fill: parent }

        Column {
            id: column
            x: 16
            y: 12
            width: bubble.width - 32
            spacing: 8
            readonly property real naturalWidth: Math.max(badges.item ? badges.item.implicitWidth : 0,
                                                          strip.item ? strip.item.naturalWidth : 0,
                                                          words.visible ? measure.implicitWidth + 1 : 0)

            // Badges and files are made only for the messages that have them.
            Loader {
                id: badges
                active: root.hasBadges
                visible: active
                sourceComponent: Row {
                    objectName: "badgeRow"
                    spacing: 4
                    Repeater {
                        model: root.message.flowBadges
                        delegate: Rectangle {
                            objectName: "flowBadge"
                            required property var modelData
                            width: badgeContent.implicitWidth + 16
                            height: badgeContent.implicitHeight + 8
                            radius: height / 2
                            color: Qt.rgba(root.badgeTint.r, root.badgeTint.g, root.badgeTint.b, 0.08)
                            border.width: 0.6
                            border.color: Qt.rgba(root.badgeTint.r, root.badgeTint.g, root.badgeTint.b, 0.30)
                            Row {
                                id: badgeContent
                                x: 8
                                y: 4
                                spacing: 4
                                SymbolIcon {
                                    anchors.verticalCenter: parent.verticalCenter
                                    visible: modelData.icon.length > 0 && file.length > 0
                                    name: modelData.icon
                                    size: 9
                                    color: Qt.rgba(root.badgeTint.r, root.badgeTint.g, root.badgeTint.b, 0.85)
                                }
                                TranscriptText {
                                    objectName: "badgeLabel"
                                    anchors.verticalCenter: parent.verticalCenter
                                    // A badge may name a picked folder or file.
                                    text: NameDisplay.text(modelData.label)
                                    font: Design.micro
                                    color: Qt.rgba(1, 1, 1, 0.55)
                                    Accessible.role: Accessible.StaticText
                                    Accessible.name: text
                                }
                            }
                        }
                    }
                }
            }
            Loader {
                id: strip
                active: root.hasFiles
                visible: active
                width: column.width
                sourceComponent: FlowingChipStrip {
                    width: column.width
                    paths: root.message.attachedFiles
                    message: root.message
                }
            }
            // The text's width on one line, unwrapped.
            Text {
                id: measure
                visible: false
                text: NameDisplay.prose(root.message.content)
                textFormat: Text.PlainText
                font: Design.body
            }
            TextEdit {
                id: words
                objectName: "userText"
                visible: root.hasText
                width: Math.min(measure.implicitWidth + 1, column.width)
                // A message can hold the service's words (a chip's prompt
                // sent as it is): shown in the text form, like an answer.
                text: NameDisplay.prose(root.message.content)
                textFormat: TextEdit.PlainText
                readOnly: true
                selectByMouse: true
                wrapMode: TextEdit.Wrap
                font: Design.body
                color: Qt.rgba(1, 1, 1, 0.85)
                selectionColor: Qt.rgba(1, 1, 1, 0.25)
                // Read by a screen reader as a label, like an answer's text.
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }
    }
}
