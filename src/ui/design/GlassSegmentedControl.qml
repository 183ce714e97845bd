import QtQuick
import QtQuick.Controls
import Quimo.Design

// Picks one value of a small fixed set: text segments in a faint glass capsule,
// the chosen one on a brighter thumb that slides to a new choice. The owner
// keeps the choice: a click emits `activated` and the owner writes it back into
// whatever `selection` is bound to, so changes made elsewhere move the thumb the
// same way.
Item {
    id: root

    property var options: []      // the values, in the order shown
    property var selection
    property var labels: null     // optional function from a value to its text
    signal activated(var option)

    readonly property int selectedIndex: options.indexOf(selection)
    readonly property real segmentWidth: options.length > 0 ? (width - 6) / options.length : 0

    function step(from, by, event) {
        const to = from + by
        event.accepted = true
        if (to < 0 || to >= options.length)
            return
        repeater.itemAt(to).forceActiveFocus(Qt.TabFocusReason)
        activated(options[to])
    }

    function textFor(option) { return labels ? String(labels(option)) : String(option) }

    // The segments share the width equally, so each needs the room of the
    // widest label. The labels are measured from the options, in the very
    // fonts the segments draw them with (bold, as when chosen, is the wider),
    // so that the width follows whatever typeface the desktop gives.
    implicitWidth: {
        // Read here, so that a change of either font measures the labels again.
        const fonts = [chosenMetrics.font, plainMetrics.font]
        let widest = 0
        for (const option of options) {
            const label = textFor(option)
            widest = Math.max(widest, chosenMetrics.advanceWidth(label), plainMetrics.advanceWidth(label))
        }
        return 6 + (Math.ceil(widest) + 24 + 1) * options.length
    }
    FontMetrics {
        id: chosenMetrics
        font.family: Design.small.family
        font.pixelSize: 11
        font.weight: Font.DemiBold
    }
    FontMetrics {
        id: plainMetrics
        font.family: Design.small.family
        font.pixelSize: 11
        font.weight: Font.Normal
    }
    implicitHeight: measure.implicitHeight + 12 + 6

    Accessible.role: Accessible.PageTabList

    Text { id: measure; visible: false; text: "Ag"; font.pixelSize: 11 }

    Rectangle {
        anchors.fill: parent
        radius: height / 2
        color: Qt.rgba(1, 1, 1, 0.06)
    }

    Item {
        id: thumb
        visible: root.selectedIndex >= 0
        x: 3 + Math.max(0, root.selectedIndex) * root.segmentWidth
        y: 3
        width: root.segmentWidth
        height: root.height - 6
        Behavior on x {
            enabled: !Design.reduceMotion
            SpringNumberAnimation { spring: Design.springDefault }
        }
        Rectangle {
            anchors.fill: parent
            radius: height / 2
            // Stands in for the translucent material under the white.
            color: Qt.rgba(0.55, 0.55, 0.6, 0.22)
        }
        Rectangle {
            anchors.fill: parent
            radius: height / 2
            color: Qt.rgba(1, 1, 1, 0.14)
            border.width: 0.5
            border.color: Qt.rgba(1, 1, 1, 0.08)
        }
    }

    Row {
        x: 3
        y: 3
        Repeater {
            id: repeater
            model: root.options
            delegate: AbstractButton {
                id: segment
                required property var modelData
                required property int index
                readonly property bool isSelected: index === root.selectedIndex
                width: root.segmentWidth
                height: root.height - 6
                Accessible.role: Accessible.PageTab
                Accessible.name: segmentText.text
                Accessible.selected: isSelected
                // Assistive tools choose a segment as a click does.
                Accessible.onPressAction: segment.clicked()
                onClicked: root.activated(modelData)
                contentItem: Text {
                    id: segmentText
                    textFormat: Text.PlainText
                    text: root.textFor(segment.modelData)
                    leftPadding: 12
                    rightPadding: 12
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    font: segment.isSelected ? chosenMetrics.font : plainMetrics.font
                    color: Qt.rgba(1, 1, 1, segment.isSelected ? 0.9 : 0.45)
                }
                background: null
                FocusRing { control: segment; controlRadius: segment.height / 2; inside: true }
                Keys.onReturnPressed: event => { event.accepted = true; segment.clicked() }
                // The arrows choose the segment beside, as in a desktop's tab bar.
                Keys.onLeftPressed: event => root.step(index, -1, event)
                Keys.onRightPressed: event => root.step(index, 1, event)
            }
        }
    }
}
