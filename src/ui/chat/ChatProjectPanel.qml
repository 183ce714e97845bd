import QtQuick
import QtQuick.Controls
import Quimo.Chat
import Quimo.Design

// Set up a project: a new project from the sheet or an existing one, and,
// for a new one, how deep it goes and whether the work repeats.
Column {
    id: root
    required property ChatScreenModel screen
    readonly property ChatFlowPanels flows: screen.flows
    readonly property var target: screen.projectFlowTarget
    readonly property bool hasTarget: target.kind !== undefined
    readonly property bool existing: target.kind === "existing"
    spacing: 12

    component TargetOption: AbstractButton {
        id: option
        property string symbol
        property string label
        leftPadding: 12
        rightPadding: 12
        topPadding: 6
        bottomPadding: 6
        implicitWidth: optionRow.implicitWidth + 24
        implicitHeight: optionRow.implicitHeight + 12
        hoverEnabled: true
        Accessible.name: label
        background: Rectangle {
            radius: 10
            color: Qt.rgba(1, 1, 1, option.hovered ? 0.07 : 0.04)
            border.width: 0.5
            border.color: Qt.rgba(1, 1, 1, 0.10)
        }
        contentItem: Row {
            id: optionRow
            spacing: 4
            SymbolIcon { anchors.verticalCenter: parent.verticalCenter; name: option.symbol; size: 11; color: Qt.rgba(1, 1, 1, 0.55) }
            Text { textFormat: Text.PlainText; anchors.verticalCenter: parent.verticalCenter; text: option.label; font: Design.small; color: Qt.rgba(1, 1, 1, 0.55) }
        }
    }

    Popup {
        id: picker
        objectName: "existingProjectPicker"
        width: 240
        padding: 16
        onAboutToShow: root.screen.refreshProjects()
        background: Rectangle {
            radius: 12
            color: Qt.rgba(Design.sheetBackground.r, Design.sheetBackground.g, Design.sheetBackground.b, 0.97)
            border.width: 0.5
            border.color: Qt.rgba(1, 1, 1, 0.12)
        }
        contentItem: Column {
            spacing: 4
            SectionLabel { label: "Your Projects" }
            ChatFlowNote {
                text: root.flows.existingProjects.length === 0 ? "No projects yet — create one instead." : ""
                tone: 0.35
            }
            Repeater {
                model: root.flows.existingProjects
                delegate: AbstractButton {
                    required property var modelData
                    objectName: "existingProject_" + modelData.name
                    width: 208
                    implicitHeight: projectRow.implicitHeight + 10
                    hoverEnabled: true
                    Accessible.name: NameDisplay.text(modelData.name)
                    onClicked: {
                        picker.close()
                        root.flows.chooseExistingProject(modelData.id)
                    }
                    background: Rectangle { radius: 6; color: parent.hovered ? Qt.rgba(1, 1, 1, 0.06) : "transparent" }
                    contentItem: Row {
                        id: projectRow
                        leftPadding: 4
                        spacing: 8
                        Rectangle { anchors.verticalCenter: parent.verticalCenter; width: 9; height: 9; radius: 4.5; color: modelData.color }
                        NameText { anchors.verticalCenter: parent.verticalCenter; name: modelData.name; font: Design.body; color: Qt.rgba(1, 1, 1, 0.85) }
                    }
                }
            }
        }
    }

    Column {
        width: parent.width
        spacing: 4
        ChatFlowNote { text: "Which project?" }
        Row {
            spacing: 8
            visible: !root.hasTarget
            TargetOption {
                objectName: "newProjectOption"
                symbol: "plus"
                label: "New project…"
                onClicked: root.screen.showProjectDraftSheet = true
            }
            TargetOption {
                id: chooseExisting
                objectName: "chooseExistingOption"
                symbol: "folder"
                label: "Choose existing…"
                onClicked: { picker.parent = chooseExisting; picker.y = chooseExisting.height + 4; picker.open() }
            }
        }
        Rectangle {
            id: targetChip
            objectName: "projectTargetChip"
            visible: root.hasTarget
            implicitWidth: chipRow.implicitWidth + 24
            implicitHeight: chipRow.implicitHeight + 12
            radius: 10
            color: Qt.rgba(0.753, 0.518, 0.988, 0.10)
            border.width: 0.8
            border.color: Qt.rgba(0.753, 0.518, 0.988, 0.45)
            Row {
                id: chipRow
                anchors.centerIn: parent
                spacing: 4
                AbstractButton {
                    // Where the keyboard is, and Return presses it as Space does.
                    FocusRing { controlRadius: 4 }
                    Keys.onReturnPressed: event => { event.accepted = true; clicked() }
                    id: editTarget
                    objectName: "editProjectTarget"
                    anchors.verticalCenter: parent.verticalCenter
                    implicitWidth: editRow.implicitWidth
                    implicitHeight: editRow.implicitHeight
                    Accessible.name: "Edit project " + NameDisplay.text(root.target.name ?? "")
                    onClicked: {
                        if (root.existing) {
                            picker.parent = targetChip
                            picker.y = targetChip.height + 4
                            picker.open()
                        } else {
                            root.screen.showProjectDraftSheet = true
                        }
                    }
                    contentItem: Row {
                        id: editRow
                        spacing: 4
                        Rectangle { anchors.verticalCenter: parent.verticalCenter; width: 9; height: 9; radius: 4.5; color: root.target.colorHex ?? "transparent" }
                        NameText {
                            objectName: "projectTargetName"
                            anchors.verticalCenter: parent.verticalCenter
                            name: root.target.name ?? ""
                            font: Design.small
                            color: Qt.rgba(1, 1, 1, 0.85)
                        }
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            visible: root.existing
                            text: "existing"
                            font: Design.small
                            color: Qt.rgba(1, 1, 1, 0.35)
                        }
                    }
                }
                AbstractButton {
                    // Where the keyboard is, and Return presses it as Space does.
                    FocusRing { controlRadius: 8 }
                    Keys.onReturnPressed: event => { event.accepted = true; clicked() }
                    objectName: "clearProjectTarget"
                    anchors.verticalCenter: parent.verticalCenter
                    width: 16
                    height: 16
                    Accessible.name: "Clear project"
                    onClicked: root.flows.clearProjectTarget()
                    contentItem: SymbolIcon { name: "xmark"; size: 9; color: Qt.rgba(1, 1, 1, 0.35) }
                }
            }
        }
        ChatFlowNote {
            objectName: "projectTargetWarning"
            text: root.screen.projectTargetWarning
            color: Qt.rgba(0.973, 0.443, 0.443, 0.9)
        }
    }
    Column {
        visible: !root.existing
        width: parent.width
        spacing: 4
        ChatFlowNote { text: "How deep should it go?" }
        Flow {
            width: parent.width
            spacing: 8
            Repeater {
                model: root.flows.projectDepths
                delegate: ChatFlowOption {
                    required property string modelData
                    objectName: "projectDepth_" + modelData
                    label: modelData
                    selected: root.flows.projectDepth === modelData
                    onClicked: root.flows.projectDepth = modelData
                }
            }
        }
    }
    Column {
        visible: !root.existing
        width: parent.width
        spacing: 4
        ChatFlowNote { text: "Does the work repeat?" }
        Flow {
            width: parent.width
            spacing: 8
            Repeater {
                model: root.flows.projectRepetitions
                delegate: ChatFlowOption {
                    required property string modelData
                    objectName: "projectRepetition_" + modelData
                    label: modelData
                    selected: root.flows.projectRepetition === modelData
                    onClicked: root.flows.projectRepetition = modelData
                }
            }
        }
    }
    // The words typed so far can go to the Project Builder instead, which
    // asks its questions step by step before anything is made.
    Column {
        visible: root.screen.canDesignProject
        width: parent.width
        spacing: 4
        ChatFlowNote { text: "Rather go step by step?" }
        TargetOption {
            objectName: "designWithBuilder"
            symbol: "sparkles"
            label: "Design it with the Project Builder"
            onClicked: root.screen.designProjectWithBuilder()
        }
    }
}
