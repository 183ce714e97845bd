import QtQuick
import Quimo.Design

// A system-style symbol from the bundled icon set, drawn in `color`.
// `name` uses the application's symbol names ("mic.fill", "eye", ...).
Item {
    id: root
    property string name
    property color color: "white"
    property real size: 13

    // The bundled drawing of the name; one table for every icon (see Design).
    readonly property string file: Design.symbolFile(name)

    implicitWidth: size
    implicitHeight: size
    visible: file.length > 0

    Image {
        anchors.fill: parent
        // Drawn at twice the size so the symbol stays sharp on dense screens.
        // Shown at half that size, smooth sampling averages each 2x2 block as
        // mipmaps would; mipmaps would instead keep every symbol out of the
        // shared texture atlas and slow the first frame of each new window.
        sourceSize: Qt.size(Math.ceil(root.size * 2), Math.ceil(root.size * 2))
        source: Design.symbolSource(root.file, root.color)
        smooth: true
    }
}
