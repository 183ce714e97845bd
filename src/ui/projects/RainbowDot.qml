import QtQuick
import Quimo.Design

// The round rainbow button that opens the colour wheel.
Item {
    id: dot
    property real plusSize: 8
    Canvas {
        anchors.fill: parent
        onPaint: {
            const ctx = getContext("2d")
            const r = width / 2
            ctx.reset()
            ctx.beginPath()
            ctx.arc(r, r, r, 0, 2 * Math.PI)
            ctx.closePath()
            ctx.clip()
            const g = ctx.createConicalGradient(r, r, 0)
            const stops = ["red", "orange", "yellow", "green", "blue", "purple", "pink", "red"]
            for (let i = 0; i < stops.length; ++i)
                g.addColorStop(i / (stops.length - 1), stops[i])
            ctx.fillStyle = g
            ctx.fillRect(0, 0, width, height)
        }
    }
    Rectangle {
        anchors.fill: parent
        radius: width / 2
        color: "transparent"
        border.width: 0.75
        border.color: Qt.rgba(1, 1, 1, 0.22)
    }
    SymbolIcon {
        anchors.centerIn: parent
        name: "plus"
        size: dot.plusSize
        color: "white"
        opacity: 0.85
    }
}
