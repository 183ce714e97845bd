import QtQuick
import QtQuick.Controls
import Quimo.Design

// A short list of words edited as removable pills in one field frame. New
// entries are added on Return or whenever a comma is typed or pasted; Backspace
// in the empty field picks the last pill and a second Backspace removes it.
// The rules live in TagInputModel; `tagsEdited` reports the user's changes.
Item {
    id: root

    property string placeholder
    property alias tags: editor.tags
    property bool isMono: false
    property alias normalize: editor.normalize
    property int limit: -1 // negative: no limit and no counter
    property bool increasedContrast: Design.increasedContrast
    readonly property alias inputText: editor.inputText
    readonly property bool editing: input.activeFocus
    readonly property TagInputModel model: editor
    signal tagsEdited(var tags)

    implicitWidth: 260
    implicitHeight: column.implicitHeight

    function focusField() { input.forceActiveFocus() }

    TagInputModel {
        id: editor
        limit: root.limit
        onTagsEdited: list => root.tagsEdited(list)
    }

    Column {
        id: column
        width: root.width
        spacing: 4

        Rectangle {
            id: frame
            // Clicks anywhere on the frame belong to the field inside it.
            property bool textInputArea: true
            width: root.width
            height: flow.implicitHeight + 12
            radius: 6
            color: Qt.rgba(1, 1, 1, root.increasedContrast ? 0.08 : 0.04)
            border.width: root.increasedContrast ? 1 : 0.5
            border.color: Qt.rgba(1, 1, 1, input.activeFocus ? 0.18 : 0.08)

            MouseArea {
                anchors.fill: parent
                onPressed: mouse => { input.forceActiveFocus(); mouse.accepted = false }
            }
            FocusRing { focused: input.activeFocus; controlRadius: 6; always: true }

            Flow {
                id: flow
                x: 8
                y: 6
                width: parent.width - 16
                spacing: 4

                add: Transition {
                    enabled: !Design.reduceMotion
                    SpringNumberAnimation { property: "opacity"; from: 0; to: 1; spring: Design.springSmooth }
                    SpringNumberAnimation { property: "scale"; from: 0.6; to: 1; spring: Design.springSmooth }
                }
                move: Transition {
                    enabled: !Design.reduceMotion
                    SpringNumberAnimation { properties: "x,y"; spring: Design.springSmooth }
                }

                Repeater {
                    model: editor.tags
                    delegate: Rectangle {
                        id: pill
                        required property string modelData
                        required property int index
                        readonly property bool marked: index === editor.markedIndex
                        readonly property bool showRemove: pillHover.hovered || marked
                        width: pillRow.implicitWidth + 16
                        height: pillRow.implicitHeight + 6
                        radius: 6
                        color: Qt.rgba(1, 1, 1, marked ? 0.14 : 0.06)
                        Accessible.role: Accessible.Button
                        Accessible.name: modelData
                        Accessible.description: "Double-tap to remove"

                        HoverHandler { id: pillHover }

                        Row {
                            id: pillRow
                            x: 8
                            y: 3
                            spacing: 4
                            NameText {
                                anchors.verticalCenter: parent.verticalCenter
                                name: pill.modelData
                                font.family: root.isMono ? Design.monoCaption.family : Design.small.family
                                font.pixelSize: 11
                                font.weight: Font.Medium
                                color: Qt.rgba(1, 1, 1, 0.55)
                            }
                            Item {
                                anchors.verticalCenter: parent.verticalCenter
                                width: pill.showRemove ? 14 : 0
                                height: 14
                                opacity: pill.showRemove ? 1 : 0
                                Behavior on opacity {
                                    enabled: !Design.reduceMotion
                                    SpringNumberAnimation { spring: Design.springQuick }
                                }
                                SymbolIcon {
                                    anchors.centerIn: parent
                                    name: "xmark"
                                    size: 8
                                    color: Qt.rgba(1, 1, 1, 0.35)
                                }
                                MouseArea {
                                    anchors.fill: parent
                                    enabled: pill.showRemove
                                    onClicked: editor.remove(pill.modelData)
                                }
                            }
                        }
                    }
                }

                TextInput {
                    id: input
                    activeFocusOnTab: true
                    visible: !editor.full
                    width: Math.min(flow.width, Math.max(60, contentWidth + 4, prompt.visible ? prompt.implicitWidth + 4 : 0))
                    height: Math.max(contentHeight, 17)
                    text: editor.inputText
                    font: root.isMono ? Design.monoCaption : Design.caption
                    color: Qt.rgba(1, 1, 1, 0.75)
                    selectionColor: Qt.rgba(Design.info.r, Design.info.g, Design.info.b, 0.5)
                    selectByMouse: true
                    clip: true
                    verticalAlignment: TextInput.AlignVCenter
                    Accessible.role: Accessible.EditableText
                    Accessible.name: root.placeholder

                    onTextEdited: editor.textEdited(text)
                    Keys.onReturnPressed: editor.commit()
                    Keys.onEnterPressed: editor.commit()
                    Keys.onPressed: event => {
                        if (event.key === Qt.Key_Backspace && editor.backspace())
                            event.accepted = true
                    }

                    Text {
                        id: prompt
                        textFormat: Text.PlainText
                        anchors.verticalCenter: parent.verticalCenter
                        visible: editor.tags.length === 0 && input.text.length === 0
                        text: root.placeholder
                        font: input.font
                        color: Qt.rgba(1, 1, 1, 0.3)
                    }
                }
            }
        }

        Text {
            textFormat: Text.PlainText
            visible: root.limit >= 0
            width: root.width
            horizontalAlignment: Text.AlignRight
            text: editor.tags.length + "/" + root.limit
            font: Design.micro
            color: Design.counterColor(editor.tags.length, root.limit)
            Behavior on color {
                enabled: !Design.reduceMotion
                SpringColorAnimation { spring: Design.springQuick }
            }
        }
    }
}
