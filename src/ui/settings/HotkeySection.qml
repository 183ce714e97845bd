import QtQuick
import QtQuick.Layouts
import Quimo.Design

// The global shortcut: on or off, and the recorder chip that takes a new one.
ColumnLayout {
    id: section
    required property HotkeySettings hotkey
    spacing: 8
    Layout.fillWidth: true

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
            ShortcutChip { recorder: section.hotkey }
        }
    }
    ShortcutNotes { Layout.fillWidth: true; recorder: section.hotkey }
}
