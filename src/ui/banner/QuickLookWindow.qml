import QtQuick
import QtQuick.Window
import Quimo.Banner
import Quimo.Design

// Our own preview of one file, for desktops without a previewer of their own:
// a picture, a document's first pages, the beginning of a text, or else the
// file's icon with its name, size and dates. Space or Escape closes it.
Window {
    id: preview
    required property QuickLookModel model
    required property QuickLook coordinator
    width: 720
    height: 560
    color: "#1E1E20"
    title: model.name.length > 0 ? NameDisplay.text(model.name) : "Preview"

    Item {
        anchors.fill: parent
        focus: true
        Keys.onSpacePressed: preview.coordinator.close()
        Keys.onEscapePressed: preview.coordinator.close()

        Flickable {
            id: pages
            objectName: "pages"
            visible: preview.model.state === "image" || preview.model.state === "pages"
            anchors.fill: parent
            anchors.margins: 16
            contentHeight: pageColumn.height
            clip: true
            Column {
                id: pageColumn
                width: pages.width
                spacing: 12
                Repeater {
                    model: preview.model.imageCount
                    delegate: QuickLookImage {
                        required property int index
                        objectName: "previewImage"
                        model: preview.model
                        width: pageColumn.width
                        height: preview.model.state === "pages" ? width * 1.3 : pages.height
                    }
                }
            }
        }

        Flickable {
            id: textView
            visible: preview.model.state === "text"
            anchors.fill: parent
            anchors.margins: 16
            contentHeight: previewText.implicitHeight
            clip: true
            Text {
                id: previewText
                objectName: "previewText"
                width: textView.width
                // A file's own lines: a control in them shows, and
                // reorders nothing.
                text: preview.model.state === "text" ? NameDisplay.prose(preview.model.text) : ""
                textFormat: Text.PlainText
                wrapMode: Text.WrapAnywhere
                color: Qt.rgba(1, 1, 1, 0.85)
                font.family: "monospace"
                font.pixelSize: 12
            }
        }

        Column {
            objectName: "facts"
            visible: preview.model.state === "info" || preview.model.state === "missing"
                     || preview.model.state === "refused"
            anchors.centerIn: parent
            width: parent.width - 48
            spacing: 6
            Image {
                anchors.horizontalCenter: parent.horizontalCenter
                visible: preview.model.iconSource.length > 0
                source: preview.model.iconSource
                sourceSize: Qt.size(96, 96)
                width: 96
                height: 96
            }
            Text {
                objectName: "factsName"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                // The name display's fitted form: escaped as every name is,
                // and a long name cut in the middle, so both its ends show.
                text: NameDisplay.fitted(preview.model.name, font, width, 1)
                textFormat: Text.PlainText
                wrapMode: Text.NoWrap
                maximumLineCount: 1
                color: Qt.rgba(1, 1, 1, 0.85)
                font.family: Design.fontFamily
                font.pixelSize: 15
                font.weight: Font.DemiBold
            }
            Text {
                objectName: "factsDetail"
                anchors.horizontalCenter: parent.horizontalCenter
                horizontalAlignment: Text.AlignHCenter
                textFormat: Text.PlainText
                color: Qt.rgba(1, 1, 1, 0.55)
                font.family: Design.fontFamily
                font.pixelSize: 12
                text: preview.model.state === "missing" ? "This file is no longer there."
                    : preview.model.state === "refused" ? "This file is outside the folders Quimo may read."
                    : [preview.model.sizeText,
                       preview.model.createdText.length > 0 ? "Created " + preview.model.createdText : "",
                       preview.model.modifiedText.length > 0 ? "Modified " + preview.model.modifiedText : ""]
                      .filter(s => s.length > 0).join("\n")
            }
        }
    }
}
