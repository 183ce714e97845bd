import QtQuick
import Quimo.Answer

// The desktop's icon for a file's type (our own drawing where the desktop has none).
Item {
    id: icon
    property var entry: ({})
    property real size: 16
    implicitWidth: size
    implicitHeight: size

    Image {
        anchors.fill: parent
        sourceSize: Qt.size(Math.ceil(icon.size * 2), Math.ceil(icon.size * 2))
        source: icon.entry && icon.entry.icon ? icon.entry.icon : ""
        fillMode: Image.PreserveAspectFit
        smooth: true
    }
}
