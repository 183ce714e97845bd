import QtQuick
import Quimo.Answer

// The Reference, Open and file-manager buttons of a node, as its kind offers them.
Row {
    id: buttons
    objectName: "nodeButtons"
    required property var message
    required property string kind
    required property int index
    property bool reference: true
    property bool open: true
    property bool fileManager: true
    spacing: 3
    IconButton {
        objectName: "referenceButton"
        visible: buttons.reference
        icon: "bubble.left"
        help: qsTr("Reference")
        onClicked: buttons.message.reference(buttons.kind, buttons.index)
    }
    IconButton {
        objectName: "openButton"
        visible: buttons.open
        icon: "arrow.up.forward.square"
        help: qsTr("Open")
        onClicked: buttons.message.open(buttons.kind, buttons.index)
    }
    IconButton {
        objectName: "fileManagerButton"
        visible: buttons.fileManager
        icon: "fileManager"
        help: qsTr("Show in your file manager")
        onClicked: buttons.message.reveal(buttons.kind, buttons.index)
    }
}
