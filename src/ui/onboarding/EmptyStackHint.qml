import QtQuick
import Quimo.Design

// The banner column before the first demonstration.
Item {
    width: 380
    height: 100
    Canvas {
        anchors.fill: parent
        onPaint: {
            const ctx = getContext("2d")
            ctx.reset()
            ctx.strokeStyle = Qt.rgba(1, 1, 1, 0.06)
            ctx.lineWidth = 0.6
            ctx.setLineDash([4, 4])
            ctx.beginPath()
            ctx.roundedRect(0.5, 0.5, width - 1, height - 1, 16, 16)
            ctx.stroke()
        }
    }
    Column {
        anchors.centerIn: parent
        spacing: 8
        SymbolIcon { anchors.horizontalCenter: parent.horizontalCenter; name: "bell.slash"; size: 22; color: Qt.rgba(1, 1, 1, 0.2) }
        Text { text: "Tap a file to start."; font: Design.small; color: Qt.rgba(1, 1, 1, 0.35) }
    }
}
