import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quimo.Design
import Quimo.Answer

// Every presentation of a structured answer, in a chat message (left) and in
// the banner (right), so that one screenshot shows them all. Opened by
// `quimo --answer-gallery`.
ApplicationWindow {
    id: window
    width: 1000
    height: 1400
    visible: true
    title: "Quimo answer gallery"
    color: Design.windowBackground

    readonly property var samples: AnswerSamples.all

    Flickable {
        anchors.fill: parent
        contentHeight: grid.implicitHeight + 32
        clip: true
        GridLayout {
            id: grid
            x: 16
            y: 16
            width: window.width - 32
            columns: 2
            columnSpacing: 24
            rowSpacing: 12
            Text { text: "Chat"; font: Design.title; color: Qt.rgba(1, 1, 1, 0.95) }
            Text { text: "Banner"; font: Design.title; color: Qt.rgba(1, 1, 1, 0.95) }
            Repeater {
                model: window.samples.length * 2
                delegate: GlassSurface {
                    id: pane
                    required property int index
                    readonly property var sample: window.samples[Math.floor(index / 2)]
                    depth: Design.Card
                    Layout.preferredWidth: index % 2 === 0 ? 440 : 400
                    Layout.alignment: Qt.AlignTop
                    implicitHeight: column.implicitHeight + 24
                    Column {
                        id: column
                        x: 12
                        y: 12
                        width: pane.width - 24
                        spacing: 8
                        SectionLabel { label: pane.sample.title }
                        PresentationView {
                            width: column.width
                            model: PresentationModel {
                                chat: pane.index % 2 === 0
                                json: JSON.stringify(pane.sample.p)
                            }
                        }
                    }
                }
            }
        }
    }
}
