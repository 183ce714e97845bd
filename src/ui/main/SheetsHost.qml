import QtQuick
import QtQuick.Controls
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
            panelWidth: 520
            onCloseRequested: sheets.router.showWhatsNew = false
            content: Item {
                id: panel
                objectName: "whatsNewContent"
                implicitHeight: 560
                readonly property var blocks: WhatsNewNotes.blocks(sheets.updates ? sheets.updates.releaseNotes : "")

                Column {
                    id: header
                    x: 20
                    y: 20
                    width: parent.width - 40
                    spacing: 6
                    Text {
                        text: "WHAT'S NEW"
                        font.family: Design.micro.family
                        font.pixelSize: Design.micro.pixelSize
                        font.weight: Design.micro.weight
                        font.letterSpacing: 0.8
                        color: Qt.rgba(1, 1, 1, 0.35)
                    }
                    Row {
                        spacing: 4
                        Text {
                            id: productName
                            text: "Quimo"
                            font.family: Design.fontFamily
                            font.pixelSize: 28
                            font.weight: Font.Black
                            font.letterSpacing: -0.6
                            color: Qt.rgba(1, 1, 1, 0.85)
                        }
                        Text {
                            objectName: "whatsNewVersion"
                            anchors.baseline: productName.baseline
                            text: "v" + (sheets.updates ? sheets.updates.currentVersion : "")
                            font.family: Design.monoCaption.family
                            font.pixelSize: 18
                            font.weight: Font.DemiBold
                            color: Qt.rgba(1, 1, 1, 0.35)
                        }
                    }
                }

                Flickable {
                    id: notesArea
                    objectName: "releaseNotes"
                    anchors.top: header.bottom
                    anchors.topMargin: 12
                    anchors.bottom: footer.top
                    width: parent.width
                    clip: true
                    contentHeight: notesColumn.implicitHeight + 32
                    ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }
                    Column {
                        id: notesColumn
                        objectName: "notesColumn"
                        x: 20
                        y: 16
                        width: notesArea.width - 40
                        spacing: 12
                        Text {
                            objectName: "notesFallback"
                            visible: panel.blocks.length === 0
                            width: parent.width
                            text: "Quimo got a little better. Fixes, tweaks, and polish behind the scenes."
                            font.family: Design.fontFamily
                            font.pixelSize: 14
                            color: Qt.rgba(1, 1, 1, 0.55)
                            wrapMode: Text.WordWrap
                        }
                        Repeater {
                            model: panel.blocks
                            delegate: Item {
                                id: block
                                required property var modelData
                                readonly property bool heading: modelData.kind === "heading"
                                readonly property bool bullet: modelData.kind === "bullet"
                                objectName: "notesBlock_" + modelData.kind
                                width: notesColumn.width
                                implicitHeight: (heading ? 8 : 0) + blockText.implicitHeight
                                Text {
                                    visible: block.bullet
                                    width: 8
                                    text: "•"
                                    font.family: Design.fontFamily
                                    font.pixelSize: 13
                                    font.bold: true
                                    color: Qt.rgba(1, 1, 1, 0.35)
                                }
                                Text {
                                    id: blockText
                                    x: block.bullet ? 16 : 0
                                    y: block.heading ? 8 : 0
                                    width: parent.width - x
                                    text: block.heading ? block.modelData.text : block.modelData.markdown
                                    // A heading is shown as written; bullets and
                                    // paragraphs render their inline emphasis, code and links.
                                    textFormat: block.heading ? Text.PlainText : Text.MarkdownText
                                    font.family: Design.fontFamily
                                    font.pixelSize: block.heading ? 15 : 13
                                    font.weight: block.heading ? Font.DemiBold : Font.Normal
                                    color: Qt.rgba(1, 1, 1, block.heading ? 0.85 : 0.55)
                                    linkColor: Qt.rgba(1, 1, 1, 0.8)
                                    wrapMode: Text.Wrap
                                    // Only web pages open: a link never names a program or a file to run.
                                    onLinkActivated: link => {
                                        if (/^https?:\/\//i.test(link))
                                            Qt.openUrlExternally(link)
                                    }
                                }
                            }
                        }
                    }
                }

                Item {
                    id: footer
                    anchors.bottom: parent.bottom
                    width: parent.width
                    height: done.implicitHeight + 24
                    Rectangle {
                        width: parent.width
                        height: 0.5
                        color: Qt.rgba(1, 1, 1, 0.04)
                    }
                    GlassButton {
                        id: done
                        objectName: "whatsNewDone"
                        anchors.right: parent.right
                        anchors.rightMargin: 20
                        anchors.verticalCenter: parent.verticalCenter
                        label: "Got it"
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
