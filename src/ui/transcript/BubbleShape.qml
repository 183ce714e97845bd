import QtQuick
import QtQuick.Shapes

// A rectangle with uneven rounded corners, filled and stroked inside its edge.
Shape {
    id: shape
    antialiasing: true
    // Smooth curves on the software renderer too.
    layer.enabled: false
    // The outline is worked out off the render thread's way: a long
    // transcript shows its first frame without waiting for every bubble.
    asynchronous: true
    property real topLeft: 16
    property real topRight: 16
    property real bottomRight: 4
    property real bottomLeft: 16
    property color fill: Qt.rgba(1, 1, 1, 0.06)
    property color stroke: Qt.rgba(1, 1, 1, 0.08)
    property real strokeWidth: 0.5
    readonly property real inset: strokeWidth / 2
    readonly property real l: inset
    readonly property real t: inset
    readonly property real r: width - inset
    readonly property real b: height - inset
    ShapePath {
        fillColor: shape.fill
        strokeColor: shape.stroke
        strokeWidth: shape.strokeWidth
        startX: shape.l + shape.topLeft
        startY: shape.t
        PathLine { x: shape.r - shape.topRight; y: shape.t }
        PathArc { x: shape.r; y: shape.t + shape.topRight; radiusX: shape.topRight; radiusY: shape.topRight }
        PathLine { x: shape.r; y: shape.b - shape.bottomRight }
        PathArc { x: shape.r - shape.bottomRight; y: shape.b; radiusX: shape.bottomRight; radiusY: shape.bottomRight }
        PathLine { x: shape.l + shape.bottomLeft; y: shape.b }
        PathArc { x: shape.l; y: shape.b - shape.bottomLeft; radiusX: shape.bottomLeft; radiusY: shape.bottomLeft }
        PathLine { x: shape.l; y: shape.t + shape.topLeft }
        PathArc { x: shape.l + shape.topLeft; y: shape.t; radiusX: shape.topLeft; radiusY: shape.topLeft }
    }
}
