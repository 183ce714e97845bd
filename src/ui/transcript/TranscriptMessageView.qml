import QtQuick
import Quimo.Transcript

// One transcript row: the user's bubble, the assistant's answer in its row,
// or the placeholder of a running turn. No padding or background of its own.
Item {
    id: view
    objectName: "transcriptMessageView"
    required property TranscriptMessage message
    property bool previewReduceMotion: false
    implicitWidth: 480
    implicitHeight: loader.item ? loader.item.implicitHeight : 0

    Loader {
        id: loader
        width: view.width
        sourceComponent: view.message.pending ? pending : (view.message.isUser ? user : assistant)
    }
    Component {
        id: user
        UserBubble { width: view.width; message: view.message }
    }
    Component {
        id: pending
        PendingAssistantBubble {
            width: view.width
            message: view.message
            previewReduceMotion: view.previewReduceMotion
        }
    }
    Component {
        id: assistant
        ChatAssistantRow {
            width: view.width
            showsIdentity: view.message.showsAvatar
            AssistantBubble {
                width: parent.width
                message: view.message
                previewReduceMotion: view.previewReduceMotion
            }
        }
    }
}
