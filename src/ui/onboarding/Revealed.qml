import QtQuick
import Quimo.Design
import Quimo.Onboarding

// One item of a screen's entrance: invisible until the reveal, then faded in
// and, when `rise` is set, moved up from that far below, with one spring.
Item {
    id: box
    required property StepReveal reveal
    property real rise: 0
    default property alias content: holder.data
    implicitWidth: holder.childrenRect.width
    implicitHeight: holder.childrenRect.height
    opacity: reveal.revealed ? 1 : 0
    Behavior on opacity {
        enabled: box.reveal.animated
        SpringNumberAnimation { spring: Design.springSmooth }
    }
    Item {
        id: holder
        objectName: "revealHolder"
        width: box.width
        height: box.height
        transform: Translate {
            y: box.reveal.revealed ? 0 : box.rise
            Behavior on y {
                enabled: box.reveal.animated
                SpringNumberAnimation { spring: Design.springSmooth }
            }
        }
    }
}
