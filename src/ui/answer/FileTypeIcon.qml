import QtQuick
import Quimo.Answer

// The desktop's icon for a file's type (our own drawing where the desktop has none).
Image {
    property var entry: ({})
    property real size: 16
    width: size
    height: size
    sourceSize: Qt.size(Math.ceil(size * 2), Math.ceil(size * 2))
    source: entry && entry.icon ? entry.icon : ""
    fillMode: Image.PreserveAspectFit
    smooth: true
}
