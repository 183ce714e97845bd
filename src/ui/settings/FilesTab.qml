import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quimo.Design
import Quimo.Settings

// The Files & Privacy tab: where Quimo may work and what it watches, what it
// may read, the state of each permission, the Stash and the Vault.
ColumnLayout {
    id: tab
    required property SettingsScreenModel model
    readonly property FolderListsModel folders: model.folders
    readonly property ContentAccessSettings content: model.contentAccess
    readonly property PermissionsSettings permissions: model.permissions
    readonly property VaultSettings vault: model.vault
    signal clearVaultRequested()
    spacing: 20

    Component.onCompleted: model.filesTabShown()

    SettingsText {
        objectName: "wholeComputerNote"
        visible: tab.folders.wholeComputer
        text: "File access: This computer & connected drives. Use Permissions below to change access or exclusions."
        face: Design.body
        strength: 0.55
        Layout.fillWidth: true
    }
    ColumnLayout {
        objectName: "approvedBlock"
        visible: !tab.folders.wholeComputer
        spacing: 8
        Layout.fillWidth: true
        SectionLabel { label: "Approved Folders" }
        SettingsText { text: "Folders Quimo is allowed to access" }
        ColumnLayout {
            spacing: 4
            Layout.fillWidth: true
            Repeater {
                model: tab.folders.approvedRows
                delegate: FolderRow {
                    required property var modelData
                    objectName: "approvedRow"
                    folder: modelData
                    onRemoveRequested: i => tab.folders.removeApprovedFolder(i)
                }
            }
        }
        SettingsText {
            objectName: "approvedUnread"
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            visible: text.length > 0
            text: tab.folders.approvedUnread
            color: Design.warning
            Layout.fillWidth: true
        }
        GlassButton {
            objectName: "addFolder"
            label: "Add Folder"
            style: GlassButton.Style.Secondary
            onClicked: tab.folders.addApprovedFolder()
        }
        SettingsText {
            objectName: "folderRefusal"
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            visible: text.length > 0
            text: tab.folders.refusal
            color: Design.warning
            Layout.fillWidth: true
        }
    }
    ColumnLayout {
        spacing: 8
        Layout.fillWidth: true
        SectionLabel { label: "Inbox Paths" }
        SettingsText { text: "Folders monitored for new files" }
        ColumnLayout {
            spacing: 4
            Layout.fillWidth: true
            Repeater {
                model: tab.folders.inboxRows
                delegate: FolderRow {
                    required property var modelData
                    objectName: "inboxRow"
                    folder: modelData
                    onRemoveRequested: i => tab.folders.removeInbox(i)
                }
            }
        }
        GlassButton {
            objectName: "addInbox"
            visible: tab.folders.canAddInbox
            label: "Add Inbox"
            style: GlassButton.Style.Secondary
            onClicked: tab.folders.addInbox()
        }
        // Shown here only while the approved folders are hidden.
        SettingsText {
            objectName: "inboxRefusal"
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            visible: text.length > 0 && tab.folders.wholeComputer
            text: tab.folders.refusal
            color: Design.warning
            Layout.fillWidth: true
        }
    }

    ColumnLayout {
        spacing: 8
        Layout.fillWidth: true
        SectionLabel { label: "Content Access" }
        SettingsText { text: "Choose whether Quimo may use file contents when content reading is available."; Layout.fillWidth: true }
        SettingsCard {
            SettingsRow {
                title: "Let me read when useful"
                description: tab.content.readContents ? "Only allowed folders. You can turn this off anytime."
                                                      : "Names, dates, source links, metadata, and rules only."
                GlassToggle {
                    objectName: "readContents"
                    isOn: tab.content.readContents
                    onToggled: on => tab.content.readContents = on
                }
            }
        }
        SettingsCard {
            SettingsRow {
                title: "Smarter filenames on arrival"
                description: tab.content.renameOnArrival ? "Quimo may rename files while sorting when a clearer name is obvious."
                                                         : "Files keep their names unless a project rule or you say otherwise."
                GlassToggle {
                    objectName: "renameOnArrival"
                    isOn: tab.content.renameOnArrival
                    onToggled: on => tab.content.renameOnArrival = on
                }
            }
        }
        SettingsCard {
            SettingsRow {
                title: "Learn from earlier downloads"
                description: tab.content.downloadHints ? "Files from a site go where earlier files from that site went."
                                                       : "Where earlier downloads went is not looked at."
                GlassToggle {
                    objectName: "downloadHints"
                    isOn: tab.content.downloadHints
                    onToggled: on => tab.content.downloadHints = on
                }
            }
        }
        ColumnLayout {
            objectName: "doNotReadBlock"
            visible: tab.content.showsDoNotRead
            spacing: 4
            Layout.fillWidth: true
            RowLayout {
                Layout.fillWidth: true
                ColumnLayout {
                    spacing: 2
                    Layout.fillWidth: true
                    SettingsText { text: "Do not read"; face: Design.caption; strength: 0.55; Layout.fillWidth: true }
                    SettingsText { text: "Files or folders hidden from content reading."; face: Design.micro; strength: 0.2; Layout.fillWidth: true }
                }
                GlassButton { label: "Add file"; style: GlassButton.Style.Secondary; onClicked: tab.content.pickDoNotRead(false) }
                GlassButton { label: "Add folder"; style: GlassButton.Style.Secondary; onClicked: tab.content.pickDoNotRead(true) }
            }
            Repeater {
                model: tab.content.doNotRead
                delegate: GlassSurface {
                    id: hidden
                    required property string modelData
                    required property int index
                    depth: Design.Control
                    roundedClip: false
                    Layout.fillWidth: true
                    implicitHeight: hiddenRow.implicitHeight + 12
                    RowLayout {
                        id: hiddenRow
                        x: 8
                        width: hidden.width - 16
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 8
                        SymbolIcon { name: "eye"; size: 11; color: Qt.rgba(1, 1, 1, 0.35) }
                        SettingsText {
                            text: NameDisplay.text(hidden.modelData)
                            face: Design.micro
                            font.family: "monospace"
                            strength: 0.55
                            elide: Text.ElideMiddle
                            wrapMode: Text.NoWrap
                            Layout.fillWidth: true
                        }
                        AbstractButton {
                            // Where the keyboard is, and Return presses it as Space does.
                            FocusRing {}
                            Keys.onReturnPressed: event => { event.accepted = true; clicked() }
                            implicitWidth: 16
                            implicitHeight: 16
                            Accessible.name: "Read again"
                            background: null
                            contentItem: SymbolIcon { name: "xmark"; size: 9; color: Qt.rgba(1, 1, 1, 0.35) }
                            onClicked: tab.content.removeDoNotRead(hidden.index)
                        }
                    }
                }
            }
        }
    }

    PermissionsBlock { permissions: tab.permissions }

    ColumnLayout {
        spacing: 8
        Layout.fillWidth: true
        SectionLabel { label: "Stash" }
        SettingsText { text: "How long stashed files wait before they go to the Trash"; Layout.fillWidth: true }
        GlassSegmentedControl {
            objectName: "stashLife"
            Layout.fillWidth: true
            options: [3, 7, 30]
            selection: tab.model.stashLifeDays
            labels: d => d === 30 ? "1 month" : d + " days"
            onActivated: d => tab.model.stashLifeDays = d
        }
    }

    VaultBlock {
        vault: tab.vault
        onClearRequested: tab.clearVaultRequested()
    }
}
