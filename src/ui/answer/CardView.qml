import QtQuick
import Quimo.Answer
import Quimo.Design

// One card of an answer: a picture from a local file, a title, a subtitle, its
// blocks and the file it was made from. The single card of an answer is the
// hero: larger title, taller picture, larger figures. Dragging the picture or
// the source out hands the desktop a copy of that file.
Rectangle {
    id: view
    objectName: "cardView"
    // As PresentationModel gives it.
    required property var card
    property bool hero: false

    implicitWidth: 320
    implicitHeight: column.implicitHeight + 24
    radius: 10
    color: Qt.rgba(1, 1, 1, 0.05)

    Column {
        id: column
        x: 12
        y: 12
        width: view.width - 24
        spacing: 8

        AnswerPicture {
            objectName: "picture"
            width: column.width
            // Decoded for this box; the row takes no space until a picture is there.
            height: view.hero ? 140 : 90
            visible: loaded
            path: view.card.image
            crop: true
            radius: 6
            // Not a button: a drag hands out a copy of the picture's file.
            AnswerFileArea {
                path: view.card.image || ""
                cursorShape: Qt.ArrowCursor
            }
        }
        AnswerText {
            objectName: "title"
            width: column.width
            visible: view.card.title.length > 0
            // The service writes card titles, often with a file name in them.
            text: NameDisplay.text(view.card.title)
            size: view.hero ? 13 : 11
            weight: Font.DemiBold
            wrapMode: Text.Wrap
        }
        AnswerText {
            objectName: "subtitle"
            width: column.width
            visible: view.card.subtitle.length > 0
            text: NameDisplay.text(view.card.subtitle)
            size: 11
            weight: Font.Medium
            level: 0.55
            wrapMode: Text.Wrap
        }
        Repeater {
            model: view.card.blocks
            delegate: BlockView {
                required property var modelData
                width: column.width
                block: modelData
                hero: view.hero
            }
        }
        Item {
            objectName: "source"
            visible: view.card.hasSource === true
            width: sourceRow.implicitWidth
            height: sourceRow.implicitHeight
            Row {
                id: sourceRow
                spacing: 4
                SymbolIcon { name: "doc.text"; size: 9; color: Qt.rgba(1, 1, 1, 0.35); anchors.verticalCenter: parent.verticalCenter }
                AnswerText {
                    objectName: "sourceName"
                    width: Math.min(implicitWidth, column.width - 13)
                    text: NameDisplay.text(view.card.hasSource ? view.card.source.name : "")
                    size: 9
                    level: 0.35
                    elide: Text.ElideMiddle
                    maximumLineCount: 1
                }
                AnswerText {
                    objectName: "sourceRealName"
                    visible: view.card.hasSource === true && view.card.source.labelled === true
                    width: Math.min(implicitWidth, column.width / 2)
                    text: view.card.hasSource ? "(" + NameDisplay.text(view.card.source.realName) + ")" : ""
                    size: 9
                    level: 0.35
                    elide: Text.ElideMiddle
                    maximumLineCount: 1
                }
            }
            AnswerFileArea {
                path: view.card.hasSource ? view.card.source.path : ""
                logTag: "presentation.source"
            }
        }
    }
}
