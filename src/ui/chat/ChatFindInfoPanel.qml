import QtQuick
import Quimo.Chat
import Quimo.Design

// Find information: which kind of file holds the answer, what it looks like,
// and a word on what can be read while content access is off.
Column {
    id: root
    required property ChatFlowPanels flows
    spacing: 12

    Column {
        width: parent.width
        spacing: 4
        ChatFlowNote { text: "What kind of file is it?" }
        Flow {
            width: parent.width
            spacing: 8
            Repeater {
                model: root.flows.findInfoSources
                delegate: ChatFlowOption {
                    required property string modelData
                    objectName: "findInfoSource_" + modelData
                    label: modelData
                    selected: root.flows.findInfoSource === modelData
                    onClicked: root.flows.findInfoSource = modelData
                }
            }
        }
    }
    Column {
        width: parent.width
        spacing: 4
        ChatFlowNote { text: "Answer should be" }
        Flow {
            width: parent.width
            spacing: 8
            Repeater {
                model: root.flows.findInfoShapes
                delegate: ChatFlowOption {
                    required property string modelData
                    objectName: "findInfoShape_" + modelData
                    label: modelData
                    selected: root.flows.findInfoShape === modelData
                    onClicked: root.flows.findInfoShape = modelData
                }
            }
        }
    }
    ChatFlowNote {
        objectName: "contentAccessNotice"
        text: root.flows.contentAccessEnabled ? ""
              : "Content Access is off — I can answer from file names and details only. Flip it on in Settings and I can read inside files."
        color: Qt.rgba(0.984, 0.749, 0.141, 0.75)
    }
}
