import QtQuick
import Quimo.Chat
import Quimo.Design

// Rename these properly: the files to rename; how, the composer says.
Column {
    id: root
    required property ChatFlowPanels flows
    spacing: 4

    FilePicker {
        id: filePicker
        title: "Pick the files to rename"
        acceptLabel: "Choose"
        mode: FilePicker.Files
        onChosen: urls => root.flows.pickRenameFiles(urls)
    }

    ChatFlowNote { text: "Which files?" }
    Flow {
        width: parent.width
        spacing: 8
        Repeater {
            model: root.flows.renameFiles
            delegate: ChatPickedChip {
                required property var modelData
                objectName: "renameFileChip"
                symbol: "doc"
                name: modelData.name
                onRemoved: root.flows.removeRenameFile(modelData.path)
            }
        }
        ChatFlowNote {
            objectName: "renameMoreCount"
            width: implicitWidth
            height: 28
            verticalAlignment: Text.AlignVCenter
            text: root.flows.renameMoreCount > 0 ? "+" + root.flows.renameMoreCount + " more" : ""
        }
        ChatFlowOption {
            objectName: "pickRenameFiles"
            label: root.flows.renameFiles.length > 0 ? "Add…" : "Browse…"
            onClicked: filePicker.open()
        }
    }
    ChatFlowNote {
        objectName: "renamePickWarning"
        text: root.flows.renamePickWarning
        color: Qt.rgba(0.976, 0.451, 0.086, 0.9)
    }
    FilePickerNote { width: parent.width; picker: filePicker }
}
