import QtQuick
import Quimo.Design

// The project root's line above the tree: the project's colour dot, the
// root folder's name and place, and the gear of the project settings. A
// click selects the root; it takes drops too (the panel decides what they do).
Item {
    id: header
    property string color: "#60A5FA"
    property string rootFolder
    property string location
    property bool selected: false
    // The root's line is where the keyboard is in the tree.
    property bool keyFocus: false
    signal selectRequested()
    function tint(alpha) { const c = Design.hex(color); return Qt.rgba(c.r, c.g, c.b, alpha) }
    signal dropped(var drop)

    implicitHeight: 52
    readonly property bool hovered: hover.hovered

    Rectangle {
        x: 8; width: parent.width - 16; height: parent.height - 4; y: 2
        radius: 8
        color: Qt.rgba(1, 1, 1, header.selected ? 0.08 : header.hovered ? 0.04 : 0)
        border.width: 0.5
        border.color: header.selected ? header.tint(0.2) : "transparent"
        Behavior on color { enabled: !Design.reduceMotion; ColorAnimation { duration: 150 } }
        FocusRing { focused: header.keyFocus; inside: true; controlRadius: 8 }

        Row {
            x: 12; width: parent.width - 24
            anchors.verticalCenter: parent.verticalCenter
            spacing: 10
            Rectangle {
                anchors.verticalCenter: parent.verticalCenter
                width: 10; height: 10; radius: 5
                color: Design.hex(header.color)
                Rectangle {
                    anchors.centerIn: parent
                    width: 18; height: 18; radius: 9
                    z: -1
                    color: header.tint(0.2)
                }
            }
            Column {
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width - 20 - 11 - 20
                spacing: 1
                NameText {
                    objectName: "headerName"
                    width: parent.width
                    name: header.rootFolder
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    font.family: Design.fontFamily
                    font.pixelSize: 14
                    font.weight: Font.DemiBold
                    color: Qt.rgba(1, 1, 1, header.selected ? 0.85 : 0.7)
                }
                NameText {
                    objectName: "headerPath"
                    width: parent.width
                    name: header.location
                    textFormat: Text.PlainText
                    elide: Text.ElideMiddle
                    maximumLineCount: 1
                    font.family: Design.fontFamily
                    font.pixelSize: 10
                    color: Qt.rgba(1, 1, 1, 0.25)
                }
            }
            SymbolIcon {
                anchors.verticalCenter: parent.verticalCenter
                name: "gearshape"
                size: 11
                color: "white"
                opacity: header.selected ? 0.5 : 0.2
            }
        }
    }
    HoverHandler { id: hover }
    TapHandler { onTapped: header.selectRequested() }
    DropArea {
        anchors.fill: parent
        onDropped: drop => header.dropped(drop)
    }
    Accessible.role: Accessible.Button
    Accessible.name: header.rootFolder
    Accessible.onPressAction: header.selectRequested()
}
