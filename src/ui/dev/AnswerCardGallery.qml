import QtQuick
import Quimo.Design
import Quimo.Answer

// The answer gallery's samples one at a time, as the banner shows them, in a
// mock banner; the arrows cycle through them and wrap at both ends.
Column {
    id: gallery
    spacing: 16
    property int index: 0
    readonly property int count: AnswerSamples.all.length
    readonly property var current: AnswerSamples.all[index]

    function next() { index = (index + 1) % count }
    function previous() { index = (index - 1 + count) % count }


    Column {
        spacing: 4
        Text {
            objectName: "exampleCounter"
            text: "EXAMPLE " + (gallery.index + 1) + " OF " + gallery.count
            font.family: Design.micro.family
            font.pixelSize: Design.micro.pixelSize
            font.weight: Design.micro.weight
            font.letterSpacing: 0.8
            color: Qt.rgba(1, 1, 1, 0.35)
        }
        Text {
            text: "“" + gallery.current.title + "”"
            font.family: Design.fontFamily
            font.pixelSize: 14
            font.weight: Font.Medium
            color: Qt.rgba(1, 1, 1, 0.55)
        }
    }

    // The mock banner: the application's icon, the card and two pills that
    // only show; the close mark has no action.
    Rectangle {
        objectName: "mockBanner"
        width: 560
        height: bannerRow.implicitHeight + 40
        radius: 28
        color: Qt.rgba(1, 1, 1, 0.06)
        border.width: 0.5
        border.color: Qt.rgba(1, 1, 1, 0.12)
        Row {
            id: bannerRow
            x: 20
            y: 20
            spacing: 16
            Rectangle {
                y: 8
                width: 64
                height: 64
                radius: 16
                color: Qt.rgba(1, 1, 1, 0.06)
                border.width: 1
                border.color: Qt.rgba(1, 1, 1, 0.18)
                SymbolIcon { anchors.centerIn: parent; name: "QuimoSF"; size: 34; color: Qt.rgba(1, 1, 1, 0.85) }
            }
            Column {
                spacing: 12
                width: 560 - 40 - 64 - 16
                PresentationView {
                    id: card
                    objectName: "galleryCard"
                    width: parent.width
                    model: PresentationModel {
                        chat: false
                        json: JSON.stringify(gallery.current.p)
                    }
                }
                Row {
                    topPadding: 4
                    spacing: 8
                    Repeater {
                        model: [["Continue", "mic"], ["Quimo", "QuimoSF"]]
                        delegate: Rectangle {
                            required property var modelData
                            width: pill.implicitWidth + 32
                            height: pill.implicitHeight + 18
                            radius: height / 2
                            color: Qt.rgba(1, 1, 1, 0.09)
                            border.width: 0.5
                            border.color: Qt.rgba(1, 1, 1, 0.12)
                            Row {
                                id: pill
                                anchors.centerIn: parent
                                spacing: 6
                                SymbolIcon { anchors.verticalCenter: parent.verticalCenter; name: modelData[1]; size: 12; color: Qt.rgba(1, 1, 1, 0.85) }
                                Text {
                                    anchors.verticalCenter: parent.verticalCenter
                                    text: modelData[0]
                                    font.family: Design.fontFamily
                                    font.pixelSize: 14
                                    font.weight: Font.DemiBold
                                    color: Qt.rgba(1, 1, 1, 0.85)
                                }
                            }
                        }
                    }
                }
            }
        }
        Rectangle {
            x: 14 - 13
            y: 14 - 13
            width: 26
            height: 26
            radius: 13
            color: Qt.rgba(1, 1, 1, 0.10)
            SymbolIcon { anchors.centerIn: parent; name: "xmark"; size: 11; color: Qt.rgba(1, 1, 1, 0.55) }
        }
    }

    Row {
        spacing: 8
        Repeater {
            model: [["arrow.left", "Previous example"], ["arrow.right", "Next example"]]
            delegate: Rectangle {
                id: cycle
                required property var modelData
                required property int index
                objectName: index === 0 ? "previousExample" : "nextExample"
                width: 44
                height: 44
                radius: 10
                color: Qt.rgba(1, 1, 1, 0.08)
                border.width: 0.5
                border.color: Qt.rgba(1, 1, 1, 0.12)
                Accessible.role: Accessible.Button
                Accessible.name: modelData[1]
                SymbolIcon { anchors.centerIn: parent; name: cycle.modelData[0]; size: 13; color: Qt.rgba(1, 1, 1, 0.85) }
                function activate() { if (index === 0) gallery.previous(); else gallery.next() }
                MouseArea { anchors.fill: parent; onClicked: cycle.activate() }
            }
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: "Cycle through the display variants"
            font: Design.small
            color: Qt.rgba(1, 1, 1, 0.35)
        }
    }
}
