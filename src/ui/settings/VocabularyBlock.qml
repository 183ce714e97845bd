import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quimo.Design
import Quimo.Settings

// The words spoken instructions are corrected towards: one card per entry with
// its spelling and the variants transcription writes for it.
ColumnLayout {
    id: block
    required property VocabularyEditor editor
    spacing: 8
    Layout.fillWidth: true

    SectionLabel { label: "Voice Vocabulary" }
    SettingsText {
        text: "Teach Quimo to correct mistranscribed words. List how your word sounds when spoken, point them at the right spelling."
        Layout.fillWidth: true
    }
    SettingsText {
        objectName: "vocabularyEmpty"
        visible: block.editor.count === 0
        text: "Add a word to teach Quimo how to hear it."
        font.family: "monospace"
        font.pixelSize: 12
        strength: 0.2
        topPadding: 8
        bottomPadding: 8
    }
    // One card per entry, kept while the entry lives: typing stores the list
    // on each keystroke, and the rows follow it without being made anew.
    Repeater {
        model: block.editor
        delegate: SettingsCard {
            id: card
            required property string target
            required property var variants
            required property bool full
            required property int index
            objectName: "vocabularyRow"
            spacing: 8
            horizontalInset: 12
            verticalInset: 12
            RowLayout {
                spacing: 8
                Layout.fillWidth: true
                SettingsText { text: "Correct to"; face: Design.micro; Layout.preferredWidth: 72 }
                GlassInput {
                    objectName: "vocabularyTarget"
                    placeholder: "Quimo"
                    characterLimit: 60
                    escapesControls: true
                    text: card.target
                    Layout.fillWidth: true
                    onEdited: t => block.editor.setTarget(card.index, t)
                    // Return goes on to the entry's variants.
                    Keys.onReturnPressed: card.focusVariant()
                    Keys.onEnterPressed: card.focusVariant()
                }
                AbstractButton {
                    // Where the keyboard is, and Return presses it as Space does.
                    FocusRing {}
                    Keys.onReturnPressed: event => { event.accepted = true; clicked() }
                    objectName: "removeEntry"
                    implicitWidth: 22
                    implicitHeight: 22
                    ToolTip.visible: hovered
                    ToolTip.text: "Remove entry"
                    Accessible.name: "Remove entry"
                    background: Rectangle { radius: 11; color: Qt.rgba(1, 1, 1, 0.06) }
                    contentItem: Item { SymbolIcon { anchors.centerIn: parent; name: "xmark"; size: 10; color: Qt.rgba(1, 1, 1, 0.35) } }
                    onClicked: block.editor.removeEntry(card.index)
                }
            }
            function focusVariant() {
                if (variantField.visible)
                    variantField.forceActiveFocus()
            }
            SettingsText {
                objectName: "variantCaption"
                text: "Variants (" + card.variants.length + " / 10)"
                face: Design.micro
            }
            Flow {
                id: chips
                spacing: 4
                Layout.fillWidth: true
                Repeater {
                    model: card.variants
                    delegate: Rectangle {
                        id: chip
                        required property string modelData
                        required property int index
                        objectName: "variantChip"
                        radius: height / 2
                        color: Qt.rgba(1, 1, 1, 0.06)
                        border.width: 0.5
                        border.color: Qt.rgba(1, 1, 1, 0.10)
                        implicitWidth: chipRow.implicitWidth + 16
                        implicitHeight: chipRow.implicitHeight + 12
                        Row {
                            id: chipRow
                            anchors.centerIn: parent
                            spacing: 6
                            // A long variant is shortened to the card's width,
                            // so that its × stays on the card.
                            SettingsText {
                                text: NameDisplay.text(chip.modelData)
                                strength: 0.85
                                wrapMode: Text.NoWrap
                                elide: Text.ElideRight
                                width: Math.min(implicitWidth, Math.max(0, chips.width - 16 - chipRow.spacing - 12))
                            }
                            AbstractButton {
                                // Where the keyboard is, and Return presses it as Space does.
                                FocusRing {}
                                Keys.onReturnPressed: event => { event.accepted = true; clicked() }
                                objectName: "removeVariant"
                                implicitWidth: 12
                                implicitHeight: 12
                                anchors.verticalCenter: parent.verticalCenter
                                Accessible.name: "Remove variant"
                                background: null
                                contentItem: SymbolIcon { name: "xmark"; size: 8; color: Qt.rgba(1, 1, 1, 0.35) }
                                onClicked: block.editor.removeVariant(card.index, chip.index)
                            }
                        }
                    }
                }
                Rectangle {
                    visible: !card.full
                    radius: height / 2
                    color: Qt.rgba(1, 1, 1, 0.04)
                    border.width: 0.5
                    border.color: Qt.rgba(1, 1, 1, 0.10)
                    implicitWidth: variantRow.implicitWidth + 16
                    implicitHeight: variantRow.implicitHeight + 12
                    Row {
                        id: variantRow
                        anchors.centerIn: parent
                        spacing: 4
                        TextField {
                            id: variantField
                            objectName: "variantField"
                            width: Math.min(Math.max(120, implicitWidth), Math.max(0, chips.width - 16 - variantRow.spacing - 14))
                            placeholderText: "kweemo, key mo…"
                            placeholderTextColor: Qt.rgba(1, 1, 1, 0.2)
                            color: Qt.rgba(1, 1, 1, 0.85)
                            font: Design.small
                            background: null
                            padding: 0
                            // The field keeps the keyboard, ready for the next variant.
                            function commit() {
                                if (block.editor.commitVariant(card.index, text) !== VocabularyEditor.Refused)
                                    text = ""
                            }
                            onAccepted: commit()
                        }
                        AbstractButton {
                            // Where the keyboard is, and Return presses it as Space does.
                            FocusRing {}
                            Keys.onReturnPressed: event => { event.accepted = true; clicked() }
                            implicitWidth: 14
                            implicitHeight: 14
                            anchors.verticalCenter: parent.verticalCenter
                            enabled: variantField.text.trim().length > 0
                            Accessible.name: "Add variant"
                            background: null
                            contentItem: SettingsText { text: "+"; font.pixelSize: 13; font.bold: true; strength: 0.55 }
                            onClicked: variantField.commit()
                        }
                    }
                }
                SettingsText {
                    visible: card.full
                    text: "10-variant cap reached"
                    face: Design.micro
                    strength: 0.2
                    topPadding: 6
                    bottomPadding: 6
                }
            }
        }
    }
    GlassButton {
        objectName: "addWord"
        label: "Add word"
        style: GlassButton.Style.Secondary
        onClicked: block.editor.addEntry()
    }
}
