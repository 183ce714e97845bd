import QtQuick
import QtQuick.Controls
import Quimo.Design
import Quimo.Projects

// The folders of the selected project as an indented list: what the folder
// pane shows while no fuller tree panel is given to the screen. A click asks
// the screen first, which refuses while rule edits are unsaved.
ListView {
    id: list
    required property ProjectsScreenModel screen

    clip: true
    boundsBehavior: Flickable.StopAtBounds
    topMargin: 8
    header: AbstractButton {
        // Where the keyboard is, and Return presses it as Space does.
        FocusRing {}
        Keys.onReturnPressed: event => { event.accepted = true; clicked() }
        id: rootRow
        objectName: "rootSettingsRow"
        readonly property bool chosen: list.screen.selectedFolderPath === "__ROOT__"
        width: list.width
        height: 30
        hoverEnabled: true
        onClicked: list.screen.chooseFolder("__ROOT__")
        background: Rectangle {
            x: 8; width: parent.width - 16
            radius: 6
            color: Qt.rgba(1, 1, 1, rootRow.chosen ? 0.08 : (rootRow.hovered ? 0.04 : 0))
        }
        contentItem: Row {
            leftPadding: 16
            spacing: 6
            SymbolIcon { anchors.verticalCenter: parent.verticalCenter; name: "gearshape"; size: 12; color: "white"; opacity: 0.5 }
            NameText {
                anchors.verticalCenter: parent.verticalCenter
                width: rootRow.width - 60
                name: list.screen.selectedProject.rootFolder ?? ""
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font: Design.caption
                color: Qt.rgba(1, 1, 1, rootRow.chosen ? 0.85 : 0.6)
            }
        }
    }
    model: flatten(screen.scannedTree, [])
    function flatten(folders, out) {
        for (const folder of folders) {
            out.push(folder)
            flatten(folder.children, out)
        }
        return out
    }
    delegate: AbstractButton {
        // Where the keyboard is, and Return presses it as Space does.
        FocusRing {}
        Keys.onReturnPressed: event => { event.accepted = true; clicked() }
        id: row
        required property var modelData
        readonly property bool chosen: list.screen.selectedFolderPath === modelData.relativePath
        objectName: "folderRow"
        width: list.width
        height: 28
        hoverEnabled: true
        onClicked: list.screen.chooseFolder(modelData.relativePath)
        transform: Translate { id: shift }
        WiggleAnimation { id: wiggle; shift: shift }
        Connections {
            target: list.screen
            function onBlockSignalChanged() { wiggle.restart() }
        }
        background: Rectangle {
            x: 8; width: parent.width - 16
            radius: 6
            color: Qt.rgba(1, 1, 1, row.chosen ? 0.08 : (row.hovered ? 0.04 : 0))
        }
        contentItem: Row {
            leftPadding: 16 + row.modelData.depth * 14
            spacing: 6
            SymbolIcon { anchors.verticalCenter: parent.verticalCenter; name: "folder"; size: 12; color: "white"; opacity: 0.4 }
            NameText {
                anchors.verticalCenter: parent.verticalCenter
                width: row.width - 60 - row.modelData.depth * 14
                name: row.modelData.name
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font: Design.caption
                color: Qt.rgba(1, 1, 1, row.chosen ? 0.85 : 0.6)
            }
        }
    }
}
