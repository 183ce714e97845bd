import QtQuick
import QtQuick.Controls
import Quimo.Design

// One of the tree's small modal questions: a title, a message, an optional
// text field, Cancel and one action. Any button closes it; Return in the
// field presses the action.
Popup {
    id: dialog
    property string title
    property string message
    property string placeholder
    property bool hasField: false
    property alias fieldText: field.text
    property string actionLabel
    property bool destructive: false
    property bool hasCancel: true
    signal accepted()

    parent: Overlay.overlay
    anchors.centerIn: parent
    width: 320
    modal: true
    focus: true
    padding: 20
    closePolicy: Popup.CloseOnEscape
    onOpened: if (hasField) field.forceActiveFocus()

    background: Rectangle {
        radius: 12
        color: "#22232b"
        border.width: 0.5
        border.color: Qt.rgba(1, 1, 1, 0.12)
    }
    Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.45) }

    contentItem: Column {
        spacing: 12
        Text {
            objectName: "dialogTitle"
            width: parent.width
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            text: dialog.title
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font: Design.heading
            color: Qt.rgba(1, 1, 1, 0.9)
        }
        Text {
            objectName: "dialogMessage"
            width: parent.width
            visible: text !== ""
            // A refusal is read out as it is shown.
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            text: dialog.message
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font: Design.caption
            color: Qt.rgba(1, 1, 1, 0.6)
        }
        TextField {
            id: field
            objectName: "dialogField"
            visible: dialog.hasField
            width: parent.width
            placeholderText: dialog.placeholder
            Accessible.name: dialog.placeholder
            placeholderTextColor: Qt.rgba(1, 1, 1, 0.3)
            color: Qt.rgba(1, 1, 1, 0.9)
            font: Design.body
            background: Rectangle { radius: 6; color: Qt.rgba(1, 1, 1, 0.06); border.width: 0.5; border.color: Qt.rgba(1, 1, 1, 0.15) }
            onAccepted: { dialog.close(); dialog.accepted() }
            FocusRing { control: field; controlRadius: 6; always: true }
        }
        Row {
            anchors.right: parent.right
            spacing: 8
            GlassButton {
                objectName: "dialogCancel"
                visible: dialog.hasCancel
                label: "Cancel"
                style: GlassButton.Style.Secondary
                onClicked: dialog.close()
            }
            GlassButton {
                objectName: "dialogAction"
                label: dialog.actionLabel
                style: dialog.destructive ? GlassButton.Style.Destructive : GlassButton.Style.Primary
                onClicked: { dialog.close(); dialog.accepted() }
            }
        }
    }
}
