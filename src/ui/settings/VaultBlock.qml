import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quimo.Design
import Quimo.Settings

// The Vault: how long backups stay, how many there are and their size, the
// note on large files, opening the folder, and emptying it.
ColumnLayout {
    id: block
    required property VaultSettings vault
    signal clearRequested()
    spacing: 8
    Layout.fillWidth: true

    component Figure: GlassSurface {
        id: figure
        roundedClip: false
        property string caption
        property string value
        depth: Design.Card
        Layout.fillWidth: true
        Layout.preferredWidth: 1
        implicitHeight: figureColumn.implicitHeight + 32
        Column {
            id: figureColumn
            x: 16
            y: 16
            spacing: 4
            SettingsText { text: figure.caption; face: Design.micro }
            Text { textFormat: Text.PlainText; text: figure.value; font.pixelSize: 22; font.bold: true; color: Qt.rgba(1, 1, 1, 0.85) }
        }
    }

    SectionLabel { label: "Vault" }
    SettingsText { text: "How long Quimo keeps backup copies of moved files"; Layout.fillWidth: true }
    GlassSegmentedControl {
        objectName: "vaultRetention"
        Layout.fillWidth: true
        options: [1, 7, 30]
        selection: block.vault.retentionDays
        labels: d => d === 1 ? "24 hours" : d === 7 ? "7 days" : "1 month"
        onActivated: d => block.vault.retentionDays = d
    }
    RowLayout {
        spacing: 12
        Layout.fillWidth: true
        Figure { objectName: "vaultCount"; caption: "Files backed up"; value: block.vault.fileCount }
        Figure { objectName: "vaultSize"; caption: "Vault size"; value: block.vault.formattedSize }
    }
    SettingsCard {
        horizontalInset: 16
        verticalInset: 16
        spacing: 8
        Row {
            spacing: 8
            SymbolIcon { name: "doc"; size: 11; color: Qt.rgba(1, 1, 1, 0.35) }
            SettingsText { objectName: "largeFilesTitle"; text: "Large files"; font.pixelSize: 12; font.weight: Design.weight(Font.DemiBold); strength: 0.55 }
        }
        SettingsText {
            text: "Files over 500 MB save their location instead of a full copy. Undo moves them back — no backup copy is needed."
            lineHeight: 1.15
            Layout.fillWidth: true
        }
    }
    AbstractButton {
        // Where the keyboard is, and Return presses it as Space does.
        FocusRing {}
        Keys.onReturnPressed: event => { event.accepted = true; clicked() }
        objectName: "openVault"
        Layout.fillWidth: true
        implicitHeight: openRow.implicitHeight + 24
        Accessible.name: "Open vault in your file manager"
        background: GlassSurface { depth: Design.Card; roundedClip: false }
        contentItem: Item {
            RowLayout {
                id: openRow
                x: 16
                width: parent.width - 32
                anchors.verticalCenter: parent.verticalCenter
                spacing: 8
                SymbolIcon { name: "fileManager"; size: 12; color: Qt.rgba(1, 1, 1, 0.35) }
                SettingsText { text: "Open vault in your file manager"; face: Design.caption; strength: 0.55; Layout.fillWidth: true }
                SymbolIcon { name: "arrow.up.right"; size: 10; color: Qt.rgba(1, 1, 1, 0.2) }
            }
        }
        onClicked: block.vault.openVault()
    }
    SettingsCard {
        horizontalInset: 16
        verticalInset: 16
        RowLayout {
            Layout.fillWidth: true
            ColumnLayout {
                spacing: 2
                Layout.fillWidth: true
                SettingsText { text: "Clear all backups"; face: Design.caption; strength: 0.55; Layout.fillWidth: true }
                SettingsText { objectName: "vaultSummary"; text: (block.vault.fileCount === 1 ? "1 file" : block.vault.fileCount + " files") + " · " + block.vault.formattedSize; Layout.fillWidth: true }
            }
            GlassButton {
                objectName: "clearVault"
                label: "Clear vault"
                style: GlassButton.Style.Destructive
                disabled: block.vault.fileCount === 0 || block.vault.clearing
                onClicked: block.clearRequested()
            }
        }
    }
}
