import QtQuick
import Quimo.Design

// One folder of the locked plan: its tree prefix, name and role, its
// description and one chip per rule ("pending answer" in italics).
Item {
    id: root
    property string prefix
    property string name
    property string kind
    property string pill
    property bool isRoot
    property string description
    property var chips: []
    implicitHeight: body.implicitHeight + 8

    Text {
        id: prefixText
        textFormat: Text.PlainText
        y: 4
        visible: root.prefix.length > 0
        width: visible ? implicitWidth : 0
        text: root.prefix
        font.family: "monospace"
        font.pixelSize: 13
        color: Qt.rgba(1, 1, 1, 0.22)
    }
    Column {
        id: body
        x: prefixText.width
        y: 4
        width: root.width - x
        spacing: 6
        Row {
            spacing: 8
            SymbolIcon { name: root.isRoot ? "folder.badge.plus" : "folder"; size: 12; color: Qt.rgba(1, 1, 1, 0.55); anchors.verticalCenter: parent.verticalCenter }
            NameText { name: root.name; font.family: "monospace"; font.pixelSize: 13; color: Qt.rgba(1, 1, 1, 0.85); anchors.verticalCenter: parent.verticalCenter }
            ProjectBuilderTemplatePill { kind: root.kind; text: root.pill; anchors.verticalCenter: parent.verticalCenter }
        }
        Text {
            visible: root.description.length > 0
            x: 20
            width: parent.width - 20
            text: root.description
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font: Design.small
            color: Qt.rgba(1, 1, 1, 0.35)
        }
        Flow {
            x: 20
            width: parent.width - 20
            spacing: 6
            Repeater {
                model: root.chips
                delegate: Rectangle {
                    required property var modelData
                    objectName: "ruleChip"
                    implicitWidth: chipRow.implicitWidth + 16
                    implicitHeight: chipRow.implicitHeight + 6
                    radius: height / 2
                    color: Qt.rgba(1, 1, 1, 0.04)
                    border.width: 0.5
                    border.color: Qt.rgba(1, 1, 1, 0.06)
                    Row {
                        id: chipRow
                        anchors.centerIn: parent
                        spacing: 6
                        Text { text: modelData.type; textFormat: Text.PlainText; font.family: "monospace"; font.pixelSize: 11; font.weight: Font.DemiBold; color: Qt.rgba(1, 1, 1, 0.5) }
                        Text {
                            text: modelData.value
                            textFormat: Text.PlainText
                            font.family: "monospace"
                            font.pixelSize: 11
                            font.italic: modelData.pending
                            color: Qt.rgba(1, 1, 1, modelData.pending ? 0.35 : 0.55)
                        }
                    }
                }
            }
        }
    }
}
