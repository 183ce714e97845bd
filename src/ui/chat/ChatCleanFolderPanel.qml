import QtQuick
import Quimo.Chat
import Quimo.Design

// Clean up a folder: the folders with their file counts, and where their
// files may go.
Column {
    id: root
    required property ChatFlowPanels flows
    readonly property var paths: root.flows.cleanFolderPaths
    spacing: 12

    FilePicker {
        id: filePicker
        title: "Pick the folder to clean up"
        acceptLabel: "Choose"
        mode: FilePicker.Folder
        onChosen: urls => root.flows.pickCleanFolders(urls)
    }

    Column {
        width: parent.width
        spacing: 4
        ChatFlowNote { text: root.paths.length < 2 ? "Which folder?" : "Which folders?" }
        Flow {
            width: parent.width
            spacing: 8
            Repeater {
                model: root.paths
                delegate: ChatPickedChip {
                    required property string modelData
                    readonly property var count: root.flows.cleanFolderCounts[modelData]
                    objectName: "cleanFolderChip"
                    symbol: "folder.fill"
                    name: modelData.split("/").filter(p => p !== "").pop() ?? modelData
                    note: count === undefined ? "" : "· " + (count >= 2147483647 ? "100,000+" : count) + " files"
                    onRemoved: root.flows.removeCleanFolder(modelData)
                }
            }
            ChatFlowOption {
                objectName: "pickCleanFolder"
                label: root.paths.length === 0 ? "Choose…" : "Add…"
                onClicked: filePicker.open()
            }
        }
        ChatFlowNote {
            objectName: "cleanFolderWarning"
            text: root.flows.cleanFolderWarning
            color: Qt.rgba(0.976, 0.451, 0.086, 0.9)
        }
        ChatFlowNote {
            text: root.flows.showsBatchNote
                  ? "Organizes the selected files in batches. Every completed move is saved in History." : ""
        }
    }
    Column {
        width: parent.width
        spacing: 4
        ChatFlowNote { text: "Where should things go?" }
        Flow {
            width: parent.width
            spacing: 8
            Repeater {
                model: root.flows.cleanDestinations
                delegate: ChatFlowOption {
                    required property string modelData
                    objectName: "cleanDestination_" + modelData
                    label: modelData
                    selected: root.flows.cleanFolderDestination === modelData
                    onClicked: root.flows.cleanFolderDestination = modelData
                }
            }
        }
        ChatFlowNote {
            objectName: "cleanFolderDestWarning"
            text: root.flows.cleanFolderDestWarning ? "Pick where things should go first." : ""
            color: Qt.rgba(0.973, 0.443, 0.443, 0.9)
        }
    }
    FilePickerNote { width: parent.width; picker: filePicker }
}
