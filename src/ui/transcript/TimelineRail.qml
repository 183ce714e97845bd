import QtQuick

// The rail of an answer's actions: a faint line down the leading side, the
// nodes stacked to its right, their dots centred on it.
Item {
    id: rail
    objectName: "timelineRail"
    default property alias nodes: column.data
    implicitWidth: column.implicitWidth
    implicitHeight: column.implicitHeight

    Rectangle {
        objectName: "railLine"
        x: 5
        y: 6
        width: 1
        height: Math.max(0, rail.height - 12)
        color: Qt.rgba(1, 1, 1, 0.1)
    }
    Column {
        id: column
        width: rail.width
        spacing: 10
    }
}
