import QtQuick
import Quimo.Banner
import Quimo.Design
import Quimo.Onboarding

// The example renames under their caption, each the real arrival banner held
// still: it never takes the pointer (clicks reach what lies behind) and reads
// to a screen reader as one sentence.
Column {
    id: examples
    objectName: "exampleRenames"
    spacing: 10
    width: 440
    // Set true once on screen: the cards fall into place one after another
    // (at once, without movement, under reduced motion).
    property bool dropped: true

    Text {
        x: 8
        text: "EXAMPLE RENAMES · CONTENT ACCESS ON"
        font.family: Design.micro.family
        font.pointSize: Design.micro.pointSize
        font.weight: Design.micro.weight
        font.letterSpacing: 0.2
        color: Qt.rgba(1, 1, 1, 0.55)
    }
    // Holds the table of examples.
    ExampleRename { id: table }
    Repeater {
        model: table.examples()
        delegate: Item {
            id: still
            required property var modelData
            required property int index
            objectName: "exampleBanner"
            width: examples.width
            height: card.implicitHeight
            enabled: false
            opacity: examples.dropped ? 1 : 0
            readonly property var fall: ({ response: 0.5, dampingFraction: 0.72 })
            transform: Translate {
                y: examples.dropped || Design.reduceMotion ? 0 : -56
                Behavior on y {
                    enabled: !Design.reduceMotion
                    SequentialAnimation {
                        PauseAnimation { duration: 150 + still.index * 140 }
                        SpringNumberAnimation { spring: still.fall }
                    }
                }
            }
            Behavior on opacity {
                enabled: !Design.reduceMotion
                SequentialAnimation {
                    PauseAnimation { duration: 150 + still.index * 140 }
                    SpringNumberAnimation { spring: still.fall }
                }
            }
            Accessible.role: Accessible.StaticText
            Accessible.name: example.accessibleLabel
            ExampleRename {
                id: example
                originalName: still.modelData.originalName
                filename: still.modelData.filename
                destination: still.modelData.destination
                voice: still.modelData.voice
            }
            Rectangle {
                anchors.fill: parent
                radius: 16
                color: Qt.rgba(Design.sheetBackground.r, Design.sheetBackground.g, Design.sheetBackground.b, 0.92)
                border.width: 0.5
                border.color: Qt.rgba(1, 1, 1, 0.10)
            }
            BannerCard {
                id: card
                banner: example.banner
                cardWidth: still.width
                Accessible.ignored: true
            }
        }
    }
}
