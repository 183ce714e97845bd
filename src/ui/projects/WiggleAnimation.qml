import QtQuick

// The sideways shake of a refused navigation: three quick swings of the
// given object's `shiftProperty` (a translation's "x" unless told), back to
// rest after 0.4 s. It plays whatever the motion setting: it is the only
// sign of the refusal besides the sound.
SequentialAnimation {
    id: wiggle
    required property QtObject shift
    property string shiftProperty: "x"
    NumberAnimation { target: wiggle.shift; property: wiggle.shiftProperty; to: 5; duration: 33; easing.type: Easing.OutQuad }
    SequentialAnimation {
        loops: 3
        NumberAnimation { target: wiggle.shift; property: wiggle.shiftProperty; to: -5; duration: 66; easing.type: Easing.InOutQuad }
        NumberAnimation { target: wiggle.shift; property: wiggle.shiftProperty; to: 5; duration: 66; easing.type: Easing.InOutQuad }
    }
    NumberAnimation { target: wiggle.shift; property: wiggle.shiftProperty; to: 0; duration: 33 }
}
