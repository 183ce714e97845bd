import QtQuick
import Quimo.Design
import Quimo.Main

// Asked before a switch away from unsaved rule changes.
GlassSheet {
    id: sheet
    required property MainRouter router
    objectName: "guardPrompt"
    isPresented: sheet.router.guardPromptTab.length > 0
    onCloseRequested: sheet.router.stay()
    content: Column {
        padding: 24
        spacing: 14
        Text {
            width: 432
            text: "Your rule changes aren't saved"
            color: "#EDEDF0"
            font: Design.title
            wrapMode: Text.WordWrap
        }
        Text {
            width: 432
            text: "If you leave Projects now, the changes to this folder's rules are lost."
            color: Qt.rgba(1, 1, 1, 0.7)
            font: Design.body
            wrapMode: Text.WordWrap
        }
        Row {
            anchors.right: parent.right
            anchors.rightMargin: 24
            spacing: 10
            GlassButton {
                objectName: "guardStay"
                label: "Stay"
                style: GlassButton.Style.Secondary
                onClicked: sheet.router.stay()
            }
            GlassButton {
                objectName: "guardLeave"
                label: "Leave Without Saving"
                style: GlassButton.Style.Destructive
                onClicked: sheet.router.leaveUnsaved()
            }
        }
    }
}
