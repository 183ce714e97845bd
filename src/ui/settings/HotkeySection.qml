import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quimo.Design
import Quimo.Settings

// The global shortcut: on or off, and the recorder chip that takes a new one.
ColumnLayout {
    id: section
    required property HotkeySettings hotkey
    spacing: 8
    Layout.fillWidth: true

    // Leaving the screen ends a recording without writing anything.
    Component.onDestruction: hotkey.stopRecording()

    SectionLabel { label: "Global Hotkey" }
    SettingsText { text: "Summon Quimo from anywhere on this computer"; Layout.fillWidth: true }
    SettingsCard {
        SettingsRow {
            title: "Enable hotkey"
            GlassToggle {
                objectName: "hotkeyToggle"
                isOn: section.hotkey.enabled
                onToggled: on => section.hotkey.enabled = on
            }
        }
        SettingsRow {
            title: "Shortcut"
            AbstractButton {
                id: chip
                objectName: "shortcutChip"
                readonly property bool recording: section.hotkey.recording
                focusPolicy: Qt.StrongFocus
                padding: 0
                implicitWidth: chipText.implicitWidth + 24
                implicitHeight: chipText.implicitHeight + 12
                ToolTip.visible: hovered
                ToolTip.text: recording ? "Press any modifier + key combo. Escape to cancel." : "Click to record new shortcut"
                Accessible.name: chipText.text
                onClicked: {
                    section.hotkey.toggleRecording()
                    if (section.hotkey.recording)
                        forceActiveFocus()
                }
                onActiveFocusChanged: if (!activeFocus) section.hotkey.stopRecording()
                Keys.onPressed: event => event.accepted = section.hotkey.handleKey(event.key, event.modifiers)
                contentItem: Text {
                    id: chipText
                    text: chip.recording ? "Press shortcut..." : section.hotkey.displayString
                    font.family: "monospace"
                    font.pixelSize: 14
                    font.weight: Font.DemiBold
                    color: Qt.rgba(1, 1, 1, 0.85)
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }
                background: Rectangle {
                    radius: 6
                    color: Qt.rgba(1, 1, 1, chip.recording ? 0.10 : 0.06)
                    border.width: chip.recording ? 1 : 0.5
                    border.color: Qt.rgba(1, 1, 1, chip.recording ? 0.22 : 0.10)
                }
            }
        }
    }
}
