import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quimo.Design

// The tray panel: a small remote control for arrivals, the hotkey and the banner.
Rectangle {
    id: panel
    required property var model

    width: 240
    height: column.implicitHeight + 20
    color: "#232326"
    radius: 10
    border.width: 0.5
    border.color: Qt.rgba(1, 1, 1, 0.12)

    component Divider: Rectangle {
        Layout.fillWidth: true
        Layout.topMargin: 4
        Layout.bottomMargin: 4
        implicitHeight: 0.5
        color: Qt.rgba(1, 1, 1, 0.08)
    }

    component RowButton: AbstractButton {
        id: row
        property string symbol
        property string label
        property string trailing
        property color tint: Qt.rgba(1, 1, 1, 0.85)
        Layout.fillWidth: true
        hoverEnabled: true
        leftPadding: 12
        rightPadding: 12
        topPadding: 6
        bottomPadding: 6
        background: Rectangle {
            radius: 5
            color: row.hovered ? Qt.rgba(1, 1, 1, 0.08) : "transparent"
        }
        Keys.onReturnPressed: event => { event.accepted = true; row.clicked() }
        Keys.onEnterPressed: event => { event.accepted = true; row.clicked() }
        FocusRing { control: row; controlRadius: 5; inside: true }
        contentItem: RowLayout {
            spacing: 8
            SymbolIcon { name: row.symbol; size: 13; color: row.tint }
            Text { textFormat: Text.PlainText; text: row.label; color: Qt.rgba(1, 1, 1, 0.85); font.pixelSize: 13 }
            Item { Layout.fillWidth: true }
            Text {
                textFormat: Text.PlainText
                visible: row.trailing.length > 0
                text: row.trailing
                color: Qt.rgba(1, 1, 1, 0.55)
                font.pixelSize: 11
                font.weight: Font.Medium
            }
        }
    }

    component Caption: Text {
        color: Qt.rgba(1, 1, 1, 0.55)
        font.pixelSize: 9
        font.weight: Font.DemiBold
        font.letterSpacing: 0.5
    }

    component Segments: Row {
        id: segments
        property var labels: []
        property var values: []
        property string current
        signal chosen(string value)
        spacing: 0
        Repeater {
            model: segments.labels.length
            delegate: AbstractButton {
                required property int index
                readonly property bool selected: segments.values[index] === segments.current
                width: 216 / segments.labels.length
                height: 22
                background: Rectangle {
                    radius: 5
                    color: selected ? Qt.rgba(1, 1, 1, 0.18) : Qt.rgba(1, 1, 1, 0.05)
                    border.width: 0.5
                    border.color: Qt.rgba(1, 1, 1, 0.08)
                }
                contentItem: Text {
                    textFormat: Text.PlainText
                    text: segments.labels[index]
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    color: Qt.rgba(1, 1, 1, selected ? 0.95 : 0.6)
                    font.pixelSize: 11
                }
                onClicked: segments.chosen(segments.values[index])
            }
        }
    }

    component MiniSwitch: RowLayout {
        id: toggle
        property string caption
        property bool checked
        signal toggled(bool on)
        Layout.fillWidth: true
        Layout.topMargin: 2
        Text { textFormat: Text.PlainText; text: toggle.caption; color: Qt.rgba(1, 1, 1, 0.55); font.pixelSize: 11 }
        Item { Layout.fillWidth: true }
        GlassToggle {
            isOn: toggle.checked
            onToggled: on => toggle.toggled(on)
        }
    }

    ColumnLayout {
        id: column
        x: 0
        y: 10
        width: panel.width
        spacing: 0

        // header
        RowLayout {
            Layout.leftMargin: 12
            Layout.rightMargin: 12
            Layout.bottomMargin: 8
            spacing: 8
            SymbolIcon { name: "QuimoSF"; size: 18; color: "white" }
            Text { text: "Quimo"; color: "white"; font.pixelSize: 14; font.weight: Font.DemiBold }
            Item { Layout.fillWidth: true }
        }
        Divider {}

        RowButton {
            objectName: "speakNowRow"
            symbol: "mic.fill"
            label: "Speak Now"
            onClicked: panel.model.speakNow()
        }
        Divider {}

        RowLayout {
            objectName: "pauseRow"
            Layout.fillWidth: true
            Layout.leftMargin: 12
            Layout.rightMargin: 12
            Layout.topMargin: 6
            Layout.bottomMargin: 6
            spacing: 8
            SymbolIcon {
                name: panel.model.paused ? "pause.circle.fill" : panel.model.allWatched ? "eye" : "exclamationmark.circle.fill"
                size: 13
                color: panel.model.paused || !panel.model.allWatched ? "orange" : "white"
            }
            Text {
                objectName: "watchLine"
                textFormat: Text.PlainText
                text: panel.model.paused ? "Paused" : panel.model.watchLine
                color: panel.model.paused || !panel.model.allWatched ? "orange" : Qt.rgba(1, 1, 1, 0.85)
                font.pixelSize: 13
                Layout.fillWidth: true
                wrapMode: Text.Wrap
            }
            Item { Layout.fillWidth: true }
            // On while Quimo watches, as the main window's switch is: the
            // label beside it says the same thing the switch shows.
            GlassToggle {
                objectName: "pauseSwitch"
                isOn: !panel.model.paused
                onToggled: on => panel.model.paused = !on
            }
        }
        Divider {}

        ColumnLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 12
            Layout.rightMargin: 12
            Layout.topMargin: 6
            Layout.bottomMargin: 6
            spacing: 10

            ColumnLayout {
                spacing: 4
                Caption { text: "WHEN A FILE ARRIVES" }
                Segments {
                    labels: ["Speak", "Wait", "Type", "Skip"]
                    values: ["speak", "wait", "type", "skip"]
                    current: panel.model.arrivalMode
                    onChosen: value => panel.model.arrivalMode = value
                }
                MiniSwitch {
                    visible: panel.model.arrivalMode === "wait"
                    caption: "Keep listening until I tap Stop"
                    checked: panel.model.waitKeepListening
                    onToggled: on => panel.model.waitKeepListening = on
                }
            }
            ColumnLayout {
                spacing: 4
                Caption { text: "HOTKEY INPUT" }
                Segments {
                    labels: ["Voice", "Type"]
                    values: ["voice", "type"]
                    current: panel.model.defaultInputMode
                    onChosen: value => panel.model.defaultInputMode = value
                }
            }
            ColumnLayout {
                spacing: 4
                Caption { text: "BANNER" }
                // Named as the settings screen names it: one setting, one name.
                Text { textFormat: Text.PlainText; text: "Auto-dismiss"; color: Qt.rgba(1, 1, 1, 0.55); font.pixelSize: 11 }
                Segments {
                    labels: ["Quick", "Standard", "Long"]
                    values: ["quick", "standard", "long"]
                    current: panel.model.dismissDuration
                    onChosen: value => panel.model.dismissDuration = value
                }
                MiniSwitch {
                    caption: "Drag a copy"
                    checked: panel.model.dragCopyEnabled
                    onToggled: on => panel.model.dragCopyEnabled = on
                }
                MiniSwitch {
                    caption: "Sounds"
                    checked: panel.model.audioEnabled
                    onToggled: on => panel.model.audioEnabled = on
                }
            }
        }
        Divider {}

        RowButton {
            symbol: "macwindow"
            label: "Open Quimo"
            onClicked: panel.model.openQuimo()
        }
        RowButton {
            symbol: "tray.and.arrow.down"
            label: "View Stash"
            trailing: panel.model.stashCount > 0 ? String(panel.model.stashCount) : ""
            onClicked: panel.model.viewStash()
        }
        RowButton {
            symbol: "gearshape"
            label: "Settings…"
            onClicked: panel.model.openSettings()
        }
        Divider {}

        Text {
            textFormat: Text.PlainText
            Layout.topMargin: 4
            Layout.leftMargin: 12
            Layout.rightMargin: 12
            text: panel.model.footerText
            color: Qt.rgba(1, 1, 1, 0.55)
            font.pixelSize: 10
        }
        RowButton {
            Layout.topMargin: 6
            symbol: "power"
            label: "Quit Quimo"
            onClicked: panel.model.quit()
        }
    }
}
