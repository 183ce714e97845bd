import QtQuick
import Quimo.Design

// The frame of an assistant row: the application's mark as avatar, the name
// above the content. Without identity both are invisible but keep their room,
// so consecutive rows stay aligned.
Item {
    id: row
    property bool showsIdentity: true
    default property alias content: body.data
    readonly property real contentX: 36

    implicitWidth: 320
    implicitHeight: Math.max(28, column.implicitHeight)

    Rectangle {
        objectName: "avatar"
        width: 28
        height: 28
        radius: 7
        color: "#2b2b33"
        opacity: row.showsIdentity ? 1 : 0
        Accessible.ignored: true
        SymbolIcon { anchors.centerIn: parent; name: "QuimoSF"; size: 18; color: "white" }
    }
    Column {
        id: column
        x: row.contentX
        width: row.width - row.contentX
        spacing: 8
        Text {
            objectName: "assistantName"
            visible: row.showsIdentity
            text: qsTr("Quimo")
            font.family: Design.fontFamily
            font.pixelSize: Design.caption.pixelSize
            font.weight: Font.DemiBold
            color: Qt.rgba(1, 1, 1, 0.85)
        }
        Item {
            id: body
            width: column.width
            implicitHeight: childrenRect.height
            height: implicitHeight
        }
    }
}
