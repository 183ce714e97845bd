import QtQuick
import QtQuick.Controls
import Quimo.Chat
import Quimo.Design

// Find a file: the kind of file, and roughly when.
Column {
    id: root
    required property ChatFlowPanels flows
    spacing: 12

    Flow {
        width: parent.width
        spacing: 8
        Repeater {
            model: root.flows.findFileTypes
            delegate: ChatFlowOption {
                required property string modelData
                objectName: "findFileType_" + modelData
                label: modelData
                selected: root.flows.findFileType === modelData
                onClicked: root.flows.findFileType = modelData
            }
        }
    }
    Column {
        spacing: 4
        ChatFlowNote { text: "When-ish"; width: implicitWidth }
        AbstractButton {
            // Where the keyboard is, and Return presses it as Space does.
            FocusRing {}
            Keys.onReturnPressed: event => { event.accepted = true; clicked() }
            id: whenButton
            objectName: "findFileWhen"
            implicitWidth: 220
            implicitHeight: whenRow.implicitHeight + 16
            Accessible.name: "Rough timeframe"
            onClicked: whenMenu.open()
            background: Rectangle {
                radius: 8
                color: Qt.rgba(1, 1, 1, 0.05)
                border.width: 0.5
                border.color: Qt.rgba(1, 1, 1, 0.10)
            }
            contentItem: Item {
                implicitHeight: whenRow.implicitHeight
                Row {
                    id: whenRow
                    x: 12
                    anchors.verticalCenter: parent.verticalCenter
                    Text {
                        textFormat: Text.PlainText
                        objectName: "findFileWhenLabel"
                        text: root.flows.findFileWhen
                        font: Design.body
                        color: Qt.rgba(1, 1, 1, 0.85)
                    }
                }
                SymbolIcon {
                    anchors.right: parent.right
                    anchors.rightMargin: 12
                    anchors.verticalCenter: parent.verticalCenter
                    name: "chevron.down"
                    size: 10
                    color: Qt.rgba(1, 1, 1, 0.35)
                }
            }
            Menu {
                id: whenMenu
                objectName: "findFileWhenMenu"
                y: whenButton.height + 4
                Repeater {
                    model: root.flows.findFileTimes
                    delegate: MenuItem {
                        required property string modelData
                        objectName: "findFileWhen_" + modelData
                        text: modelData
                        onTriggered: root.flows.findFileWhen = modelData
                    }
                }
            }
        }
    }
}
