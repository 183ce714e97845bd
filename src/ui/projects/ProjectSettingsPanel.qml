import QtQuick
import QtQuick.Controls
import Quimo.Design
import Quimo.Projects

// The root settings of the selected project: name, colour, notes and where it
// lives, and the rules of files that land directly in its root folder. There
// is no save button: each change is written a moment after the last edit.
Flickable {
    id: panel
    required property ProjectsServices services
    required property var project
    // The rule editor of the root folder, when the screen was given one.
    property Component ruleEditor: null
    property RuleActionHost ruleActionHost: null
    // The screen, whose folder tree the root editor's "Apply to subfolders" walks.
    property ProjectsScreenModel screen: null

    contentWidth: width
    contentHeight: body.implicitHeight + 24
    clip: true
    boundsBehavior: Flickable.StopAtBounds
    // The control Tab lands on below the fold is scrolled into sight.
    FocusInView { flickable: panel }

    ProjectSettingsModel {
        id: settings
        services: panel.services
        project: panel.project
    }

    Column {
        id: body
        x: 16; y: 8
        width: panel.width - 32
        spacing: 16

        Column {
            width: parent.width
            spacing: 12
            Column {
                width: parent.width
                spacing: 4
                SectionLabel { label: "Name" }
                GlassInput {
                    objectName: "settingsName"
                    width: parent.width
                    placeholder: "Project name"
                    text: settings.name
                    characterLimit: 25
                    onEdited: t => settings.editName(t)
                }
            }
            Column {
                width: parent.width
                spacing: 4
                SectionLabel { label: "Color" }
                Row {
                    spacing: 8
                    AbstractButton {
                        // Where the keyboard is, and Return presses it as Space does.
                        FocusRing {}
                        Keys.onReturnPressed: event => { event.accepted = true; clicked() }
                        objectName: "currentColorSwatch"
                        width: 20; height: 20
                        hoverEnabled: true
                        ToolTip.visible: hovered
                        ToolTip.text: "Current project color"
                        onClicked: settings.saveColorNow()
                        contentItem: Rectangle {
                            radius: 10
                            color: Design.hex(settings.customColor)
                            border.width: 2
                            border.color: Qt.rgba(1, 1, 1, 0.8)
                        }
                    }
                    AbstractButton {
                        // Where the keyboard is, and Return presses it as Space does.
                        FocusRing {}
                        Keys.onReturnPressed: event => { event.accepted = true; clicked() }
                        id: wheelButton
                        objectName: "colorWheelButton"
                        width: 20; height: 20
                        hoverEnabled: true
                        ToolTip.visible: hovered
                        ToolTip.text: "Pick a new custom color"
                        onClicked: wheelPopup.open()
                        contentItem: RainbowDot { plusSize: 8 }
                        Popup {
                            id: wheelPopup
                            y: wheelButton.height + 6
                            padding: 0
                            background: null
                            // Made at each opening, from the colour of that moment.
                            contentItem: Loader {
                                active: wheelPopup.visible
                                sourceComponent: ColorWheelPicker {
                                    objectName: "colorWheelPicker"
                                    color: settings.customColor
                                    onPicked: hex => settings.pickColor(hex)
                                }
                            }
                        }
                    }
                }
            }
            Column {
                width: parent.width
                spacing: 4
                SectionLabel { label: "Project Notes" }
                GlassInput {
                    objectName: "settingsNotes"
                    width: parent.width
                    placeholder: "Context for Quimo (e.g. 'My freelance business')"
                    text: settings.notes
                    characterLimit: 100
                    onEdited: t => settings.editNotes(t)
                }
            }
            Column {
                width: parent.width
                spacing: 4
                SectionLabel { label: "Location" }
                NameText {
                    objectName: "settingsLocation"
                    width: parent.width
                    name: panel.project.location ?? ""
                    textFormat: Text.PlainText
                    elide: Text.ElideMiddle
                    maximumLineCount: 1
                    font.family: "monospace"
                    font.pixelSize: 11
                    color: Qt.rgba(1, 1, 1, 0.3)
                }
            }
            Text {
                textFormat: Text.PlainText
                objectName: "settingsError"
                visible: settings.saveError !== ""
                width: parent.width
                wrapMode: Text.Wrap
                text: settings.saveError
                font: Design.small
                color: Qt.rgba(0.97, 0.44, 0.44, 0.9)
            }
        }

        Rectangle { width: parent.width; height: 0.5; color: Qt.rgba(1, 1, 1, 0.05) }

        Column {
            width: parent.width
            spacing: 12
            Row {
                spacing: 10
                Rectangle {
                    anchors.verticalCenter: parent.verticalCenter
                    width: 2.5; height: 22; radius: 1.5
                    color: Design.hex(settings.storedColor)
                    opacity: 0.4
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Root Folder Rules"
                    font.family: Design.fontFamily
                    font.pixelSize: 14
                    font.weight: Font.DemiBold
                    color: Qt.rgba(1, 1, 1, 0.55)
                }
            }
            Text {
                textFormat: Text.PlainText
                width: parent.width
                wrapMode: Text.Wrap
                text: "Rules for files that land directly in " + NameDisplay.text((panel.project.rootFolder ?? "") + "/")
                font: Design.small
                color: Qt.rgba(1, 1, 1, 0.2)
            }
            Loader {
                objectName: "rootRuleEditorSlot"
                width: parent.width
                active: panel.ruleEditor !== null
                sourceComponent: panel.ruleEditor
                onLoaded: {
                    // The root's editor is not guarded: its unsaved state and
                    // its shake are its own. It is given the screen for the
                    // folders below the root that an apply reaches.
                    const folder = { name: panel.project.rootFolder ?? "", relativePath: "",
                                     absolutePath: panel.project.rootPath ?? "", depth: 0, synthetic: false }
                    for (const [key, value] of Object.entries({ services: panel.services, project: panel.project, folder: folder, embedded: true,
                                                                ruleActionHost: panel.ruleActionHost, guarded: false, screen: panel.screen }))
                        if (key in item)
                            item[key] = value
                }
            }
        }
    }
}
