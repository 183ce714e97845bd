import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quimo.Chat
import Quimo.Design
import Quimo.Transcript

// The conversation: the header row, the transcript and, at the foot, the
// composer or the card of a full thread.
Item {
    id: root
    required property ChatScreenModel screen

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 12
            Layout.rightMargin: 12
            Layout.topMargin: 4

            AbstractButton {
                // Where the keyboard is, and Return presses it as Space does.
                FocusRing {}
                Keys.onReturnPressed: event => { event.accepted = true; clicked() }
                objectName: "exitWalkthrough"
                visible: root.screen.guideActive
                implicitHeight: 32
                implicitWidth: exitLabel.implicitWidth + 16
                Accessible.name: "Exit walkthrough"
                ToolTip.text: "Return to normal chat. Any file operation already running will continue."
                ToolTip.visible: hovered
                hoverEnabled: true
                onClicked: root.screen.exitWalkthrough()
                contentItem: Text {
                    id: exitLabel
                    text: "Exit walkthrough"
                    color: Qt.rgba(1, 1, 1, 0.55)
                    font: Design.caption
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }
            }
            Item { Layout.fillWidth: true }
            ChatThreadHeader { screen: root.screen }
        }

        ListView {
            id: list
            objectName: "chatMessageList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            spacing: 12
            model: root.screen.messages
            reuseItems: true
            // Rows beyond the edges are made ahead for smooth scrolling, but
            // only once the first frame is on screen: at creation the list has
            // no height yet and lays out its top before the move to the end
            // below, and a buffer then would build rows at both ends; set
            // before the first frame, it would build them above the end.
            readonly property int scrollBuffer: 600
            cacheBuffer: 0
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }
            topMargin: 8
            bottomMargin: 8

            delegate: ChatMessageDelegate {
                width: list.width
                isLoading: root.screen.isLoading
            }

            footer: Column {
                width: list.width
                // The pending bubble, in the transcript's column like every row.
                Item {
                    width: parent.width
                    height: pending.visible ? pending.height + 20 : 1
                    TranscriptMessageView {
                        id: pending
                        objectName: "pendingRow"
                        y: 20
                        width: Math.min(parent.width - 40, 720)
                        height: implicitHeight
                        anchors.horizontalCenter: parent.horizontalCenter
                        visible: root.screen.showsPendingBubble
                        message: root.screen.pendingMessage
                    }
                }
                // Made only while the guided first conversation runs; in the
                // transcript's column, under the rows it answers.
                Loader {
                    objectName: "firstChatControlsLoader"
                    width: Math.min(parent.width - 40, 720)
                    anchors.horizontalCenter: parent.horizontalCenter
                    active: root.screen.guideActive
                    sourceComponent: ChatFirstChatControls { screen: root.screen }
                }
            }

            // The transcript follows the conversation: a moment after a new
            // message, a turn's start or its end, it shows the end.
            Timer {
                id: follow
                interval: 100
                onTriggered: list.positionViewAtEnd()
            }
            property string scrollKey: root.screen.scrollKey
            onScrollKeyChanged: follow.restart()
            // Rows and the guide's choices can grow after they are made (a
            // lesson's picture, the pills once a line is typed): a view left
            // at the end stays there; one the user scrolled up stays put.
            property bool pinnedToEnd: true
            onMovementEnded: pinnedToEnd = atYEnd
            onContentHeightChanged: if (pinnedToEnd) follow.restart()
            Component.onCompleted: positionViewAtEnd()

            // The buffer is made just after the first frame, not in its way.
            Connections {
                target: list.Window.window
                enabled: list.cacheBuffer !== list.scrollBuffer
                function onFrameSwapped() { growBuffer.start() }
            }
            Timer {
                id: growBuffer
                interval: 0
                onTriggered: list.cacheBuffer = list.scrollBuffer
            }
        }

        // The composer is made the first time it shows, then kept: a full
        // thread opens with its card alone and builds no text field behind it.
        Loader {
            property bool made: false
            active: root.screen.showsComposer || made
            onLoaded: made = true
            visible: root.screen.showsComposer
            Layout.fillWidth: true
            Layout.leftMargin: 20
            Layout.rightMargin: 20
            Layout.topMargin: 12
            Layout.bottomMargin: 12
            sourceComponent: Column {
                spacing: 4

                Text {
                    textFormat: Text.PlainText
                    objectName: "threadCount"
                    visible: root.screen.countText !== ""
                    width: parent.width
                    horizontalAlignment: Text.AlignRight
                    rightPadding: 14
                    text: root.screen.countText
                    color: Qt.rgba(0.984, 0.749, 0.141, 0.85)
                    font.family: Design.fontFamily
                    font.pixelSize: 10
                    font.weight: Font.Medium
                }
                ChatComposer {
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: Math.min(parent.width, 760)
                    screen: root.screen
                }
            }
        }

        // The card's glass is made only for a full thread.
        Loader {
            active: root.screen.showsCapCard
            visible: active
            Layout.fillWidth: true
            // As wide as the composer it stands in for.
            Layout.maximumWidth: 760
            Layout.alignment: Qt.AlignHCenter
            Layout.leftMargin: 20
            Layout.rightMargin: 20
            Layout.topMargin: 12
            Layout.bottomMargin: 12
            sourceComponent: ChatCapCard {
                objectName: "threadCapCard"
                screen: root.screen
            }
        }
    }
}
