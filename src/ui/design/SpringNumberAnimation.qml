import QtQuick
import Quimo.Design

// A spring token (Design.springQuick, ...) as a number animation: as long as
// the spring takes to settle, ringing past the target as far as it would.
NumberAnimation {
    property var spring: Design.springDefault
    readonly property real overshoot: Design.springOvershoot(spring)
    duration: (Design.reduceMotion, Design.springDuration(spring))
    easing.type: overshoot > 0.01 ? Easing.OutBack : Easing.OutCubic
    easing.overshoot: overshoot
}
