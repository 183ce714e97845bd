import QtQuick
import Quimo.Design
import Quimo.Main

// Asked before the window closes over unsaved rule changes.
GlassSheet {
    id: sheet
    required property MainRouter router
    objectName: "closePrompt"
    isPresented: sheet.router.closePrompt
    onCloseRequested: sheet.router.cancelClose()
    content: Column {
        padding: 24
        spacing: 14
        Text {
            width: 432
            text: "Save your rule changes before closing?"
            color: "#EDEDF0"
            font: Design.title
            wrapMode: Text.WordWrap
        }
        Text {
            width: 432
            text: "The changes to this folder's rules aren't saved yet. If you close without saving, they are lost."
            color: Qt.rgba(1, 1, 1, 0.7)
            font: Design.body
            wrapMode: Text.WordWrap
        }
        Row {
            anchors.right: parent.right
            anchors.rightMargin: 24
            spacing: 10
            GlassButton {
                objectName: "closeCancel"
                label: "Cancel"
                style: GlassButton.Style.Secondary
                onClicked: sheet.router.cancelClose()
            }
            GlassButton {
                objectName: "closeDiscard"
                label: "Don't Save"
                style: GlassButton.Style.Destructive
                onClicked: sheet.router.discardAndClose()
            }
            GlassButton {
                objectName: "closeSave"
                label: "Save"
                onClicked: sheet.router.saveAndClose()
            }
        }
    }
}
