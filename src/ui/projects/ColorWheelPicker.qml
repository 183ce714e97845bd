import QtQuick
import QtQuick.Controls
import Quimo.Design
import Quimo.Projects

// Picks a colour by hue and saturation on a wheel, brightness on a slider, or
// by a typed or pasted hex code. `color` is read when the picker is shown;
// every colour picked afterwards is reported through `picked`.
Item {
    id: picker
    property string color: "#94A3B8"
    property real wheelSize: 160
    property real sliderHeight: 22
    readonly property real radius: wheelSize / 2
    readonly property alias model: wheel
    signal picked(string hex)

    implicitWidth: wheelSize + 32
    implicitHeight: column.implicitHeight + 32

    ColorWheelModel {
        id: wheel
        onPicked: hex => picker.picked(hex)
    }
    Component.onCompleted: wheel.start(picker.color)

    Rectangle {
        anchors.fill: parent
        radius: 12
        color: Qt.rgba(0.08, 0.08, 0.09, 0.92)
        Rectangle { anchors.fill: parent; radius: 12; color: Qt.rgba(0, 0, 0, 0.2) }
    }

    Column {
        id: column
        x: 16; y: 16
        spacing: 14

        Item {
            objectName: "colorWheel"
            width: picker.wheelSize
            height: picker.wheelSize
            Canvas {
                id: disc
                anchors.fill: parent
                // Hue round the circle (0 at the top, clockwise), white towards the centre.
                onPaint: {
                    const ctx = getContext("2d")
                    const r = width / 2
                    ctx.reset()
                    ctx.beginPath()
                    ctx.arc(r, r, r, 0, 2 * Math.PI)
                    ctx.closePath()
                    ctx.clip()
                    const hues = ctx.createConicalGradient(r, r, Math.PI / 2)
                    for (let i = 0; i <= 12; ++i)
                        hues.addColorStop(i / 12, Qt.hsva((12 - i) % 12 / 12, 1, 1, 1))
                    ctx.fillStyle = hues
                    ctx.fillRect(0, 0, width, height)
                    const white = ctx.createRadialGradient(r, r, 0, r, r, r)
                    white.addColorStop(0, Qt.rgba(1, 1, 1, 1))
                    white.addColorStop(1, Qt.rgba(1, 1, 1, 0))
                    ctx.fillStyle = white
                    ctx.fillRect(0, 0, width, height)
                }
            }
            Rectangle {
                anchors.fill: parent
                radius: width / 2
                color: "black"
                opacity: 1 - wheel.brightness
                border.width: 0.5
                border.color: Qt.rgba(1, 1, 1, 0.1)
            }
            Rectangle {
                objectName: "wheelMarker"
                // Read again whenever the components change.
                readonly property point at: (wheel.hue, wheel.saturation, wheel.marker(picker.radius))
                x: at.x - 6; y: at.y - 6
                width: 12; height: 12; radius: 6
                color: "white"
                border.width: 0.5
                border.color: Qt.rgba(0, 0, 0, 0.3)
            }
            MouseArea {
                anchors.fill: parent
                // Only the circle takes presses, not the corners of its square;
                // a drag begun inside goes on beyond the edge.
                onPressed: mouse => {
                    const dx = mouse.x - picker.radius, dy = mouse.y - picker.radius
                    if (dx * dx + dy * dy > picker.radius * picker.radius) {
                        mouse.accepted = false
                        return
                    }
                    wheel.pressWheel(mouse.x, mouse.y, picker.radius)
                }
                onPositionChanged: mouse => wheel.pressWheel(mouse.x, mouse.y, picker.radius)
            }
        }

        Item {
            objectName: "brightnessSlider"
            width: picker.wheelSize
            height: picker.sliderHeight
            Rectangle {
                anchors.fill: parent
                radius: height / 2
                border.width: 0.5
                border.color: Qt.rgba(1, 1, 1, 0.1)
                gradient: Gradient {
                    orientation: Gradient.Horizontal
                    GradientStop { position: 0; color: "black" }
                    GradientStop { position: 1; color: wheel.hueColor }
                }
            }
            Rectangle {
                readonly property real size: picker.sliderHeight - 4
                x: (wheel.brightness, wheel.thumbCentre(picker.wheelSize, picker.sliderHeight)) - size / 2
                y: 2
                width: size; height: size; radius: size / 2
                color: "white"
                border.width: 0.5
                border.color: Qt.rgba(0, 0, 0, 0.3)
            }
            MouseArea {
                anchors.fill: parent
                onPressed: mouse => wheel.pressSlider(mouse.x, width)
                onPositionChanged: mouse => wheel.pressSlider(mouse.x, width)
            }
        }

        Rectangle {
            id: hexRow
            width: picker.wheelSize
            height: 26
            radius: 6
            readonly property bool hovered: rowHover.hovered
            color: Qt.rgba(1, 1, 1, wheel.pasteFlash ? 0.18 : (hexField.activeFocus ? 0.10 : (hovered ? 0.06 : 0.03)))
            border.width: 0.5
            border.color: Qt.rgba(1, 1, 1, hexField.activeFocus ? 0.18 : (hovered ? 0.10 : 0.06))
            HoverHandler { id: rowHover }
            Row {
                anchors.centerIn: parent
                spacing: 6
                Rectangle {
                    anchors.verticalCenter: parent.verticalCenter
                    width: 12; height: 12; radius: 6
                    color: wheel.hex
                    border.width: 0.5
                    border.color: Qt.rgba(1, 1, 1, 0.15)
                }
                TextInput {
                    id: hexField
                    objectName: "hexField"
                    anchors.verticalCenter: parent.verticalCenter
                    width: 68
                    horizontalAlignment: TextInput.AlignHCenter
                    text: wheel.hexInput
                    font.family: "monospace"
                    font.pixelSize: 11
                    font.weight: Font.Medium
                    color: Qt.rgba(1, 1, 1, activeFocus ? 0.95 : 0.78)
                    selectByMouse: true
                    onTextEdited: wheel.hexInput = text
                    onActiveFocusChanged: wheel.fieldFocused = activeFocus
                    onAccepted: wheel.commitHexInput()
                }
                AbstractButton {
                    // Where the keyboard is, and Return presses it as Space does.
                    FocusRing {}
                    Keys.onReturnPressed: event => { event.accepted = true; clicked() }
                    objectName: "pasteHex"
                    anchors.verticalCenter: parent.verticalCenter
                    width: 18; height: 18
                    ToolTip.visible: hovered
                    ToolTip.text: "Paste hex from clipboard"
                    hoverEnabled: true
                    onClicked: wheel.paste()
                    contentItem: SymbolIcon {
                        name: "doc.on.clipboard"
                        size: 10
                        color: "white"
                        opacity: hexRow.hovered ? 0.75 : 0.5
                    }
                }
            }
        }
    }
}
