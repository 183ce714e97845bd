import QtQuick
import Quimo.Answer
import QtQuick.Controls
import QtQuick.Layouts
import Quimo.Design

// The one file of an answer, large: a preview of its contents over its name.
// A click opens it through the safe revealer, a drag hands out a copy, and
// Space while the pointer rests on it asks for its preview.
Item {
    id: hero
    objectName: "fileHero"
    required property var entry
    signal preview(string path)
    readonly property bool hovered: area.hovered

    implicitWidth: 280
    implicitHeight: column.implicitHeight

    FilePreview {
        id: contents
        path: hero.entry.path
    }
    AnswerFileArea {
        id: area
        path: hero.entry.path
        logTag: "presentation.file"
        previews: true
        onPreview: path => hero.preview(path)
    }
    Accessible.role: Accessible.Button
    Accessible.name: NameDisplay.text(hero.entry.name)

    Column {
        id: column
        width: hero.width
        spacing: 4

        Rectangle {
            objectName: "previewBox"
            width: column.width
            height: 150
            radius: 10
            color: Qt.rgba(1, 1, 1, 0.04)
            clip: true

            AnswerPicture {
                id: picture
                objectName: "previewPicture"
                anchors.fill: parent
                visible: contents.state === "image"
                path: contents.state === "image" ? hero.entry.path : ""
                crop: false
                radius: 10
            }
            AnswerText {
                objectName: "previewText"
                visible: contents.state === "text"
                x: 8
                y: 8
                width: parent.width - 16
                height: parent.height - 16
                // A file's own lines: a control in them shows, and
                // reorders nothing.
                text: NameDisplay.prose(contents.text)
                textFormat: Text.PlainText
                mono: true
                size: 10
                level: 0.55
                maximumLineCount: 6
                wrapMode: Text.Wrap
                elide: Text.ElideRight
                clip: true
            }
            BusyIndicator {
                anchors.centerIn: parent
                width: 20
                height: 20
                running: contents.state === "pending" || (contents.state === "image" && !picture.settled)
                visible: running
            }
            FileTypeIcon {
                objectName: "previewIcon"
                anchors.centerIn: parent
                // No preview, or a picture or document that could not be drawn.
                visible: contents.state === "none" || (contents.state === "image" && picture.settled && !picture.loaded)
                entry: hero.entry
                size: 36
            }
            // The keyboard is on the hero: a ring over whatever the box shows.
            Rectangle {
                objectName: "focusRing"
                anchors.fill: parent
                visible: area.activeFocus
                radius: 10
                color: "transparent"
                border.width: 1
                border.color: Qt.rgba(1, 1, 1, 0.3)
            }
        }
        RowLayout {
            width: column.width
            spacing: 4
            FileTypeIcon { entry: hero.entry; size: 16 }
            AnswerText {
                objectName: "name"
                Layout.fillWidth: true
                text: NameDisplay.text(hero.entry.name)
                textFormat: Text.PlainText
                size: 11
                weight: Font.Medium
                elide: Text.ElideMiddle
                maximumLineCount: 1
            }
            SymbolIcon { name: "arrow.up.forward.square"; size: 11; color: Qt.rgba(1, 1, 1, 0.35) }
        }
        AnswerText {
            objectName: "detail"
            width: column.width
            visible: hero.entry.labelled
            text: NameDisplay.text(hero.entry.realName) + "  ·  " + NameDisplay.text(hero.entry.parent)
            textFormat: Text.PlainText
            size: 9
            level: 0.35
            elide: Text.ElideMiddle
            maximumLineCount: 1
        }
    }
}
