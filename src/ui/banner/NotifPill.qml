import QtQuick
import Quimo.Design

// The banner's compact labelled button: a symbol and a label on control
// glass, brighter while hovered, shrinking a little while pressed.
Item {
    id: pill
    property string label
    property string icon
    // When set, the widest the label may grow before it is cut at its end.
    property real maxLabelWidth: -1
    property string help
    signal clicked()

    readonly property bool hovered: area.containsMouse
    readonly property real level: hovered ? 0.85 : 0.55

    implicitWidth: row.implicitWidth + row.padWidth
    implicitHeight: row.implicitHeight + row.padHeight
    Accessible.role: Accessible.Button
    Accessible.name: label
    Accessible.onPressAction: pill.clicked()

    scale: area.pressed ? 0.92 : 1.0
    Behavior on scale {
        enabled: !Design.reduceMotion
        SpringNumberAnimation { spring: Design.springQuick }
    }

    GlassSurface {
        anchors.fill: parent
        depth: Design.Control
    }
    Rectangle {
        anchors.fill: parent
        radius: Design.glassCornerFor(Design.Control)
        color: Qt.rgba(1, 1, 1, area.pressed ? 0.15 : 0)
    }
    PillFace {
        id: row
        anchors.centerIn: parent
        label: pill.label
        icon: pill.icon
        maxLabelWidth: pill.maxLabelWidth
        level: pill.level
    }
    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: pill.clicked()
    }
}
