import QtQuick
import QtQuick.Layouts
import Quimo.Design

// What the recorder could not do: a combination the desktop already holds,
// and, where Quimo cannot take a shortcut for itself, how to bind
// `quimo --hotkey` in the desktop's own keyboard settings.
ColumnLayout {
    id: notes
    required property HotkeySettings recorder
    property int textAlignment: Text.AlignLeft
    spacing: 4
    visible: recorder.refusal.length > 0 || !recorder.grabAvailable
    Text {
        id: refusal
        textFormat: Text.PlainText
        objectName: "shortcutRefusal"
        Layout.fillWidth: true
        horizontalAlignment: notes.textAlignment
        visible: text.length > 0
        text: notes.recorder.refusal
        font: Design.caption
        color: Design.warning
        wrapMode: Text.WordWrap
    }
    Text {
        id: guide
        objectName: "noGrabGuide"
        Layout.fillWidth: true
        horizontalAlignment: notes.textAlignment
        visible: !notes.recorder.grabAvailable
        text: "Your desktop doesn't let apps take a shortcut for themselves. Open Settings \u2192 Keyboard \u2192 Custom Shortcuts, add a shortcut with the command \u201Cquimo --hotkey\u201D and give it the keys above."
        font: Design.caption
        color: Qt.rgba(1, 1, 1, Design.increasedContrast ? 0.85 : 0.55)
        wrapMode: Text.WordWrap
    }
}
