import QtQuick
import QtQuick.Controls
import QtQuick.Templates as T
import Quimo.Design
import Quimo.Main

// The running version at the header's right end, dimmed until the pointer is
// on it; a click opens the what's-new sheet.
// The template's own button (the style's adds only sizes, which this one
// sets): the compiler knows its properties, so `Qt.NoFocus` is read when
// the file is built, not looked up among all of Qt's names while the first
// frame is made, the costliest lookup of that frame.
T.AbstractButton {
    // Where the keyboard is, and Return presses it as Space does.
    FocusRing {}
    Keys.onReturnPressed: event => { event.accepted = true; clicked() }
    id: button
    required property string version

    hoverEnabled: true
    focusPolicy: Qt.NoFocus
    padding: 0
    implicitWidth: label.implicitWidth
    implicitHeight: label.implicitHeight
    ToolTip.visible: hovered
    ToolTip.delay: 600
    ToolTip.text: "What's new in this version"
    Accessible.name: "Version " + version + ". Show what's new"

    background: null
    contentItem: Text {
        id: label
        textFormat: Text.PlainText
        text: "v" + button.version
        font.family: Design.small.family
        font.pixelSize: Design.small.pixelSize
        font.weight: Design.small.weight
        color: Qt.rgba(1, 1, 1, button.hovered ? 0.55 : 0.20)
        Behavior on color {
            enabled: !Design.reduceMotion
            SpringColorAnimation { spring: ({ response: 0.2, dampingFraction: 0.85 }) }
        }
    }
}
