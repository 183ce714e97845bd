import QtQuick
import Quimo.Design

// One status line at a time out of `phases`, faded to the next every
// dwell + fade seconds while it is on screen.
Text {
    id: root
    textFormat: Text.PlainText
    property var phases: []
    property real dwellSeconds: 4.5
    property real fadeSeconds: 0.45
    property int index: 0
    property bool shown: true
    readonly property string currentPhase: phases.length === 0 ? "" : phases[index % phases.length]
    text: currentPhase
    elide: Text.ElideRight
    font: Design.small
    color: Qt.rgba(1, 1, 1, 0.35)
    opacity: shown ? 1 : 0
    Behavior on opacity { NumberAnimation { duration: root.fadeSeconds * 1000; easing.type: Easing.InOutQuad } }

    Timer {
        id: dwell
        interval: root.dwellSeconds * 1000
        running: root.visible && root.phases.length >= 2
        repeat: false
        onTriggered: { root.shown = false; fade.restart() }
    }
    Timer {
        id: fade
        interval: root.fadeSeconds * 1000
        onTriggered: {
            root.index += 1
            root.shown = true
            if (root.visible)
                dwell.restart()
        }
    }
}
