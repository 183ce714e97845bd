import QtQuick
import QtQuick.Controls
import Quimo.Design

// The text entry of forms and sheets: one line, or a multi-line editor, on a
// small glass surface, with an optional character limit that drops what is
// typed or pasted past it and a "count/limit" counter under the field. Characters are counted
// as the user sees them, so an emoji or a letter with an accent is one.
//
// `text` follows the field as the user types; `edited` reports each change
// (already cut to the limit) for an owner that keeps the text elsewhere.
Item {
    id: root

    property string placeholder
    property string text
    property int characterLimit: -1 // negative: no limit and no counter
    property bool isMultiline: false
    // Accepted for callers that pass it; the editor grows with its text.
    property int lineLimit: 0
    property bool increasedContrast: Design.increasedContrast
    // For text that is the person's own but is read from outside (a stored
    // setting any program could have written): a direction or control
    // character in it, stored, typed or pasted, is shown and kept as the
    // name display shows it, so the field never reorders or hides what it
    // holds, and what is kept is what is shown.
    property bool escapesControls: false
    // The text as the field shows it.
    readonly property string shown: !escapesControls ? text : isMultiline ? NameDisplay.prose(text) : NameDisplay.escaped(text)
    readonly property bool hasLimit: characterLimit >= 0
    readonly property int count: Design.characterCount(shown)
    readonly property bool editing: field.item ? field.item.activeFocus : false
    // What a screen reader calls the field; the placeholder unless given (a
    // placeholder that changes, such as an example typing itself out, is no name).
    property string accessibleName: placeholder
    signal edited(string text)
    // Return in a one-line field.
    signal accepted()

    function focusField() {
        if (!field.item)
            return
        field.item.forceActiveFocus()
        field.item.cursorPosition = field.item.length
    }

    implicitWidth: 220
    implicitHeight: column.implicitHeight

    // Called with the field's text after each change the user made. Past the
    // limit the keys typed are dropped where they were typed (and a paste is
    // cut), so neither the rest of the text nor the cursor moves.
    function userChanged(newText) {
        let kept = newText
        let cursor = field.item.cursorPosition
        if (escapesControls) {
            // What was typed or pasted is where the cursor is.
            kept = isMultiline ? NameDisplay.prose(newText) : NameDisplay.escaped(newText)
            cursor += kept.length - newText.length
        }
        if (hasLimit) {
            const fitted = Design.fitEdit(shown, kept, characterLimit)
            if (fitted.text !== kept)
                cursor = fitted.cursor
            kept = fitted.text
        }
        if (kept !== text) {
            text = kept
            edited(kept)
        }
        if (field.item.text !== kept) {
            // The field still shows the dropped or escaped part: put the kept
            // text back and bind the field to what it shows again.
            field.item.text = kept
            field.item.text = Qt.binding(() => root.shown)
            field.item.cursorPosition = cursor
        }
    }

    Column {
        id: column
        width: root.width
        spacing: 4

        Rectangle {
            id: frame
            width: root.width
            height: field.item ? field.item.implicitHeight : 0
            radius: 6
            color: Qt.rgba(1, 1, 1, root.increasedContrast ? 0.08 : 0.04)
            border.width: root.increasedContrast ? 1 : 0.5
            border.color: Qt.rgba(1, 1, 1, root.editing ? 0.18 : 0.08)

            Loader {
                id: field
                anchors.fill: parent
                sourceComponent: root.isMultiline ? editor : singleLine
            }
            FocusRing { focused: root.editing; controlRadius: 6; always: true }
        }

        Text {
            textFormat: Text.PlainText
            visible: root.hasLimit
            width: root.width
            horizontalAlignment: Text.AlignRight
            text: root.count + "/" + root.characterLimit
            font: Design.micro
            color: Design.counterColor(root.count, root.characterLimit)
        }
    }

    Component {
        id: singleLine
        TextField {
            text: root.shown
            placeholderText: root.placeholder
            placeholderTextColor: Qt.rgba(1, 1, 1, 0.3)
            font: Design.caption
            color: Qt.rgba(1, 1, 1, 0.75)
            selectionColor: Qt.rgba(Design.info.r, Design.info.g, Design.info.b, 0.5)
            selectedTextColor: "white"
            leftPadding: 8; rightPadding: 8; topPadding: 6; bottomPadding: 6
            background: null
            onTextEdited: root.userChanged(text)
            onAccepted: root.accepted()
            Accessible.name: root.accessibleName
        }
    }

    Component {
        id: editor
        FormTextArea {
            id: area
            // What the person wrote is never read as markup.
            textFormat: TextEdit.PlainText
            text: root.shown
            font: Design.caption
            color: Qt.rgba(1, 1, 1, 0.75)
            selectionColor: Qt.rgba(Design.info.r, Design.info.g, Design.info.b, 0.5)
            selectedTextColor: "white"
            wrapMode: TextEdit.Wrap
            padding: 8
            // Tall enough for the whole prompt too, which wraps like the text
            // (the control's own prompt keeps to one line and is cut short).
            implicitHeight: Math.max(60, Math.max(contentHeight, prompt.implicitHeight) + topPadding + bottomPadding)
            background: null
            Text {
                id: prompt
                objectName: "inputPrompt"
                x: area.leftPadding
                y: area.topPadding
                width: area.width - area.leftPadding - area.rightPadding
                visible: area.length === 0 && area.preeditText.length === 0
                text: root.placeholder
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font: area.font
                color: Qt.rgba(1, 1, 1, 0.35)
            }
            // Changes that do not come from `root.text` are the user's.
            onTextChanged: if (text !== root.shown) root.userChanged(text)
            Accessible.name: root.accessibleName
        }
    }
}
