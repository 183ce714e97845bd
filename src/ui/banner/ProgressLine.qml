import QtQuick
import Quimo.Banner
import Quimo.Design

// The running sort's or question's progress: the symbol of the tool in use
// (an ellipsis between tools), pulsing, and its status.
Row {
    id: line
    objectName: "progressLine"
    required property BannerModel banner
    spacing: 5
    SymbolIcon {
        id: spinner
        objectName: "progressSymbol"
        anchors.verticalCenter: parent.verticalCenter
        name: line.banner.progressSymbol
        size: 11
        color: Qt.rgba(1, 1, 1, Design.increasedContrast ? 0.85 : 0.55)
        SequentialAnimation on opacity {
            running: !Design.reduceMotion && spinner.visible && Design.onScreen(spinner.Window.visibility)
            loops: Animation.Infinite
            NumberAnimation { from: 1; to: 0.35; duration: 600 }
            NumberAnimation { from: 0.35; to: 1; duration: 600 }
        }
    }
    BannerLabel {
        objectName: "status"
        anchors.verticalCenter: parent.verticalCenter
        text: line.banner.status
        size: 11
        level: 0.55
        maximumLineCount: 1
        elide: Text.ElideRight
        width: Math.min(implicitWidth, Math.max(0, line.width - 21))
    }
}
