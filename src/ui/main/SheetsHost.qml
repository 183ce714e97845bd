import QtQuick
import Quimo.Design
import Quimo.Main

// The sheets of the main screens: the what's-new sheet and the question the
// unsaved-rules guard asks before a switch it holds.
Item {
    id: sheets
    required property MainRouter router
    property UpdateStatus updates: null

    // Each sheet is made the first time it is asked for, not in the window's
    // first frame, and kept from then on for its closing animation.
    Loader {
        anchors.fill: parent
        active: false
        readonly property bool asked: sheets.router.showWhatsNew
        onAskedChanged: if (asked) active = true
        Component.onCompleted: if (asked) active = true
        sourceComponent: whatsNewSheet
    }
    Loader {
        anchors.fill: parent
        active: false
        readonly property bool asked: sheets.router.guardPromptTab.length > 0
        onAskedChanged: if (asked) active = true
        Component.onCompleted: if (asked) active = true
        sourceComponent: guardPrompt
    }

    Component {
        id: whatsNewSheet
        GlassSheet {
            objectName: "whatsNewSheet"
            isPresented: sheets.router.showWhatsNew
            onCloseRequested: sheets.router.showWhatsNew = false
            content: Column {
                objectName: "whatsNewContent"
                padding: 24
                spacing: 14
                Text {
                    width: 432
                    text: "What's new in Quimo" + (sheets.updates ? " v" + sheets.updates.currentVersion : "")
                    color: "#EDEDF0"
                    font: Design.title
                    wrapMode: Text.WordWrap
                }
                Text {
                    objectName: "releaseNotes"
                    width: 432
                    text: sheets.updates && sheets.updates.releaseNotes.length > 0
                          ? sheets.updates.releaseNotes
                          : "The notes for this version aren't available right now. Quimo keeps working as before."
                    color: Qt.rgba(1, 1, 1, 0.7)
                    font: Design.body
                    wrapMode: Text.WordWrap
                    textFormat: Text.PlainText
                }
                GlassButton {
                    objectName: "whatsNewDone"
                    anchors.right: parent.right
                    anchors.rightMargin: 24
                    label: "Continue"
                    onClicked: {
                        // Only this button records the notes as seen.
                        if (sheets.updates)
                            sheets.updates.confirmNotes()
                        sheets.router.showWhatsNew = false
                    }
                }
            }
        }

    }

    Loader {
        anchors.fill: parent
        active: false
        readonly property bool asked: sheets.router.closePrompt
        onAskedChanged: if (asked) active = true
        Component.onCompleted: if (asked) active = true
        sourceComponent: closePrompt
    }

    Component {
        id: closePrompt
        GlassSheet {
            objectName: "closePrompt"
            isPresented: sheets.router.closePrompt
            onCloseRequested: sheets.router.cancelClose()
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
                        onClicked: sheets.router.cancelClose()
                    }
                    GlassButton {
                        objectName: "closeDiscard"
                        label: "Don't Save"
                        style: GlassButton.Style.Destructive
                        onClicked: sheets.router.discardAndClose()
                    }
                    GlassButton {
                        objectName: "closeSave"
                        label: "Save"
                        onClicked: sheets.router.saveAndClose()
                    }
                }
            }
        }
    }

    Component {
        id: guardPrompt
        GlassSheet {
            objectName: "guardPrompt"
            isPresented: sheets.router.guardPromptTab.length > 0
            onCloseRequested: sheets.router.stay()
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
                        onClicked: sheets.router.stay()
                    }
                    GlassButton {
                        objectName: "guardLeave"
                        label: "Leave Without Saving"
                        style: GlassButton.Style.Destructive
                        onClicked: sheets.router.leaveUnsaved()
                    }
                }
            }
        }
    }
}
