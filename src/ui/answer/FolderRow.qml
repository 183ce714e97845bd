import QtQuick
import Quimo.Answer
import QtQuick.Layouts
import Quimo.Design

// One folder of an answer: a folder symbol, its name and place; a click opens it.
Item {
    id: row
    objectName: "folderRow"
    required property var entry
    readonly property string detail: entry.labelled ? entry.realName + "  ·  " + entry.parent : entry.parent

    implicitWidth: 320
    implicitHeight: content.implicitHeight + 12

    Rectangle {
        anchors.fill: parent
        radius: 6
        color: Qt.rgba(1, 1, 1, 0.04)
    }
    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: AnswerActions.open(row.entry.path, "presentation.folder")
    }
    Accessible.role: Accessible.Button
    Accessible.name: NameDisplay.text(row.entry.name)

    RowLayout {
        id: content
        x: 8
        y: 6
        width: row.width - 16
        spacing: 8
        Item {
            implicitWidth: 16
            implicitHeight: 16
            SymbolIcon { anchors.centerIn: parent; name: "folder.fill"; size: 15; color: Qt.rgba(1, 1, 1, 0.55) }
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 1
            AnswerText {
                objectName: "name"
                Layout.fillWidth: true
                text: NameDisplay.text(row.entry.name)
                size: 11
                weight: Font.Medium
                elide: Text.ElideMiddle
                maximumLineCount: 1
            }
            AnswerText {
                objectName: "detail"
                Layout.fillWidth: true
                text: row.detail
                size: 9
                level: 0.35
                elide: Text.ElideMiddle
                maximumLineCount: 1
            }
        }
        SymbolIcon { name: "arrow.up.forward.square"; size: 11; color: Qt.rgba(1, 1, 1, 0.35) }
    }
}
