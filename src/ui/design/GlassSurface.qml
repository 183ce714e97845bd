import QtQuick
import Quimo.Design

// The glass surface: a faint white fill, the content clipped to a rounded
// rectangle, and a hairline drawn inside the edge above the content.
Item {
    id: root
    property int depth: Design.Card
    default property alias content: contentHolder.data

    readonly property real corner: (Design.increasedContrast, Design.glassCorner(depth))
    readonly property real fillOpacity: (Design.increasedContrast, Design.glassFill(depth))

    Item {
        id: clipped
        anchors.fill: parent
        layer.enabled: true
        layer.effect: ShaderEffect {
            property vector2d size: Qt.vector2d(width, height)
            property real radius: root.corner
            fragmentShader: "qrc:/Quimo/Design/shaders/roundedmask.frag.qsb"
        }
        Rectangle {
            anchors.fill: parent
            color: Qt.rgba(1, 1, 1, root.fillOpacity)
        }
        Item {
            id: contentHolder
            anchors.fill: parent
        }
    }
    Rectangle {
        anchors.fill: parent
        radius: root.corner
        color: "transparent"
        border.width: 0.5
        border.color: Qt.rgba(1, 1, 1, Design.glassBorderOpacity())
    }
}
