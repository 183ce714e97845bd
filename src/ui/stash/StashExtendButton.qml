import QtQuick
import QtQuick.Controls
import Quimo.Design

// The Extend action of a stashed file: the button opens "Add days", a day
// count that reads "7" each time it opens, added with Add. The popover is
// made on the first click (most files are never extended) and kept inside
// the window.
StashActionButton {
    id: button
    objectName: "stashExtend"
    icon: "clock"
    label: "Extend"
    // Called with the typed count; answers whether it was taken, and the
    // popover then closes. A count it refuses leaves the popover as typed.
    property var accept: null
    // The popover is open: the card or row keeps its actions while it is.
    readonly property bool extending: popover.active && popover.item.opened

    onClicked: {
        popover.active = true
        popover.item.open()
    }

    Loader {
        id: popover
        active: false
        sourceComponent: Popup {
            objectName: "stashExtendPopover"
            parent: button
            x: (button.width - width) / 2
            y: button.height + 4
            // Kept this far inside the window, whatever the button's place.
            margins: 8
            width: 170
            padding: 12
            onAboutToShow: days.text = "7"
            // It takes the keyboard, its count ready to be typed over, and
            // gives it back to the button as it closes (Escape closes it).
            focus: true
            onOpened: { days.forceActiveFocus(); days.selectAll() }
            onClosed: if (button.visible) button.takeKeys()
            background: Rectangle {
                color: "#2A2A2E"
                radius: 8
                border.width: 0.5
                border.color: Qt.rgba(1, 1, 1, 0.1)
            }
            contentItem: Column {
                spacing: 8
                Text {
                    text: "Add days"
                    font.pixelSize: 10
                    font.weight: Font.DemiBold
                    font.letterSpacing: 0.4
                    color: Qt.rgba(1, 1, 1, 0.45)
                }
                Row {
                    spacing: 6
                    Rectangle {
                        width: 50
                        height: days.implicitHeight + 8
                        radius: 4
                        anchors.verticalCenter: parent.verticalCenter
                        color: Qt.rgba(1, 1, 1, 0.06)
                        border.width: 0.5
                        border.color: Qt.rgba(1, 1, 1, 0.1)
                        TextInput {
                            id: days
                            objectName: "stashExtendDays"
                            anchors.fill: parent
                            anchors.leftMargin: 6
                            anchors.rightMargin: 6
                            anchors.topMargin: 4
                            anchors.bottomMargin: 4
                            text: "7"
                            font.family: "monospace"
                            font.pixelSize: 12
                            color: "white"
                            clip: true
                            // Return adds, as Add does.
                            onAccepted: add.clicked()
                            Text {
                                visible: days.text.length === 0
                                text: "7"
                                font: days.font
                                color: Qt.rgba(1, 1, 1, 0.3)
                            }
                        }
                    }
                    Button {
                        id: add
                        objectName: "stashExtendAdd"
                        text: "Add"
                        highlighted: true
                        onClicked: if (button.accept && button.accept(days.text)) popover.item.close()
                        // Return presses it as Space does.
                        Keys.onReturnPressed: event => { event.accepted = true; clicked() }
                    }
                }
            }
        }
    }
}
