import QtQuick
import QtQuick.Controls
import Quimo.Chat
import Quimo.Design

// The new project of a set-up-project flow: name, colour, where its folder
// goes (or an existing folder to adopt) and a note. It creates nothing: the
// draft goes back to the screen, which sends it with the flow's message.
Column {
    id: root
    required property ChatScreenModel screen
    readonly property var start: screen ? screen.projectDraftStart() : ({})
    property string name: start.name ?? ""
    // Empty until the user picks: the name's own colour is shown meanwhile.
    property string colorHex: start.colorHex ?? ""
    property string parentLocation: start.parentLocation ?? ""
    property string importPath: start.importPath ?? ""
    property string notes: start.notes ?? ""
    readonly property string shownColor: colorHex !== "" || !screen ? colorHex : screen.projectColor(name)
    readonly property bool canContinue: name.trim() !== ""

    padding: 20
    spacing: 14

    function finish() {
        if (!root.canContinue)
            return
        root.screen.continueProjectDraft({ name: root.name, colorHex: root.colorHex,
                                           parentLocation: root.parentLocation,
                                           importPath: root.importPath, notes: root.notes })
    }

    Text {
        text: "New project"
        color: Qt.rgba(1, 1, 1, 0.9)
        font: Design.heading
    }

    GlassInput {
        objectName: "projectName"
        width: parent.width - 2 * root.padding
        placeholder: "Project name"
        text: root.name
        characterLimit: 60
        onEdited: t => root.name = t
        Component.onCompleted: focusField()
    }

    Row {
        objectName: "projectColors"
        spacing: 8
        Repeater {
            model: root.screen.projectPalette
            delegate: AbstractButton {
                required property string modelData
                width: 22; height: 22
                Accessible.name: "Colour " + modelData
                onClicked: root.colorHex = modelData
                contentItem: Rectangle {
                    radius: 11
                    color: modelData
                    border.width: root.shownColor === modelData ? 2 : 0
                    border.color: Qt.rgba(1, 1, 1, 0.9)
                }
            }
        }
    }

    // Where the folder goes, or the folder to adopt instead.
    Column {
        width: parent.width - 2 * root.padding
        spacing: 6
        Text {
            textFormat: Text.PlainText
            objectName: "projectLocation"
            width: parent.width
            elide: Text.ElideMiddle
            text: root.importPath !== "" ? "Uses " + NameDisplay.text(root.importPath)
                                         : "In " + NameDisplay.text(root.parentLocation + "/")
            color: Qt.rgba(1, 1, 1, 0.7)
            font: Design.caption
        }
        Row {
            spacing: 8
            GlassButton {
                label: "Choose location…"
                style: GlassButton.Style.Secondary
                onClicked: folderPicker.pick(false)
            }
            GlassButton {
                label: root.importPath !== "" ? "Make a new folder" : "Use an existing folder…"
                style: GlassButton.Style.Secondary
                onClicked: root.importPath !== "" ? root.importPath = "" : folderPicker.pick(true)
            }
        }
        FilePickerNote { width: parent.width; picker: folderPicker }
    }

    GlassInput {
        objectName: "projectNotes"
        width: parent.width - 2 * root.padding
        placeholder: "Notes (optional)"
        text: root.notes
        isMultiline: true
        characterLimit: 100
        onEdited: t => root.notes = t
    }

    Row {
        // The column already shifts its items by its left padding.
        x: root.width - width - 2 * root.padding
        spacing: 8
        GlassButton {
            objectName: "projectCancel"
            label: "Cancel"
            style: GlassButton.Style.Secondary
            onClicked: root.screen.showProjectDraftSheet = false
        }
        GlassButton {
            objectName: "projectContinue"
            label: "Continue"
            disabled: !root.canContinue
            onClicked: root.finish()
        }
    }

    FilePicker {
        id: folderPicker
        property bool adopting: false
        function pick(adopt) {
            if (folderPicker.isOpen)
                return
            folderPicker.adopting = adopt
            folderPicker.open()
        }
        title: adopting ? "Use this folder as the project" : "Make the project folder in"
        mode: FilePicker.Folder
        onChosen: urls => {
            const path = decodeURIComponent(urls[0].toString().replace(/^file:\/\//, ""))
            if (folderPicker.adopting)
                root.importPath = path
            else
                root.parentLocation = path
        }
    }
}
