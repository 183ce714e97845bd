import QtQuick
import QtQuick.Controls
import Quimo.Chat
import Quimo.Design

// One action of the full-thread card.
AbstractButton {
    // Where the keyboard is, and Return presses it as Space does.
    FocusRing {}
    Keys.onReturnPressed: event => { event.accepted = true; clicked() }
    id: root
    property string title
    implicitWidth: label.implicitWidth + 32
    implicitHeight: label.implicitHeight + 16
    Accessible.name: title
    background: GlassSurface { depth: Design.Control }
    contentItem: Text {
        id: label
        textFormat: Text.PlainText
        text: root.title
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        color: Qt.rgba(1, 1, 1, root.enabled ? 0.85 : 0.35)
        font: Design.body
    }
}
