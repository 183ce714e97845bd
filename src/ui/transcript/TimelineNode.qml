import QtQuick
import Quimo.Design

// One node of the rail: a dot coloured by its accent (a moved file's glows)
// and the content row to its right.
Item {
    id: node
    objectName: "timelineNode"
    property string accent: "neutral"
    property bool pulsing: false
    property real dotYOffset: 0
    default property alias content: holder.data
    // The file of the row, for its preview and its drag: the message and
    // the node's kind and index; none for rows that name no file.
    property var message: null
    property string fileKind: ""
    property int fileIndex: -1
    readonly property color dotColor: ({
        neutral: "#FFFFFF", uncertain: "#F97316", error: "#F87171", moved: Design.success
    })[accent] || "#FFFFFF"

    width: parent ? parent.width : 320
    implicitHeight: Math.max(12, holder.childrenRect.height)

    Rectangle {
        objectName: "glow"
        visible: node.accent === "moved"
        x: 1 + 6 - 7
        y: (node.height - 14) / 2 + node.dotYOffset
        width: 14
        height: 14
        radius: 7
        color: Qt.rgba(node.dotColor.r, node.dotColor.g, node.dotColor.b, 0.22)
    }
    TimelineDot {
        objectName: "dot"
        x: 1
        y: (node.height - height) / 2 + node.dotYOffset
        color: node.dotColor
        pulsing: node.pulsing
    }
    FileHandle {
        message: node.message
        kind: node.fileKind
        index: node.fileIndex
    }
    Item {
        id: holder
        x: 25
        width: node.width - 25
        height: childrenRect.height
        y: (node.height - height) / 2
    }
}
