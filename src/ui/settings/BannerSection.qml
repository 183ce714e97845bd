import QtQuick
import QtQuick.Layouts
import Quimo.Design
import Quimo.Settings

// How arriving files are announced and how the banner behaves; the same keys
// as the tray's quick settings.
ColumnLayout {
    id: section
    required property BannerBehaviourSettings banner
    spacing: 8
    Layout.fillWidth: true

    SectionLabel { label: "Notification Banner" }
    SettingsText { text: "Changes sync with the tray’s quick settings."; Layout.fillWidth: true }
    SettingsCard {
        SettingsRow {
            title: "Hotkey input"
            GlassSegmentedControl {
                objectName: "defaultInput"
                width: 160
                options: section.banner.inputModes
                selection: section.banner.defaultInputMode
                labels: o => section.banner.titleOf(o)
                onActivated: option => section.banner.defaultInputMode = option
            }
        }
        SettingsRow {
            title: "When a file arrives"
            description: "Speak listens right away. Wait shows buttons. Type opens the text field. Skip just sorts — no questions."
            GlassSegmentedControl {
                objectName: "arrivalMode"
                width: 280
                options: section.banner.arrivalModes
                selection: section.banner.arrivalMode
                labels: o => section.banner.titleOf(o)
                onActivated: option => section.banner.arrivalMode = option
            }
        }
        SettingsRow {
            visible: section.banner.arrivalMode === "wait"
            title: "Keep listening until I tap Stop"
            description: "On: waits for you to tap Stop. Off: stops automatically when you go quiet."
            GlassToggle {
                objectName: "keepListening"
                isOn: section.banner.waitKeepListening
                onToggled: on => section.banner.waitKeepListening = on
            }
        }
        SettingsRow {
            title: "Drag a copy"
            description: "Drag a ready file from its banner into another app while Quimo sorts the original."
            GlassToggle {
                objectName: "dragCopy"
                Accessible.name: "Drag a copy"
                isOn: section.banner.dragCopyEnabled
                onToggled: on => section.banner.dragCopyEnabled = on
            }
        }
        SettingsRow {
            title: "Auto-focus text bar"
            description: "Puts your cursor in the text bar when type mode opens."
            GlassToggle {
                objectName: "autoFocus"
                isOn: section.banner.autoFocusTextBar
                onToggled: on => section.banner.autoFocusTextBar = on
            }
        }
        SettingsRow {
            title: "Auto-dismiss"
            GlassSegmentedControl {
                objectName: "dismissDuration"
                width: 260
                options: section.banner.dismissDurations
                selection: section.banner.dismissDuration
                labels: o => section.banner.titleOf(o)
                onActivated: option => section.banner.dismissDuration = option
            }
        }
        SettingsRow {
            title: "Sounds"
            description: "Plays Quimo's summon, done, success, and error sounds."
            GlassToggle {
                objectName: "audio"
                isOn: section.banner.audioEnabled
                onToggled: on => section.banner.audioEnabled = on
            }
        }
        SettingsRow {
            title: "Banner position"
            description: "Drag the banner to move it. Reset returns it to the default corner."
            GlassButton {
                objectName: "resetPosition"
                label: "Reset"
                style: GlassButton.Style.Secondary
                onClicked: section.banner.resetBannerPosition()
            }
        }
    }
}
