import QtQuick
import Quimo.Banner
import Quimo.Design

// The demonstration's banner: a caption of what happens, then the real
// arrival banner fed with the script's state. It takes no pointer input; while
// a waiting banner is being answered a pointer glides onto the chosen pill.
Column {
    id: holder
    required property var demo
    objectName: "demoBannerCard"
    width: 380
    spacing: 6

    Row {
        x: 4
        spacing: 6
        visible: holder.demo.captionText.length > 0
        SymbolIcon { anchors.verticalCenter: parent.verticalCenter; name: holder.demo.captionIcon; size: 10; color: Qt.rgba(1, 1, 1, 0.2) }
        Text {
            textFormat: Text.PlainText
            objectName: "demoCaption"
            width: holder.width - 30
            text: holder.demo.captionText
            font.family: Design.small.family
            font.pixelSize: Design.small.pixelSize
            font.italic: true
            color: Qt.rgba(1, 1, 1, 0.35)
            elide: Text.ElideRight
        }
    }
    Item {
        id: frame
        width: 360
        height: card.implicitHeight
        // A new demonstration slides in from above and fades in.
        property int serial: holder.demo.bannerSerial
        onSerialChanged: if (!Design.reduceMotion) enter.restart()
        ParallelAnimation {
            id: enter
            NumberAnimation { target: frame; property: "opacity"; from: 0; to: 1; duration: 300 }
            NumberAnimation { target: shift; property: "y"; from: -24; to: 0; duration: 350; easing.type: Easing.OutBack; easing.overshoot: 0.8 }
        }
        transform: Translate { id: shift }
        Rectangle {
            anchors.fill: parent
            radius: 16
            color: Qt.rgba(Design.sheetBackground.r, Design.sheetBackground.g, Design.sheetBackground.b, 0.94)
            border.width: 0.5
            border.color: Qt.rgba(1, 1, 1, 0.10)
        }
        BannerCard {
            id: card
            banner: holder.demo.banner
            cardWidth: 360
            enabled: false
        }
        DemoCursor {
            id: cursor
            target: holder.demo.pointerTarget
            host: card
        }
    }
}
