import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quimo.Design

// Every token and control of the design system in every state, standard
// contrast on the left and increased contrast on the right, so that one
// screenshot shows the whole system. Opened by `quimo --gallery`.
ApplicationWindow {
    id: window
    width: 1480
    height: 960
    visible: true
    title: "Quimo design gallery"
    color: Design.windowBackground

    component Heading: SectionLabel { isHighlighted: true }

    component Showcase: GlassSurface {
        id: pane
        property bool contrast: false
        increasedContrast: contrast
        depth: Design.AppChrome

        property string segmentChoice: "Voice"
        property bool toggleA: true
        property bool toggleB: false
        property bool sheetShown: true
        property string note: "Short note"

        Flickable {
            anchors.fill: parent
            contentHeight: body.implicitHeight + 32
            clip: true
            RowLayout {
                id: body
                x: 16
                y: 16
                width: pane.width - 32
                spacing: 20

                // Left half: tokens, surfaces, buttons, toggles, navigation.
                ColumnLayout {
                    Layout.alignment: Qt.AlignTop
                    Layout.preferredWidth: (body.width - 20) / 2
                    spacing: 6

                    Text {
                        textFormat: Text.PlainText
                        text: pane.contrast ? "Increased contrast" : "Standard contrast"
                        font: Design.title
                        color: Qt.rgba(1, 1, 1, 0.95)
                    }

                    Heading { label: "Type scale"; increasedContrast: pane.contrast }
                    Repeater {
                        model: [["Headline", Design.display], ["Title", Design.title], ["Heading", Design.heading],
                                ["Body text", Design.body], ["Caption text", Design.caption], ["Small text", Design.small],
                                ["Micro text", Design.micro], ["Nano text", Design.nano], ["monoCaption 0123", Design.monoCaption]]
                        delegate: Text {
                            textFormat: Text.PlainText
                            required property var modelData
                            text: modelData[0]
                            font: modelData[1]
                            color: Qt.rgba(1, 1, 1, 0.85)
                        }
                    }

                    Heading { label: "Colours"; increasedContrast: pane.contrast }
                    Flow {
                        Layout.fillWidth: true
                        spacing: 6
                        Repeater {
                            model: [Design.success, Design.info, Design.warning, Design.error, Design.accent, Design.online,
                                    Design.focusLean, Design.focusBalanced, Design.focusDeep].concat(Design.projectColors)
                            delegate: Rectangle {
                                required property var modelData
                                width: 22; height: 22; radius: 6
                                color: modelData
                            }
                        }
                    }

                    Heading { label: "Glass depths"; increasedContrast: pane.contrast }
                    Row {
                        spacing: 8
                        Repeater {
                            model: [[Design.AppChrome, "chrome"], [Design.Card, "card"], [Design.Control, "control"], [Design.Overlay, "overlay"]]
                            delegate: GlassSurface {
                                id: depthTile
                                required property var modelData
                                depth: modelData[0]
                                increasedContrast: pane.contrast
                                width: 70; height: 44
                                Text {
                                    textFormat: Text.PlainText
                                    anchors.centerIn: parent
                                    text: depthTile.modelData[1]
                                    font: Design.small
                                    color: Qt.rgba(1, 1, 1, 0.55)
                                }
                            }
                        }
                    }

                    Heading { label: "Section labels"; increasedContrast: pane.contrast }
                    Row {
                        spacing: 16
                        SectionLabel { label: "Folders"; increasedContrast: pane.contrast }
                        SectionLabel { label: "Highlighted"; isHighlighted: true; increasedContrast: pane.contrast }
                    }

                    Heading { label: "Buttons"; increasedContrast: pane.contrast }
                    Flow {
                        Layout.fillWidth: true
                        spacing: 8
                        GlassButton { label: "Primary"; symbol: "arrow.up.right" }
                        GlassButton { label: "Secondary"; style: GlassButton.Style.Secondary; symbol: "gearshape" }
                        GlassButton { label: "Delete"; style: GlassButton.Style.Destructive }
                        GlassButton { label: "Hovered"; hoverLook: true }
                        GlassButton { label: "Pressed"; down: true; style: GlassButton.Style.Secondary }
                        GlassButton { label: "Disabled"; disabled: true }
                        GlassButton { label: "OK" }
                    }

                    Heading { label: "Toggles"; increasedContrast: pane.contrast }
                    Row {
                        spacing: 12
                        GlassToggle { isOn: pane.toggleA; increasedContrast: pane.contrast; onToggled: on => pane.toggleA = on }
                        GlassToggle { isOn: pane.toggleB; increasedContrast: pane.contrast; onToggled: on => pane.toggleB = on }
                    }

                    Heading { label: "Navigation"; increasedContrast: pane.contrast }
                    Column {
                        Layout.preferredWidth: 220
                        spacing: 2
                        GlassNavItem { width: 220; symbol: "QuimoSF"; label: "Chat"; isActive: true }
                        GlassNavItem { width: 220; symbol: "folder"; label: "Folders (hovered)"; hoverLook: true }
                        GlassNavItem { width: 220; symbol: "gearshape"; label: "Settings" }
                    }

                    Heading { label: "Segmented control"; increasedContrast: pane.contrast }
                    GlassSegmentedControl {
                        Layout.fillWidth: true
                        options: ["Voice", "Typing", "A long option that does not fit"]
                        selection: pane.segmentChoice
                        onActivated: option => pane.segmentChoice = option
                    }
                }

                // Right half: text entry, tags, help, the integration row and a sheet.
                ColumnLayout {
                    Layout.alignment: Qt.AlignTop
                    Layout.preferredWidth: (body.width - 20) / 2
                    spacing: 6

                    Heading { label: "Text input"; increasedContrast: pane.contrast }
                    GlassInput { Layout.fillWidth: true; placeholder: "Empty, with a prompt"; increasedContrast: pane.contrast }
                    GlassInput {
                        Layout.fillWidth: true
                        text: pane.note
                        characterLimit: 40
                        increasedContrast: pane.contrast
                        onEdited: t => pane.note = t
                    }
                    GlassInput { Layout.fillWidth: true; text: "Nine ch.."; characterLimit: 10; increasedContrast: pane.contrast }
                    GlassInput { Layout.fillWidth: true; text: "Over the limit"; characterLimit: 10; increasedContrast: pane.contrast }
                    GlassInput {
                        Layout.fillWidth: true
                        isMultiline: true
                        text: "A multi-line editor grows with its text\nand keeps at least 60 points of height."
                        increasedContrast: pane.contrast
                    }

                    Heading { label: "Tag input"; increasedContrast: pane.contrast }
                    TagInput { Layout.fillWidth: true; placeholder: "Add extensions, separated by commas"; increasedContrast: pane.contrast }
                    TagInput {
                        Layout.fillWidth: true
                        tags: ["pdf", "docx", "invoice", "receipt", "2026", "tax", "bank statement"]
                        limit: 10
                        increasedContrast: pane.contrast
                    }
                    TagInput { Layout.fillWidth: true; tags: ["png", "jpg", "heic", "gif", "webp"]; limit: 5; isMono: true; increasedContrast: pane.contrast }

                    Heading { label: "Help"; increasedContrast: pane.contrast }
                    Row {
                        spacing: 8
                        HelpGuideLink { increasedContrast: pane.contrast }
                        HelpGuideLink { increasedContrast: pane.contrast; hoverLook: true }
                        HelpGuideLink { compact: true; increasedContrast: pane.contrast; anchors.verticalCenter: parent.verticalCenter }
                    }

                    Heading { label: "File manager integration"; increasedContrast: pane.contrast }
                    FileManagerIntegrationRow { Layout.fillWidth: true; increasedContrast: pane.contrast }

                    Heading { label: "Sheet"; increasedContrast: pane.contrast }
                    Item {
                        Layout.fillWidth: true
                        Layout.preferredHeight: 170
                        clip: true
                        GlassSurface {
                            anchors.fill: parent
                            depth: Design.Card
                            increasedContrast: pane.contrast
                            GlassButton {
                                anchors.centerIn: parent
                                label: "Show sheet"
                                style: GlassButton.Style.Secondary
                                onClicked: pane.sheetShown = true
                            }
                        }
                        GlassSheet {
                            anchors.fill: parent
                            isPresented: pane.sheetShown
                            onCloseRequested: pane.sheetShown = false
                            content: Component {
                                Column {
                                    padding: 16
                                    spacing: 10
                                    Text { text: "New project"; font: Design.heading; color: Qt.rgba(1, 1, 1, 0.95) }
                                    Text { text: "A click outside the panel closes it."; font: Design.caption; color: Qt.rgba(1, 1, 1, 0.55) }
                                    GlassButton { label: "Close"; style: GlassButton.Style.Primary; onClicked: pane.sheetShown = false }
                                }
                            }
                        }
                    }
                }
            }
        }
    }

    TextFieldDismissal {}

    RowLayout {
        anchors.fill: parent
        anchors.margins: 12
        spacing: 12
        Showcase { Layout.fillWidth: true; Layout.fillHeight: true; contrast: false }
        Showcase { Layout.fillWidth: true; Layout.fillHeight: true; contrast: true }
    }
}
