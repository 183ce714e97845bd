import QtQuick
import Quimo.Design

// The step dots of every onboarding footer: the current one long and bright.
Row {
    id: dots
    property int current: 1   // counted from 1
    property int total: 5
    spacing: 6
    Repeater {
        model: dots.total
        Rectangle {
            required property int index
            readonly property bool active: index + 1 === dots.current
            width: active ? 18 : 6
            height: 6
            radius: 3
            color: Qt.rgba(1, 1, 1, active ? 0.85 : 0.2)
            Behavior on width { enabled: !Design.reduceMotion; NumberAnimation { duration: 200 } }
        }
    }
}
