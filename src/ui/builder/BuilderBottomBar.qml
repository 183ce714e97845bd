import QtQuick
import Quimo.Design

// The bar under each step: a symbol, the status (or the ticker while a pass
// runs) and the step's main button on the right.
BuilderCard {
    id: root
    property string symbol: "lock"
    property alias status: statusSlot.data
    default property alias button: buttonSlot.data
    // The height of a status that wraps, when the step says it; the bar
    // grows to hold it.
    property real statusHeight: 0
    implicitHeight: Math.max(buttonSlot.childrenRect.height, 24, statusHeight + 8) + 14
    SymbolIcon {
        id: icon
        x: 16
        anchors.verticalCenter: parent.verticalCenter
        name: root.symbol
        size: 18
        color: Qt.rgba(1, 1, 1, 0.55)
    }
    Item {
        id: statusSlot
        anchors.left: icon.right
        anchors.leftMargin: 14
        anchors.right: buttonSlot.left
        anchors.rightMargin: 14
        anchors.top: parent.top
        anchors.bottom: parent.bottom
    }
    Item {
        id: buttonSlot
        anchors.right: parent.right
        anchors.rightMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        width: childrenRect.width
        height: childrenRect.height
    }
}
