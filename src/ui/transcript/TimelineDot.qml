import QtQuick
import Quimo.Design

// A node's dot; a pulsing one is brighter and sends out a fading ring, which
// stands still at the dot's size under reduced motion.
Item {
    id: dot
    property color color: "white"
    property bool pulsing: false
    property real pulsePhase: 0
    width: 12
    height: 12

    Rectangle {
        objectName: "pulseRing"
        visible: dot.pulsing
        anchors.centerIn: parent
        width: 9
        height: 9
        radius: 4.5
        color: "transparent"
        border.width: 1
        border.color: Qt.rgba(dot.color.r, dot.color.g, dot.color.b, 0.5)
        scale: 1 + dot.pulsePhase
        opacity: Design.reduceMotion ? 0.35 : 1 - dot.pulsePhase / 1.2
    }
    NumberAnimation on pulsePhase {
        running: dot.pulsing && !Design.reduceMotion && dot.visible && Design.onScreen(dot.Window.visibility)
        from: 0
        to: 1.2
        duration: 1600
        easing.type: Easing.OutQuad
        loops: Animation.Infinite
    }
    Rectangle {
        objectName: "dotFill"
        anchors.centerIn: parent
        width: 9
        height: 9
        radius: 4.5
        color: Qt.rgba(dot.color.r, dot.color.g, dot.color.b, dot.pulsing ? 0.95 : 0.55)
    }
}
