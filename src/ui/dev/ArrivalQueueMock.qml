import QtQuick
import Quimo.Banner
import Quimo.Dev

// Every phase of the arrival banner, drawn by the production banner card
// over the banner gallery's samples; their callbacks only log.
Flow {
    id: mock
    spacing: 16

    BannerSamples {
        id: samples
    }

    Repeater {
        model: samples.models.length
        delegate: Column {
            id: sample
            required property int index
            spacing: 4
            Text {
                textFormat: Text.PlainText
                text: samples.names[sample.index]
                color: Qt.rgba(1, 1, 1, 0.45)
                font.pixelSize: 10
            }
            Rectangle {
                width: card.width
                height: card.implicitHeight
                radius: 16
                color: Qt.rgba(0.09, 0.09, 0.1, 0.95)
                border.width: 0.5
                border.color: Qt.rgba(1, 1, 1, 0.10)
                BannerCard {
                    id: card
                    objectName: "devBannerCard"
                    banner: samples.models[sample.index]
                    cardWidth: 460
                }
            }
        }
    }

    Repeater {
        model: samples.trays.length
        delegate: Column {
            id: arrangement
            required property int index
            spacing: 4
            Text {
                textFormat: Text.PlainText
                text: "waiting: " + samples.trayNames[arrangement.index]
                color: Qt.rgba(1, 1, 1, 0.45)
                font.pixelSize: 10
            }
            QueueTray {
                objectName: "devQueueTray"
                width: 460
                height: implicitHeight
                // Drawn only: the mock edits no queue and drags no file.
                enabled: false
                tray: samples.trays[arrangement.index]
                queueDrag: samples.trayDrags[arrangement.index]
            }
        }
    }
}
