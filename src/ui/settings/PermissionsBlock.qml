import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quimo.Design
import Quimo.Settings

// Every permission Quimo depends on, in its Linux form: the file-access mode
// and its exclusions, the file-manager integration, an input device for
// speaking, and whether each configured folder can be read now.
ColumnLayout {
    id: block
    required property PermissionsSettings permissions
    spacing: 8
    Layout.fillWidth: true

    component StatePill: Row {
        property string state
        spacing: 4
        readonly property color tint: state === "granted" ? Design.hex("#34D399")
                                    : state === "notAsked" ? Qt.rgba(1, 1, 1, 0.35) : Design.hex("#F87171")
        SettingsText {
            text: parent.state === "granted" ? "Granted" : parent.state === "missing" ? "Missing"
                : parent.state === "noDevice" ? "No device" : "Can't read"
            color: parent.tint
            font.pixelSize: 10
            font.weight: Font.DemiBold
            wrapMode: Text.NoWrap
        }
    }
    component PermissionRow: SettingsCard {
        id: prow
        property string name
        property string icon
        property string state
        property string hint
        signal checkAgain()
        RowLayout {
            spacing: 8
            Layout.fillWidth: true
            SymbolIcon { name: prow.icon; size: 13; color: Qt.rgba(1, 1, 1, 0.55); Layout.preferredWidth: 20 }
            SettingsText {
                text: NameDisplay.text(prow.name)
                face: Design.caption
                strength: 0.85
                elide: Text.ElideMiddle
                wrapMode: Text.NoWrap
                Layout.fillWidth: true
                HoverHandler { id: nameHover }
                ToolTip.visible: nameHover.hovered && prow.hint.length > 0
                ToolTip.text: prow.hint
            }
            StatePill { objectName: "permissionState"; state: prow.state }
            GlassButton {
                visible: prow.state !== "granted"
                label: "Check again"
                style: GlassButton.Style.Secondary
                onClicked: prow.checkAgain()
            }
        }
    }

    Component.onCompleted: permissions.refresh()
    // Coming back to Quimo (from the file manager where a folder's rights
    // changed, or after plugging in a microphone) reads every state again,
    // while the block is on screen.
    Connections {
        target: Qt.application
        function onStateChanged() {
            if (Qt.application.state === Qt.ApplicationActive)
                block.permissions.refresh()
        }
    }

    SectionLabel { label: "Permissions" }
    SettingsText {
        text: "Your file manager’s right-click action, the microphone, and your configured folders."
        Layout.fillWidth: true
    }
    SettingsCard {
        SettingsRow {
            title: "File access"
            description: block.permissions.modeText
            GlassSegmentedControl {
                objectName: "accessMode"
                width: Math.max(240, implicitWidth)
                options: [false, true]
                selection: block.permissions.wholeComputer
                labels: whole => whole ? "Whole computer" : "Selected folders"
                onActivated: whole => block.permissions.wholeComputer = whole
            }
        }
        SettingsRow {
            title: "Exclusions"
            description: block.permissions.exclusions.length === 0 ? "Nothing excluded from whole-computer access."
                                                                   : block.permissions.exclusions.length + " excluded"
            GlassButton {
                objectName: "addExclusion"
                label: "Exclude a folder or drive"
                style: GlassButton.Style.Secondary
                onClicked: block.permissions.addExclusion()
            }
        }
        Repeater {
            model: block.permissions.exclusions
            delegate: RowLayout {
                id: excl
                required property string modelData
                required property int index
                Layout.fillWidth: true
                SettingsText { text: NameDisplay.text(excl.modelData); face: Design.micro; strength: 0.55; elide: Text.ElideMiddle; wrapMode: Text.NoWrap; Layout.fillWidth: true }
                AbstractButton {
                    // Where the keyboard is, and Return presses it as Space does.
                    FocusRing {}
                    Keys.onReturnPressed: event => { event.accepted = true; clicked() }
                    implicitWidth: 16
                    implicitHeight: 16
                    Accessible.name: "Remove exclusion"
                    background: null
                    contentItem: SymbolIcon { name: "xmark"; size: 9; color: Qt.rgba(1, 1, 1, 0.35) }
                    onClicked: block.permissions.removeExclusion(excl.index)
                }
            }
        }
    }
    FileManagerIntegrationRow { Layout.fillWidth: true }
    PermissionRow {
        objectName: "microphoneRow"
        name: "Microphone"
        icon: "mic"
        state: block.permissions.inputDevicePresent ? "granted" : "noDevice"
        hint: "Speaking needs an input device; without one, Quimo opens for typing."
        onCheckAgain: block.permissions.refresh()
    }
    Repeater {
        model: block.permissions.folderRows
        delegate: PermissionRow {
            required property var modelData
            objectName: "folderPermissionRow"
            name: modelData.name
            icon: "folder"
            state: modelData.state
            hint: modelData.state === "denied" ? "Quimo reads with your own rights: check this folder's permissions in your file manager."
                                               : modelData.state === "missing" ? "This folder is not there now (a drive that is not connected?)." : ""
            onCheckAgain: block.permissions.refresh()
        }
    }
}
