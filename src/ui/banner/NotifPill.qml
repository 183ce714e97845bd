import QtQuick
import Quimo.Design

// The banner's compact labelled button: a symbol and a label on control
// glass, brighter while hovered, shrinking a little while pressed. Reached by
// the keyboard too (F6 from Quimo's window hands it to the banner): Tab,
// Shift+Tab, Left and Right move between the pills, Return and Space press.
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

    activeFocusOnTab: true
    Keys.onReturnPressed: pill.clicked()
    Keys.onEnterPressed: pill.clicked()
    Keys.onSpacePressed: pill.clicked()
    Keys.onLeftPressed: pill.moveFocus(false)
    Keys.onRightPressed: pill.moveFocus(true)
    function moveFocus(forward) {
        const next = pill.nextItemInFocusChain(forward)
        if (next)
            next.forceActiveFocus(forward ? Qt.TabFocusReason : Qt.BacktabFocusReason)
    }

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
    FocusRing { control: pill; controlRadius: Design.glassCornerFor(Design.Control) }
    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: pill.clicked()
    }
}
