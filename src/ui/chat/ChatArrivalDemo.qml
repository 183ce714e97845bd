import QtQuick
import Quimo.Banner
import Quimo.Chat
import Quimo.Design
import Quimo.DragCopy

// The lesson's picture of an arriving file: the banner waiting for a choice
// and its drag-a-copy row. A picture only: nothing in it can be clicked,
// hovered or focused, and a screen reader hears one description.
Item {
    id: root
    objectName: "firstChatArrivalDemo"
    FirstChatArrivalDemo { id: demo }
    // Wide enough for the four pills with room to breathe, never narrower
    // than a banner.
    readonly property real cardWidth: Math.max(360, Math.ceil(measure.implicitWidth) + 84)
    implicitWidth: cardWidth
    implicitHeight: card.implicitHeight
    enabled: false
    Accessible.role: Accessible.StaticText
    Accessible.name: "Example file notification: Kyoto Hotel Confirmation.pdf. Speak, Type, Auto, Stash, Drag a copy. Non-interactive demonstration."

    PillRow {
        id: measure
        visible: false
        banner: demo.banner
        pillModel: demo.banner.arrivalPills
    }

    Rectangle {
        id: card
        width: root.cardWidth
        implicitHeight: column.implicitHeight
        height: implicitHeight
        radius: 16
        color: Qt.rgba(0.11, 0.11, 0.12, 0.92)
        border.width: 0.5
        border.color: Qt.rgba(1, 1, 1, 0.12)
        clip: true

        Column {
            id: column
            width: parent.width
            BannerCard {
                banner: demo.banner
                cardWidth: root.cardWidth
            }
            Column {
                x: 8
                width: parent.width - 16
                spacing: 4
                bottomPadding: 8
                Rectangle { width: parent.width; height: 1; color: Qt.rgba(1, 1, 1, 0.08) }
                DragCopyRowAppearance {
                    width: parent.width
                    filename: "Kyoto Hotel Confirmation.pdf"
                    fileExtension: "pdf"
                    status: "Drag a copy"
                    ready: true
                }
            }
        }
    }
}
