import QtQuick
import Quimo.Design

// Asks before a project goes: its rules go with it, its folders and files on
// disk stay. The host decides what each answer does.
Column {
    id: sheet
    property string projectName
    signal cancelled()
    signal confirmed()

    padding: 24
    spacing: 20

    Column {
        width: sheet.width - 2 * sheet.padding
        spacing: 8
        Text {
            objectName: "deleteTitle"
            width: parent.width
            wrapMode: Text.Wrap
            text: "Delete " + NameDisplay.text(sheet.projectName) + "?"
            textFormat: Text.PlainText
            font: Design.heading
            color: Qt.rgba(1, 1, 1, 0.85)
        }
        Text {
            width: parent.width
            wrapMode: Text.Wrap
            text: "This can't be undone. All sorting rules for this project will be removed. Your actual files and folders on disk stay exactly where they are."
            font: Design.body
            color: Qt.rgba(1, 1, 1, 0.55)
        }
    }
    Item {
        width: sheet.width - 2 * sheet.padding
        height: yes.implicitHeight
        GlassButton {
            objectName: "deleteBack"
            label: "Back"
            style: GlassButton.Style.Secondary
            onClicked: sheet.cancelled()
        }
        GlassButton {
            id: yes
            objectName: "deleteConfirm"
            anchors.right: parent.right
            label: "Yes, delete"
            style: GlassButton.Style.Destructive
            onClicked: sheet.confirmed()
        }
    }
}
