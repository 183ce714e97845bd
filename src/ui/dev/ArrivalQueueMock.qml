import QtQuick
import QtQuick.Controls
import Quimo.Banner
import Quimo.Design
import Quimo.Dev

// Every phase of the arrival banner and every arrangement of the waiting
// files, without a file arriving: a small queue of its own, drawn by the
// production banner card and tray, whose controls edit that queue. Presets
// load an arrangement; the phase chips, "File arrives", "Burst of 3 arrives"
// and "Banner finishes" drive it; the legend states the tray's rules.
Column {
    id: mock
    objectName: "arrivalQueueMock"
    spacing: 16

    readonly property ArrivalQueueMockModel model: ArrivalQueueMockModel {}

    // Capsule chips in a row that wraps when given a width; the selected
    // one is brighter.
    component FlowChips: Flow {
        id: chips
        property var items: []
        property string selected
        property string namePrefix
        signal picked(string text)
        spacing: 4
        Repeater {
            model: chips.items
            delegate: AbstractButton {
                id: chip
                required property string modelData
                readonly property bool isSelected: modelData === chips.selected
                objectName: chips.namePrefix + modelData
                Accessible.name: modelData
                Accessible.onPressAction: chips.picked(modelData)
                leftPadding: 10; rightPadding: 10; topPadding: 6; bottomPadding: 6
                onClicked: chips.picked(modelData)
                background: Rectangle { radius: height / 2; color: Qt.rgba(1, 1, 1, chip.isSelected ? 0.11 : 0.04) }
                contentItem: Text {
                    textFormat: Text.PlainText
                    text: chip.modelData
                    font.family: Design.fontFamily
                    font.pixelSize: 11
                    font.weight: Font.DemiBold
                    color: Qt.rgba(1, 1, 1, chip.isSelected ? 0.85 : 0.35)
                }
            }
        }
    }
    component Caption: Text {
        textFormat: Text.PlainText
        font.family: Design.micro.family
        font.pixelSize: Design.micro.pixelSize
        font.weight: Design.micro.weight
        font.letterSpacing: 0.8
        color: Qt.rgba(1, 1, 1, 0.35)
    }
    // The banner's dark glass with its soft shadow, 360 wide.
    component MockBannerChrome: Item {
        id: chrome
        default property alias content: holder.data
        width: 360
        height: holder.childrenRect.height
        Repeater {
            model: 4
            delegate: Rectangle {
                required property int index
                x: -index * 2
                y: 6 - index * 2
                width: chrome.width + index * 4
                height: chrome.height + index * 4
                radius: 16 + index * 2
                color: Qt.rgba(0, 0, 0, 0.09 - index * 0.02)
            }
        }
        Rectangle {
            anchors.fill: parent
            radius: 16
            color: Qt.rgba(0.09, 0.09, 0.1, 0.9)
            border.width: 0.5
            border.color: Qt.rgba(1, 1, 1, 0.1)
        }
        Item {
            id: holder
            width: chrome.width
        }
    }
    component LegendLine: Column {
        property string title
        property string text
        width: parent ? parent.width : 300
        spacing: 2
        Text {
            textFormat: Text.PlainText
            text: parent.title
            font: Design.caption
            color: Qt.rgba(1, 1, 1, 0.85)
        }
        Text {
            textFormat: Text.PlainText
            width: parent.width
            text: parent.text
            font: Design.small
            color: Qt.rgba(1, 1, 1, 0.35)
            wrapMode: Text.Wrap
        }
    }

    Column {
        spacing: 6
        Caption { text: "STATES" }
        FlowChips {
            objectName: "presetChips"
            width: mock.width
            namePrefix: "preset_"
            items: mock.model.presetLabels
            selected: mock.model.preset
            onPicked: t => mock.model.choosePreset(t)
        }
    }

    Row {
        spacing: 8
        Caption { text: "BANNER"; anchors.verticalCenter: parent.verticalCenter }
        FlowChips {
            objectName: "phaseChips"
            namePrefix: "phase_"
            anchors.verticalCenter: parent.verticalCenter
            items: mock.model.phaseNames
            selected: mock.model.phase
            onPicked: t => mock.model.choosePhase(t)
        }
        Item { width: 12; height: 1 }
        NotifPill {
            objectName: "fileArrives"
            anchors.verticalCenter: parent.verticalCenter
            label: "File arrives"
            icon: "arrow.down.circle"
            onClicked: mock.model.arriveSingle()
        }
        NotifPill {
            objectName: "burstArrives"
            anchors.verticalCenter: parent.verticalCenter
            label: "Burst of 3 arrives"
            icon: "square.stack.3d.up"
            onClicked: mock.model.arriveBurst()
        }
        NotifPill {
            objectName: "bannerFinishes"
            anchors.verticalCenter: parent.verticalCenter
            label: "Banner finishes"
            icon: "chevron.right"
            onClicked: mock.model.advance()
        }
    }

    Row {
        spacing: 24
        Column {
            id: bannerColumn
            width: 360
            spacing: 8
            move: Transition {
                enabled: !Design.reduceMotion
                SpringNumberAnimation { properties: "y"; spring: Design.springDefault }
            }
            Text {
                objectName: "bannerIdle"
                visible: mock.model.idle
                width: 360
                textFormat: Text.PlainText
                text: "Nothing on the banner — the queue is idle."
                font: Design.small
                color: Qt.rgba(1, 1, 1, 0.35)
            }
            MockBannerChrome {
                visible: !mock.model.idle
                BannerCard {
                    objectName: "mockBannerCard"
                    banner: mock.model.banner
                    cardWidth: 360
                }
            }
            MockBannerChrome {
                id: trayChrome
                visible: opacity > 0
                opacity: mock.model.trayShown ? 1 : 0
                Behavior on opacity {
                    enabled: !Design.reduceMotion
                    SpringNumberAnimation { spring: Design.springDefault }
                }
                // Comes in from under the banner, and goes back up.
                transform: Translate {
                    y: mock.model.trayShown ? 0 : -12
                    Behavior on y {
                        enabled: !Design.reduceMotion
                        SpringNumberAnimation { spring: Design.springDefault }
                    }
                }
                QueueTray {
                    objectName: "mockQueueTray"
                    width: 360
                    height: implicitHeight
                    tray: mock.model.tray
                    queueDrag: mock.model.trayDrag
                }
            }
        }
        Column {
            objectName: "legend"
            width: 300
            spacing: 8
            LegendLine {
                title: "Tray"
                text: "appears under the banner the moment a second file lands. Never hides a file behind the current one."
            }
            LegendLine {
                title: "Burst"
                text: "files detected in the same scan arrive already grouped (\"arrived together\")."
            }
            LegendLine {
                title: "Group with…"
                text: "on a row starts picking; tap other rows, then Group. Group all = one group of everything waiting."
            }
            LegendLine {
                title: "Sort first"
                text: "moves that file (or its whole group) to the head of the queue."
            }
            LegendLine {
                title: "Grouped"
                text: "goes to the model as one prompt: \"the user grouped these files; they were downloaded for the same purpose and likely belong near each other\" — not necessarily the same folder."
            }
            LegendLine {
                title: "Real"
                text: "every banner state and the tray are the production views in the production chrome."
            }
        }
    }
}
