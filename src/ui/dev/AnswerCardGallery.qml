import QtQuick
import QtQuick.Controls
import Quimo.Design
import Quimo.Answer
import Quimo.Dev

// Twelve fixed example answers one at a time, each drawn by the real answer
// card at banner size inside a mock banner, with the question it answers
// above and a quip under the card. The arrows cycle and wrap at both ends;
// the card swaps with a small scale and fade (at once under reduced motion).
Column {
    id: gallery
    objectName: "answerGallery"
    spacing: 16
    property AnswerGallery examples: AnswerGallery {}
    readonly property var current: examples.current
    // The card on show; a card on its way out stays until it has faded.
    property Item activeCard: null
    property bool swapped: false

    function showCurrent() {
        const outgoing = activeCard
        swapped = outgoing !== null
        activeCard = exampleCard.createObject(cardHost, { example: gallery.current })
        if (!outgoing)
            return
        if (Design.reduceMotion) {
            // Gone from this frame on; the object itself goes with the event loop.
            outgoing.visible = false
            outgoing.destroy()
        } else {
            outgoing.leave()
            activeCard.enter()
        }
    }
    Connections {
        target: gallery.examples
        function onIndexChanged() { gallery.showCurrent() }
    }
    Component.onCompleted: showCurrent()

    Column {
        spacing: 4
        Text {
            textFormat: Text.PlainText
            objectName: "exampleCounter"
            text: gallery.examples.header
            font.family: Design.micro.family
            font.pixelSize: Design.micro.pixelSize
            font.weight: Design.micro.weight
            font.letterSpacing: 0.8
            color: Qt.rgba(1, 1, 1, 0.35)
        }
        Text {
            textFormat: Text.PlainText
            objectName: "exampleQuestion"
            text: "\u201C" + gallery.current.question + "\u201D"
            font.family: Design.fontFamily
            font.pixelSize: 14
            font.weight: Font.Medium
            color: Qt.rgba(1, 1, 1, 0.55)
        }
    }

    Component {
        id: exampleCard
        Column {
            id: card
            required property var example
            width: cardHost.width
            spacing: 8
            transformOrigin: Item.Center

            function enter() {
                opacity = 0
                scale = 0.985
                entering.start()
            }
            function leave() { leaving.start() }

            PresentationView {
                objectName: "galleryCard"
                width: card.width
                model: PresentationModel {
                    chat: false
                    json: card.example.presentation
                }
            }
            Text {
                textFormat: Text.PlainText
                objectName: "quip"
                width: card.width
                visible: card.example.quip.length > 0
                text: "\u201C" + card.example.quip + "\u201D"
                font.family: Design.fontFamily
                font.pixelSize: 13
                font.italic: true
                color: Qt.rgba(1, 1, 1, 0.35)
                wrapMode: Text.Wrap
            }
            ParallelAnimation {
                id: entering
                SpringNumberAnimation { target: card; property: "opacity"; to: 1; spring: Design.springDefault }
                SpringNumberAnimation { target: card; property: "scale"; to: 1; spring: Design.springDefault }
            }
            SequentialAnimation {
                id: leaving
                ParallelAnimation {
                    SpringNumberAnimation { target: card; property: "opacity"; to: 0; spring: Design.springDefault }
                    SpringNumberAnimation { target: card; property: "scale"; to: 0.985; spring: Design.springDefault }
                }
                ScriptAction { script: card.destroy() }
            }
        }
    }

    // The mock banner: the application's mark, the card and two pills that
    // only show; the close mark has no action.
    Rectangle {
        objectName: "mockBanner"
        width: 560
        height: bannerRow.implicitHeight + 40
        radius: 28
        color: Qt.rgba(1, 1, 1, 0.06)
        border.width: 0.5
        border.color: Qt.rgba(1, 1, 1, 0.12)
        // A taller card on its way out stays inside while the banner shrinks.
        clip: true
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
                Item {
                    id: cardHost
                    width: parent.width
                    height: gallery.activeCard ? gallery.activeCard.implicitHeight : 0
                    // The banner and its pills follow a change of example
                    // with the card; the first card is simply there.
                    Behavior on height {
                        enabled: !Design.reduceMotion && gallery.swapped
                        SpringNumberAnimation { spring: Design.springDefault }
                    }
                }
                Row {
                    topPadding: 4
                    spacing: 8
                    Repeater {
                        model: [["Continue", "mic"], ["Quimo", "QuimoSF"]]
                        delegate: Rectangle {
                            required property var modelData
                            objectName: "mockPill"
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
                                    textFormat: Text.PlainText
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
            objectName: "mockClose"
            x: 14
            y: 14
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
            model: [["chevron.left", "Previous example"], ["chevron.right", "Next example"]]
            delegate: AbstractButton {
                id: cycle
                required property var modelData
                required property int index
                objectName: index === 0 ? "previousExample" : "nextExample"
                width: 44
                height: 44
                focusPolicy: Qt.TabFocus
                Accessible.name: modelData[1]
                background: Rectangle {
                    radius: 10
                    color: Qt.rgba(1, 1, 1, 0.08)
                    border.width: 0.5
                    border.color: Qt.rgba(1, 1, 1, 0.12)
                }
                contentItem: Item {
                    SymbolIcon { anchors.centerIn: parent; name: cycle.modelData[0]; size: 13; color: Qt.rgba(1, 1, 1, 0.85) }
                }
                onClicked: index === 0 ? gallery.examples.previous() : gallery.examples.next()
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
