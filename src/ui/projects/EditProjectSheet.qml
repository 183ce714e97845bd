import QtQuick
import Quimo.Design
import Quimo.Projects

// The small edit form of a project: its name, one of the palette colours and
// its notes. Save closes it once the store took the change.
Column {
    id: sheet
    required property ProjectsServices services
    required property var project
    signal done()

    padding: 24
    spacing: 20

    EditProjectModel {
        id: form
        services: sheet.services
        project: sheet.project
        onSaved: sheet.done()
    }

    Text { text: "Edit Project"; font: Design.heading; color: Qt.rgba(1, 1, 1, 0.85) }
    Column {
        width: sheet.width - 2 * sheet.padding
        spacing: 4
        SectionLabel { label: "Name" }
        GlassInput {
            objectName: "editName"
            width: parent.width
            placeholder: "Project name"
            text: form.name
            characterLimit: 25
            onEdited: t => form.name = t
        }
    }
    Column {
        spacing: 4
        SectionLabel { label: "Color" }
        Row {
            spacing: 12
            Repeater {
                model: form.palette
                delegate: Rectangle {
                    required property string modelData
                    width: 24; height: 24; radius: 12
                    color: Design.hex(modelData)
                    border.width: 2
                    border.color: Qt.rgba(1, 1, 1, form.selectedColor === modelData ? 0.8 : 0)
                    TapHandler { onTapped: form.selectedColor = modelData }
                }
            }
        }
    }
    Column {
        width: sheet.width - 2 * sheet.padding
        spacing: 4
        SectionLabel { label: "Root Folder" }
        Rectangle {
            width: parent.width
            height: rootText.implicitHeight + 16
            radius: 10
            color: Qt.rgba(1, 1, 1, 0.03)
            NameText {
                id: rootText
                x: 12; y: 8
                width: parent.width - 24
                elide: Text.ElideMiddle
                name: sheet.project.location ?? ""
                textFormat: Text.PlainText
                font.family: "monospace"
                font.pixelSize: Design.caption.pixelSize
                color: Qt.rgba(1, 1, 1, 0.35)
            }
        }
    }
    Column {
        width: sheet.width - 2 * sheet.padding
        spacing: 4
        SectionLabel { label: "Project Notes" }
        GlassInput {
            objectName: "editNotes"
            width: parent.width
            placeholder: "Context for Quimo (e.g. 'My freelance business')"
            text: form.notes
            characterLimit: 100
            onEdited: t => form.notes = t
        }
    }
    Text {
        textFormat: Text.PlainText
        objectName: "editError"
        visible: text !== ""
        width: sheet.width - 2 * sheet.padding
        wrapMode: Text.Wrap
        text: form.errorMessage
        font: Design.small
        color: Qt.rgba(0.97, 0.44, 0.44, 0.9)
    }
    Row {
        anchors.right: parent.right
        anchors.rightMargin: sheet.padding
        spacing: 8
        GlassButton { label: "Cancel"; style: GlassButton.Style.Secondary; onClicked: sheet.done() }
        GlassButton { objectName: "editSave"; label: "Save"; disabled: !form.canSave; onClicked: form.save() }
    }
}
