import QtQuick
import Quimo.Chat
import Quimo.Design

// Move things: what moves (picked or described) and where to (picked or
// described).
Column {
    id: root
    required property ChatFlowPanels flows
    readonly property bool hasItems: root.flows.moveItems.length > 0
    spacing: 12

    FilePicker {
        id: itemPicker
        title: "Pick the files to move"
        acceptLabel: "Choose"
        mode: FilePicker.Files
        onChosen: urls => root.flows.pickMoveItems(urls)
    }
    FilePicker {
        id: folderItemPicker
        title: "Pick a folder to move — it moves whole"
        acceptLabel: "Choose"
        mode: FilePicker.Folder
        onChosen: urls => root.flows.pickMoveItems(urls)
    }
    FilePicker {
        id: destinationPicker
        title: "Pick where things should land"
        acceptLabel: "Choose"
        mode: FilePicker.Folder
        onChosen: urls => root.flows.pickMoveDestination(urls[0])
    }

    Column {
        width: parent.width
        spacing: 4
        ChatFlowNote { text: "What's moving?" }
        Flow {
            width: parent.width
            spacing: 8
            Repeater {
                model: root.flows.moveItems
                delegate: ChatPickedChip {
                    required property var modelData
                    objectName: "moveItemChip"
                    symbol: modelData.isFolder ? "folder.fill" : "doc"
                    name: modelData.name
                    note: modelData.isFolder ? "· whole folder" : ""
                    noteColor: Qt.rgba(0.984, 0.749, 0.141, 0.8)
                    onRemoved: root.flows.removeMoveItem(modelData.path)
                }
            }
            ChatFlowNote {
                objectName: "moveMoreCount"
                width: implicitWidth
                height: 28
                verticalAlignment: Text.AlignVCenter
                text: root.flows.moveMoreCount > 0 ? "+" + root.flows.moveMoreCount + " more" : ""
            }
            ChatFlowOption {
                objectName: "pickMoveItems"
                label: root.hasItems ? "Add…" : "Browse…"
                onClicked: itemPicker.open()
            }
            ChatFlowOption {
                objectName: "pickMoveFolder"
                label: "Folder…"
                onClicked: folderItemPicker.open()
            }
            ChatInlineField {
                objectName: "moveSourceField"
                prompt: root.hasItems ? "or add more in words" : "or type what to move"
                Accessible.name: "Describe what to move"
                text: root.flows.moveSourceText
                onTextEdited: root.flows.moveSourceText = text
            }
        }
        ChatFlowNote {
            objectName: "movePickWarning"
            text: root.flows.movePickWarning
            color: Qt.rgba(0.976, 0.451, 0.086, 0.9)
        }
        ChatFlowNote {
            text: root.flows.movesFolder
                  ? "Folders move as folders — the whole folder relocates; its contents never spill out." : ""
            color: Qt.rgba(0.984, 0.749, 0.141, 0.8)
        }
    }
    Column {
        width: parent.width
        spacing: 4
        ChatFlowNote { text: "Where to?" }
        Flow {
            width: parent.width
            spacing: 8
            ChatPickedChip {
                objectName: "moveDestinationChip"
                visible: root.flows.moveDestination !== ""
                symbol: "folder.fill"
                name: root.flows.moveDestination.split("/").filter(p => p !== "").pop() ?? "/"
                removeLabel: "Clear destination"
                onRemoved: root.flows.clearMoveDestination()
            }
            ChatFlowOption {
                objectName: "pickMoveDestination"
                visible: root.flows.moveDestination === ""
                label: "Browse…"
                onClicked: destinationPicker.open()
            }
            ChatInlineField {
                objectName: "moveDestField"
                visible: root.flows.moveDestination === ""
                prompt: "or type where"
                Accessible.name: "Describe the destination"
                text: root.flows.moveDestText
                onTextEdited: root.flows.moveDestText = text
            }
        }
        ChatFlowNote {
            objectName: "moveDestPickWarning"
            text: root.flows.moveDestPickWarning
            color: Qt.rgba(0.976, 0.451, 0.086, 0.9)
        }
        ChatFlowNote {
            objectName: "moveDestWarning"
            text: root.flows.showsMoveDestWarning ? "Pick a destination — or type where it should go." : ""
            color: Qt.rgba(0.973, 0.443, 0.443, 0.9)
        }
    }
    FilePickerNote { width: parent.width; picker: itemPicker }
    FilePickerNote { width: parent.width; picker: folderItemPicker }
    FilePickerNote { width: parent.width; picker: destinationPicker }
}
