import QtQuick
import Quimo.Design

// A spring token as a colour change: colours do not ring, so only the settling time is kept.
ColorAnimation {
    property var spring: Design.springDefault
    duration: (Design.reduceMotion, Design.springDuration(spring))
    easing.type: Easing.OutCubic
}
