import QtQuick
import QtQuick.Layouts
import Quimo.Design

// A card telling whether "Sort with Quimo" is in the user's file manager
// (Files, Nemo or Dolphin), with a button that installs it for this user and
// says how to restart the file manager. Asks again whenever Quimo becomes active.
GlassSurface {
    id: row

    property FileManagerIntegration integration: FileManagerIntegration {}
    readonly property real textOpacity: increasedContrast ? 0.85 : 0.55
    readonly property string names: {
        const list = integration.managers.map(m => m.name)
        return list.length <= 1 ? list.join("") : list.slice(0, -1).join(", ") + " or " + list[list.length - 1]
    }

    function statusText(status) {
        switch (status) {
        case "installed": return "installed for you"
        case "systemWide": return "installed for everyone on this computer"
        case "outdated": return "an older copy is installed; Install updates it"
        case "commandMissing": return "installed, but the program it runs (quimo-send-to) isn’t found; Install points it at this Quimo"
        case "userFile": return "a file of that name is yours; Install keeps it as a backup"
        default: return "not installed"
        }
    }

    depth: Design.Card
    implicitWidth: 420
    implicitHeight: column.implicitHeight + 24
    Component.onCompleted: integration.refresh()
    onVisibleChanged: if (visible) integration.refresh()

    ColumnLayout {
        id: column
        x: 12
        y: 12
        width: row.width - 24
        spacing: 8

        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            SymbolIcon {
                name: "folder"
                size: Design.body.pixelSize
                color: Qt.rgba(1, 1, 1, 0.55)
                Accessible.ignored: true
            }
            Text {
                text: "File manager integration"
                font: Design.body
                color: Qt.rgba(1, 1, 1, 0.85)
            }
            Item { Layout.fillWidth: true }
            Row {
                objectName: "integrationStatus"
                spacing: 4
                readonly property bool done: row.integration.allInstalled
                Accessible.role: Accessible.StaticText
                Accessible.name: done ? "File manager integration installed" : "File manager integration not installed"
                SymbolIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    name: parent.done ? "checkmark.circle.fill" : "circle"
                    size: Design.small.pixelSize
                    color: parent.done ? Design.success : Qt.rgba(1, 1, 1, 0.85)
                }
                Text {
                    textFormat: Text.PlainText
                    anchors.verticalCenter: parent.verticalCenter
                    text: parent.done ? "Installed" : (row.integration.anyFound ? "Not installed" : "Not available")
                    font: Design.small
                    color: parent.done ? Design.success : Qt.rgba(1, 1, 1, 0.85)
                }
            }
        }

        Text {
            textFormat: Text.PlainText
            objectName: "integrationDescription"
            Layout.fillWidth: true
            wrapMode: Text.Wrap
            font: Design.caption
            color: Qt.rgba(1, 1, 1, row.textOpacity)
            text: row.integration.anyFound
                ? "Adds “Sort with Quimo” when you right-click a file in " + row.names + "."
                : "No supported file manager found. Quimo can add “Sort with Quimo” to Files (Nautilus), Nemo and Dolphin; you can always drop files into Quimo."
        }

        Repeater {
            model: row.integration.managers.length > 1 ? row.integration.managers : []
            delegate: Text {
                textFormat: Text.PlainText
                required property var modelData
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                font: Design.small
                color: Qt.rgba(1, 1, 1, row.textOpacity)
                text: modelData.name + ": " + row.statusText(modelData.status)
            }
        }

        Text {
            textFormat: Text.PlainText
            objectName: "integrationInstruction"
            Layout.fillWidth: true
            visible: row.integration.anyFound && !row.integration.allInstalled
            wrapMode: Text.Wrap
            font: Design.small
            color: Qt.rgba(1, 1, 1, row.textOpacity)
            text: (row.integration.managers.length === 1 && row.integration.managers[0].status !== "notInstalled"
                   ? row.statusText(row.integration.managers[0].status).replace(/^./, c => c.toUpperCase()) + ". " : "")
                  + "Install adds the item for you only. Optional — you can also drop files into Quimo."
        }

        Text {
            textFormat: Text.PlainText
            objectName: "integrationMessage"
            Layout.fillWidth: true
            visible: text.length > 0
            wrapMode: Text.Wrap
            font: Design.small
            color: Qt.rgba(1, 1, 1, row.textOpacity)
            text: row.integration.message
        }

        GlassButton {
            objectName: "integrationButton"
            visible: row.integration.anyFound
            label: row.integration.allInstalled ? "Check Again" : "Install"
            symbol: row.integration.allInstalled ? "" : "arrow.down.circle"
            style: GlassButton.Style.Secondary
            Accessible.name: row.integration.allInstalled ? "Check the file manager integration again"
                                                          : "Install the file manager integration"
            onClicked: row.integration.allInstalled ? row.integration.refresh() : row.integration.install()
        }
    }
}
