import QtQuick
import Quimo.Design

// The review's folder tree: one clickable line per folder of the draft,
// each below its parent with the prefix of its own path; a line stands for
// its folder's place in the draft. Only the lines on screen are made.
ListView {
    id: root
    property int selectedIndex: 0
    signal picked(int index)
    clip: true
    reuseItems: true
    topMargin: 8
    bottomMargin: 8
    boundsBehavior: Flickable.StopAtBounds
    delegate: Rectangle {
        id: line
        required property string prefix
        required property string name
        required property string kind
        required property string pill
        required property bool isRoot
        required property int ruleCount
        required property int folderIndex
        readonly property bool selected: folderIndex === root.selectedIndex
        width: root.width
        height: 26
        color: selected ? Qt.rgba(1, 1, 1, 0.06) : "transparent"
        Text {
            id: prefixText
            textFormat: Text.PlainText
            x: 14
            anchors.verticalCenter: parent.verticalCenter
            visible: line.prefix.length > 0
            width: visible ? implicitWidth : 0
            text: line.prefix
            font.family: "monospace"
            font.pixelSize: 13
            color: Qt.rgba(1, 1, 1, 0.22)
        }
        Row {
            id: nameRow
            x: line.prefix.length > 0 ? prefixText.x + prefixText.width : 14
            anchors.verticalCenter: parent.verticalCenter
            spacing: 8
            Item {
                width: 18
                height: 13
                anchors.verticalCenter: parent.verticalCenter
                SymbolIcon { anchors.centerIn: parent; name: line.isRoot ? "folder.badge.plus" : "folder"; size: 13; color: Qt.rgba(1, 1, 1, line.selected ? 0.85 : 0.55) }
            }
            NameText {
                width: Math.min(implicitWidth, Math.max(0, line.width - nameRow.x - 14 - 26 - pillItem.width - count.width - 24))
                name: line.name
                textFormat: Text.PlainText
                elide: Text.ElideMiddle
                font.family: Design.fontFamily
                font.pixelSize: 13
                color: Qt.rgba(1, 1, 1, line.selected ? 0.85 : 0.55)
                anchors.verticalCenter: parent.verticalCenter
            }
            ProjectBuilderTemplatePill { id: pillItem; kind: line.kind; text: line.pill; anchors.verticalCenter: parent.verticalCenter }
        }
        Text {
            id: count
            textFormat: Text.PlainText
            anchors.right: parent.right
            anchors.rightMargin: 14
            anchors.verticalCenter: parent.verticalCenter
            text: line.ruleCount
            font.family: Design.fontFamily
            font.pixelSize: 10
            font.weight: Font.Medium
            color: Qt.rgba(1, 1, 1, 0.35)
        }
        MouseArea { anchors.fill: parent; onClicked: root.picked(line.folderIndex) }
        PressKeys { radius: 8; onPressed: root.picked(line.folderIndex) }
    }
}
