import QtQuick
import Quimo.Answer
import QtQuick.Layouts
import Quimo.Design

// The one folder of an answer: its name, how many items it holds and where it
// lies. A click opens it in the file manager.
Item {
    id: hero
    objectName: "folderHero"
    required property var entry

    implicitWidth: 280
    implicitHeight: content.implicitHeight + 24

    FolderCount {
        id: counter
        path: hero.entry.path
    }
    Rectangle {
        anchors.fill: parent
        radius: 10
        color: Qt.rgba(1, 1, 1, 0.05)
    }
    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: AnswerActions.open(hero.entry.path, "presentation.folder")
    }
    Accessible.role: Accessible.Button
    Accessible.name: NameDisplay.text(hero.entry.name)

    RowLayout {
        id: content
        x: 12
        y: 12
        width: hero.width - 24
        spacing: 12
        SymbolIcon { name: "folder.fill"; size: 28; color: Qt.rgba(1, 1, 1, 0.55) }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            AnswerText {
                objectName: "name"
                Layout.fillWidth: true
                text: NameDisplay.text(hero.entry.name)
                size: 13
                weight: Font.Medium
                elide: Text.ElideMiddle
                maximumLineCount: 1
            }
            AnswerText {
                objectName: "count"
                visible: counter.count >= 0
                text: counter.text
                size: 11
                weight: Font.Medium
                level: 0.35
            }
            AnswerText {
                objectName: "detail"
                Layout.fillWidth: true
                text: hero.entry.labelled ? NameDisplay.text(hero.entry.realName) + "  ·  " + NameDisplay.text(hero.entry.parent) : NameDisplay.text(hero.entry.parent)
                size: 9
                level: 0.2
                elide: Text.ElideMiddle
                maximumLineCount: 1
            }
        }
    }
}
