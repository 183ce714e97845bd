import QtQuick
import QtQuick.Controls
import Quimo.Chat
import Quimo.Design

// The open flow's choices above the composer: the folders and where things
// go for a clean-up; the new project for a set-up.
Rectangle {
    id: root
    required property ChatScreenModel screen
    readonly property color accent: "#8B5CF6"
    readonly property color warningColor: Qt.rgba(0.976, 0.451, 0.086, 0.9)
    implicitHeight: body.implicitHeight + 32
    radius: 16
    color: Qt.rgba(1, 1, 1, 0.05)
    border.color: Qt.rgba(1, 1, 1, 0.10)
    border.width: 0.5

    component Choice: AbstractButton {
        id: choice
        property string label
        property bool chosen: false
        implicitHeight: 28
        implicitWidth: choiceLabel.implicitWidth + 24
        Accessible.name: label
        background: Rectangle {
            radius: height / 2
            color: choice.chosen ? Qt.rgba(0.545, 0.361, 0.965, 0.18) : Qt.rgba(1, 1, 1, 0.06)
            border.width: 0.8
            border.color: choice.chosen ? Qt.rgba(0.545, 0.361, 0.965, 0.55) : Qt.rgba(1, 1, 1, 0.12)
        }
        contentItem: Text {
            id: choiceLabel
            text: choice.label
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            color: Qt.rgba(1, 1, 1, choice.chosen ? 0.9 : 0.7)
            font: Design.small
        }
    }

    component Warning: Text {
        visible: text !== ""
        width: parent ? parent.width : 0
        wrapMode: Text.Wrap
        color: root.warningColor
        font.family: Design.fontFamily
        font.pixelSize: 11
        font.weight: Font.Medium
    }

    Column {
        id: body
        x: 16
        y: 16
        width: parent.width - 32
        spacing: 12

        // Clean up a folder.
        Column {
            visible: root.screen.activeFlow === "cleanFolder"
            width: parent.width
            spacing: 10
            Text {
                visible: root.screen.cleanFolderPaths.length === 0
                text: "No folder that Quimo may sort was handed over."
                color: Qt.rgba(1, 1, 1, 0.55)
                font: Design.small
            }
            ChatCleanFolders { width: parent.width; screen: root.screen }
            Row {
                spacing: 6
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Put things"
                    color: Qt.rgba(1, 1, 1, 0.55)
                    font: Design.small
                }
                Choice {
                    objectName: "destinationInPlace"
                    label: "In the folder"
                    chosen: root.screen.cleanFolderDestination === "inPlace"
                    onClicked: root.screen.cleanFolderDestination = "inPlace"
                }
                Choice {
                    objectName: "destinationProjects"
                    label: "Into my projects"
                    chosen: root.screen.cleanFolderDestination === "projects"
                    onClicked: root.screen.cleanFolderDestination = "projects"
                }
            }
            Warning {
                objectName: "cleanFolderDestWarning"
                text: root.screen.cleanFolderDestWarning ? "Choose where things should go." : ""
            }
        }

        // Set up a project.
        Column {
            id: projectPart
            visible: root.screen.activeFlow === "setUpProject"
            width: parent.width
            spacing: 10
            readonly property var target: root.screen.projectFlowTarget
            readonly property bool hasTarget: target.name !== undefined
            Row {
                visible: projectPart.hasTarget
                spacing: 8
                Rectangle {
                    anchors.verticalCenter: parent.verticalCenter
                    width: 10; height: 10; radius: 5
                    color: projectPart.hasTarget ? projectPart.target.colorHex : "transparent"
                }
                Text {
                    objectName: "projectTargetName"
                    anchors.verticalCenter: parent.verticalCenter
                    text: projectPart.hasTarget ? projectPart.target.name : ""
                    color: Qt.rgba(1, 1, 1, 0.85)
                    font: Design.caption
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    width: Math.min(implicitWidth, body.width - 220)
                    elide: Text.ElideMiddle
                    text: !projectPart.hasTarget ? ""
                          : projectPart.target.importPath !== "" ? projectPart.target.importPath
                          : projectPart.target.parentLocation + "/"
                    color: Qt.rgba(1, 1, 1, 0.45)
                    font: Design.small
                }
            }
            Choice {
                objectName: "openProjectSheet"
                label: projectPart.hasTarget ? "Edit project…" : "Create a project…"
                onClicked: root.screen.showProjectDraftSheet = true
            }
            Warning {
                objectName: "projectTargetWarning"
                text: root.screen.projectTargetWarning
            }
        }
    }
}
