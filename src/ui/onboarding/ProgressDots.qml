import QtQuick

// The step dots of every onboarding footer: the current one wide and brighter.
// Presentation only; each screen brings its own dots, so nothing animates.
Row {
    id: dots
    property int current: 1   // counted from 1; 0 or past the end draws no wide dot
    property int total: 5
    spacing: 8
    Repeater {
        model: Math.max(0, dots.total)
        Rectangle {
            required property int index
            readonly property bool active: index + 1 === dots.current
            width: active ? 20 : 6
            height: 6
            radius: 3
            color: Qt.rgba(1, 1, 1, active ? 0.55 : 0.2)
        }
    }
}
