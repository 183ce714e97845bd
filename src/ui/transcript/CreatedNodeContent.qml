import QtQuick
import Quimo.Design

// A folder or file the answer created: "Created", its name and its path.
Item {
    id: row
    objectName: "createdNode"
    required property var node
    required property var message
    implicitHeight: Math.max(22, column.implicitHeight)

    SymbolIcon {
        objectName: "createdSymbol"
        property string symbol: row.node.symbol
        x: 2
        anchors.verticalCenter: parent.verticalCenter
        name: symbol
        size: 13
        color: Qt.rgba(1, 1, 1, 0.55)
    }
    Column {
        id: column
        x: 26
        width: buttons.x - x - 8
        anchors.verticalCenter: parent.verticalCenter
        spacing: 1
        Row {
            spacing: 4
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: qsTr("Created")
                font.family: Design.fontFamily
                font.pixelSize: 10
                font.weight: Font.DemiBold
                color: Qt.rgba(1, 1, 1, 0.45)
            }
            FileName {
                objectName: "fileName"
                anchors.verticalCenter: parent.verticalCenter
                width: Math.min(implicitWidth, column.width - 60)
                name: row.node.file
            }
        }
        NameText {
            objectName: "pathLine"
            width: column.width
            name: row.node.path
            textFormat: Text.PlainText
            maximumLineCount: 1
            elide: Text.ElideMiddle
            font.family: Design.fontFamily
            font.pixelSize: 10
            color: Qt.rgba(1, 1, 1, 0.35)
        }
    }
    NodeButtons {
        id: buttons
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        message: row.message
        kind: "created"
        index: row.node.index
        reference: false
        open: false
    }
}
