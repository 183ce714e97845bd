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

    function textFor(option) { return labels ? String(labels(option)) : String(option) }

    // The segments share the width equally, so each needs the room of the
    // widest label (drawn bold, as when chosen) for none to be cut.
    implicitWidth: {
        let widest = 0
        for (let i = 0; i < repeater.count; ++i)
            widest = Math.max(widest, repeater.itemAt(i) ? repeater.itemAt(i).naturalWidth : 0)
        return 6 + widest * repeater.count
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
                readonly property real naturalWidth: boldMeasure.implicitWidth + 24
                Text {
                    id: boldMeasure
                    visible: false
                    textFormat: Text.PlainText
                    text: segmentText.text
                    font.family: Design.small.family
                    font.pixelSize: 11
                    font.weight: Font.DemiBold
                }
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
                    font.family: Design.small.family
                    font.pixelSize: 11
                    font.weight: segment.isSelected ? Font.DemiBold : Font.Normal
                    color: Qt.rgba(1, 1, 1, segment.isSelected ? 0.9 : 0.45)
                }
                background: null
            }
        }
    }
}
