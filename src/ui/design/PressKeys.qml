import QtQuick
import Quimo.Design

// The keyboard road into a control drawn by hand (a wizard's button, a chip,
// a word that acts): Tab stops on it, Return, Enter and Space press it, and
// the one focus ring shows where the keyboard is. It fills its control; a
// disabled one is passed over by Tab.
Item {
    id: keys
    signal pressed()
    property real radius: 10

    anchors.fill: parent
    activeFocusOnTab: enabled
    Keys.onPressed: event => {
        if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter || event.key === Qt.Key_Space) {
            event.accepted = true
            keys.pressed()
        }
    }
    FocusRing { control: keys; controlRadius: keys.radius }
}
