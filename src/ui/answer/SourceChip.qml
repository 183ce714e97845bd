import QtQuick
import Quimo.Answer
import QtQuick.Layouts
import Quimo.Design

// The file an answer came from, across the card's width; a click opens it and
// a drag hands out a copy of it.
Item {
    id: chip
    objectName: "sourceChip"
    property var entry: ({})
    implicitHeight: content.implicitHeight + 16
    implicitWidth: 240

    Rectangle {
        anchors.fill: parent
        radius: 10
        color: Qt.rgba(1, 1, 1, 0.05)
        border.width: 0.5
        border.color: Qt.rgba(1, 1, 1, 0.10)
    }
    AnswerFileArea {
        path: chip.entry.path || ""
        logTag: "presentation.answer.source"
    }
    Accessible.role: Accessible.Button
    Accessible.name: NameDisplay.text(chip.entry.name || "")

    RowLayout {
        id: content
        x: 8
        y: 8
        width: chip.width - 16
        spacing: 4
        SymbolIcon { name: "doc.fill"; size: 11; color: Design.info }
        AnswerText {
            objectName: "name"
            text: NameDisplay.text(chip.entry.name || "")
            size: 13
            weight: Font.Medium
            elide: Text.ElideMiddle
            maximumLineCount: 1
            Layout.maximumWidth: content.width - 40
        }
        AnswerText {
            objectName: "realName"
            visible: chip.entry.labelled === true
            Layout.fillWidth: true
            text: NameDisplay.text(chip.entry.realName || "")
            size: 10
            level: 0.35
            elide: Text.ElideMiddle
            maximumLineCount: 1
        }
        Item { Layout.fillWidth: true; visible: chip.entry.labelled !== true }
        SymbolIcon { name: "arrow.up.forward.square"; size: 11; color: Qt.rgba(1, 1, 1, 0.35) }
    }
}
