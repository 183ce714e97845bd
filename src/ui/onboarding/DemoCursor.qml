import QtQuick
import Quimo.Design

// The demonstration's pointer: glides in from the lower right onto the
// banner's pill named by `target` ("speak" or "type") and clicks it once.
// No pill of that name, or no target, shows no pointer.
Item {
    id: cursor
    property string target
    property Item host
    property bool arrived: false
    property bool clicked: false
    // The banner's arrival pills are named after their keys ("pill_arrivalSpeak").
    readonly property Item pill: target.length > 0 && host
                                 ? find(host, target === "type" ? "pill_arrivalType" : "pill_arrivalSpeak") : null
    visible: pill !== null
    objectName: "demoCursor"
    width: 18
    height: 18

    function find(item, name) {
        if (item.objectName === name)
            return item
        for (let i = 0; i < item.children.length; ++i) {
            const hit = find(item.children[i], name)
            if (hit)
                return hit
        }
        return null
    }
    readonly property point aim: pill ? pill.mapToItem(parent, pill.width / 2 + 4, pill.height / 2 + 6) : Qt.point(0, 0)
    x: aim.x - width / 2 + (arrived ? 0 : 210)
    y: aim.y - height / 2 + (arrived ? 0 : 80)
    scale: clicked ? 0.82 : 1
    Behavior on x { enabled: !Design.reduceMotion; SpringAnimation { spring: 4; damping: 0.5 } }
    Behavior on y { enabled: !Design.reduceMotion; SpringAnimation { spring: 4; damping: 0.5 } }
    Behavior on scale { enabled: !Design.reduceMotion; NumberAnimation { duration: 120 } }
    onPillChanged: {
        arrived = false
        clicked = false
        if (!pill)
            return
        if (Design.reduceMotion) {
            arrived = true
            return
        }
        Qt.callLater(() => { cursor.arrived = true; press.restart() })
    }
    SequentialAnimation {
        id: press
        PauseAnimation { duration: 1000 }
        PropertyAction { target: cursor; property: "clicked"; value: true }
        PauseAnimation { duration: 150 }
        PropertyAction { target: cursor; property: "clicked"; value: false }
    }
    SymbolIcon { anchors.fill: parent; name: "cursorarrow"; size: 18; color: "white" }
}
