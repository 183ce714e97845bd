import QtQuick
import Quimo.Answer
import Quimo.Design

// One block of a card by its type: a labelled value, a paragraph, a list or a
// badge. Any other type draws nothing.
Item {
    id: view
    objectName: "block"
    property var block: ({})
    property bool hero: false
    readonly property string type: block.type || ""

    implicitHeight: loader.item ? loader.item.implicitHeight : 0
    visible: implicitHeight > 0

    Loader {
        id: loader
        width: view.width
        sourceComponent: view.type === "keyvalue" ? keyValue
                       : view.type === "text" ? paragraph
                       : view.type === "list" ? list
                       : view.type === "badge" ? badge : null
    }

    Component {
        id: keyValue
        Column {
            objectName: "keyvalue"
            width: view.width
            spacing: 1
            AnswerText {
                objectName: "label"
                visible: view.block.label.length > 0
                width: parent.width
                text: view.block.label
                size: 9
                weight: Font.DemiBold
                font.letterSpacing: 0.4
                level: 0.35
                wrapMode: Text.Wrap
            }
            SelectableText {
                objectName: "value"
                width: parent.width
                text: view.block.value
                size: view.hero ? 22 : 13
                weight: view.hero ? Font.DemiBold : Font.Medium
                wrapMode: TextEdit.Wrap
            }
        }
    }
    Component {
        id: paragraph
        AnswerText {
            objectName: "text"
            width: view.width
            text: view.block.text
            size: 11
            weight: Font.Medium
            level: 0.55
            wrapMode: Text.Wrap
        }
    }
    Component {
        id: list
        Column {
            objectName: "list"
            width: view.width
            spacing: 3
            AnswerText {
                objectName: "heading"
                visible: view.block.heading.length > 0
                width: parent.width
                text: view.block.heading
                size: 9
                weight: Font.DemiBold
                font.letterSpacing: 0.4
                level: 0.35
                wrapMode: Text.Wrap
            }
            Repeater {
                model: view.block.items
                delegate: Row {
                    required property var modelData
                    objectName: "item"
                    spacing: 6
                    AnswerText {
                        objectName: "marker"
                        width: 16
                        text: modelData.marker
                        size: 11
                        weight: Font.Medium
                        level: 0.35
                    }
                    AnswerText {
                        objectName: "itemText"
                        width: view.width - 22
                        text: modelData.text
                        size: 11
                        weight: Font.Medium
                        level: 0.55
                        wrapMode: Text.Wrap
                    }
                }
            }
        }
    }
    Component {
        id: badge
        Item {
            objectName: "badge"
            implicitHeight: badgeText.implicitHeight + 6
            Rectangle {
                width: badgeText.implicitWidth + 16
                height: parent.height
                radius: height / 2
                color: Qt.rgba(1, 1, 1, 0.08)
            }
            AnswerText {
                id: badgeText
                objectName: "badgeText"
                x: 8
                y: 3
                width: Math.min(implicitWidth, view.width - 16)
                text: view.block.text
                size: 10
                weight: Font.DemiBold
                level: 0.55
                elide: Text.ElideRight
            }
        }
    }
}
