import QtQuick
import QtQuick.Controls
import Quimo.Design
import Quimo.Main

// The what's-new sheet: the running version's release notes; only its
// button records them as seen.
GlassSheet {
    id: sheet
    required property MainRouter router
    property UpdateStatus updates: null
    objectName: "whatsNewSheet"
    isPresented: sheet.router.showWhatsNew
    panelWidth: 520
    onCloseRequested: sheet.router.showWhatsNew = false
    content: Item {
        id: panel
        objectName: "whatsNewContent"
        implicitHeight: 560
        readonly property var blocks: WhatsNewNotes.blocks(sheet.updates ? sheet.updates.releaseNotes : "")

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
                    textFormat: Text.PlainText
                    objectName: "whatsNewVersion"
                    anchors.baseline: productName.baseline
                    text: "v" + (sheet.updates ? sheet.updates.currentVersion : "")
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
                                    QuimoHelp.openPage(link)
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
                    if (sheet.updates)
                        sheet.updates.confirmNotes()
                    sheet.router.showWhatsNew = false
                }
            }
        }
    }
}
