import QtQuick
import QtQuick.Controls
import Quimo.Design
import Quimo.Projects

// The new-project form: a name, a colour, a place on disk and notes. Create
// makes the folder and the project; the form closes only when both worked,
// and otherwise says why and keeps what was typed. The chat's set-up-a-project
// flow uses the same form with `continuing`: it starts from the flow's draft
// (`draftInitial`), Continue hands the edited draft back, and nothing is made.
Column {
    id: sheet
    required property ProjectsServices services
    property bool continuing: false
    property var draftInitial: null
    signal done()
    signal continued(var draft)

    padding: 24
    spacing: 20

    CreateProjectModel {
        id: form
        services: sheet.services
        continuing: sheet.continuing
        onCreated: sheet.done()
        onContinued: draft => { sheet.continued(draft); sheet.done() }
        Component.onCompleted: if (sheet.draftInitial) startFromDraft(sheet.draftInitial)
    }

    Text {
        text: "New Project"
        font: Design.heading
        color: Qt.rgba(1, 1, 1, 0.85)
    }

    Column {
        width: sheet.width - 2 * sheet.padding
        spacing: 4
        SectionLabel { label: "Name" }
        GlassInput {
            objectName: "createName"
            width: parent.width
            enabled: !form.importMode
            placeholder: "Project name"
            text: form.name
            characterLimit: 25
            onEdited: t => form.name = t
            Component.onCompleted: focusField()
        }
        AbstractButton {
            // Where the keyboard is, and Return presses it as Space does.
            FocusRing {}
            Keys.onReturnPressed: event => { event.accepted = true; clicked() }
            objectName: "importFolderButton"
            hoverEnabled: true
            onClicked: folderPicker.pick(true)
            contentItem: Row {
                spacing: 4
                SymbolIcon { anchors.verticalCenter: parent.verticalCenter; name: "square.and.arrow.down"; size: 10; color: "white"; opacity: 0.4 }
                Text {
                    textFormat: Text.PlainText
                    text: form.importMode ? "Re-import…" : "Import existing folder instead"
                    font: Design.small
                    color: Qt.rgba(1, 1, 1, 0.4)
                }
            }
        }
        Text {
            textFormat: Text.PlainText
            width: parent.width
            wrapMode: Text.Wrap
            text: form.importMode ? "Name is locked to the imported folder. Rename later from project settings if needed."
                                  : "Turns an existing folder into a project. Keeps its current subfolders."
            font: Design.micro
            color: Qt.rgba(1, 1, 1, 0.35)
        }
    }

    Column {
        spacing: 4
        SectionLabel { label: "Color" }
        Row {
            objectName: "createColors"
            spacing: 8
            Repeater {
                model: form.palette
                delegate: AbstractButton {
                    // Where the keyboard is, and Return presses it as Space does.
                    FocusRing {}
                    Keys.onReturnPressed: event => { event.accepted = true; clicked() }
                    required property string modelData
                    readonly property bool chosen: !form.useCustomColor && form.selectedColor === modelData
                    width: 24; height: 24
                    Accessible.name: "Color " + modelData
                    onClicked: form.chooseSwatch(modelData)
                    contentItem: Rectangle {
                        radius: 12
                        color: Design.hex(modelData)
                        border.width: 2
                        border.color: Qt.rgba(1, 1, 1, chosen ? 0.6 : 0)
                    }
                }
            }
            AbstractButton {
                // Where the keyboard is, and Return presses it as Space does.
                FocusRing {}
                Keys.onReturnPressed: event => { event.accepted = true; clicked() }
                objectName: "customColorDot"
                visible: form.hasCustomColor
                width: 24; height: 24
                hoverEnabled: true
                ToolTip.visible: hovered
                ToolTip.text: "Use custom color"
                onClicked: form.selectCustomColor()
                contentItem: Rectangle {
                    radius: 12
                    color: Design.hex(form.customColor)
                    border.width: 2
                    border.color: Qt.rgba(1, 1, 1, form.useCustomColor ? 0.6 : 0)
                }
            }
            AbstractButton {
                // Where the keyboard is, and Return presses it as Space does.
                FocusRing {}
                Keys.onReturnPressed: event => { event.accepted = true; clicked() }
                id: wheelDot
                objectName: "createWheelDot"
                width: 24; height: 24
                hoverEnabled: true
                ToolTip.visible: hovered
                ToolTip.text: "Pick a new custom color"
                onClicked: wheelPopup.open()
                contentItem: RainbowDot { plusSize: 9 }
                Popup {
                    id: wheelPopup
                    y: wheelDot.height + 6
                    padding: 0
                    background: null
                            // Made at each opening, from the colour of that moment.
                            contentItem: Loader {
                                active: wheelPopup.visible
                                sourceComponent: ColorWheelPicker {
                                    objectName: "colorWheelPicker"
                                    color: form.customColor
                                    onPicked: hex => form.pickCustomColor(hex)
                                }
                            }
                }
            }
        }
    }

    Column {
        width: sheet.width - 2 * sheet.padding
        spacing: 4
        SectionLabel { label: "Location" }
        Row {
            width: parent.width
            spacing: 8
            GlassInput {
                objectName: "createLocation"
                width: parent.width - (browse.visible ? browse.width + 8 : 0)
                enabled: false
                placeholder: form.importMode ? "" : "Pick a destination folder"
                text: form.locationDisplay
            }
            GlassButton {
                id: browse
                objectName: "browseLocation"
                visible: !form.importMode
                label: "Browse"
                symbol: "folder"
                style: GlassButton.Style.Secondary
                ToolTip.visible: hovered
                ToolTip.text: "Pick the parent folder where Quimo will create this project."
                onClicked: folderPicker.pick(false)
            }
        }
        Text {
            visible: !form.importMode
            width: parent.width
            wrapMode: Text.Wrap
            text: "Starts a fresh empty project. Quimo creates a new folder inside the location you pick."
            font: Design.micro
            color: Qt.rgba(1, 1, 1, 0.35)
        }
        FilePickerNote { width: parent.width; picker: folderPicker }
        Text {
            objectName: "createPreview"
            visible: form.preview !== ""
            width: parent.width
            elide: Text.ElideMiddle
            text: form.preview
            textFormat: Text.PlainText
            font: Design.micro
            color: Qt.rgba(1, 1, 1, 0.2)
        }
    }

    Column {
        width: sheet.width - 2 * sheet.padding
        spacing: 4
        SectionLabel { label: "Project Notes" }
        GlassInput {
            objectName: "createNotes"
            width: parent.width
            placeholder: "What does this project organize?"
            text: form.notes
            characterLimit: 100
            onEdited: t => form.notes = t
        }
    }

    Text {
        objectName: "createError"
        visible: text !== ""
        width: sheet.width - 2 * sheet.padding
        wrapMode: Text.Wrap
        text: form.nestingError !== "" ? form.nestingError : form.errorMessage
        textFormat: Text.PlainText
        font: Design.small
        color: Qt.rgba(0.97, 0.44, 0.44, 0.9)
    }

    Item {
        width: sheet.width - 2 * sheet.padding
        height: createButton.implicitHeight
        GlassButton {
            objectName: "createCancel"
            label: "Cancel"
            style: GlassButton.Style.Secondary
            onClicked: sheet.done()
        }
        GlassButton {
            id: createButton
            objectName: "createConfirm"
            anchors.right: parent.right
            label: sheet.continuing ? "Continue" : "Create"
            disabled: !form.canCreate
            onClicked: form.create()
        }
    }

    FilePicker {
        id: folderPicker
        property bool importing: false
        function pick(importing) {
            if (folderPicker.isOpen)
                return
            folderPicker.importing = importing
            folderPicker.open()
        }
        title: importing ? "Choose a folder Quimo can access" : "Pick the folder where Quimo will create this project"
        acceptLabel: importing ? "Approve" : "Pick"
        mode: FilePicker.Folder
        onChosen: urls => {
            if (folderPicker.importing)
                form.importFolder(urls[0].toString())
            else
                form.pickLocation(urls[0].toString())
        }
    }
}
