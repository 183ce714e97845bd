import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quimo.Design

// One folder of the approved or inbox list: its path as stored, how many
// subfolders it has, what is wrong with it (missing, unreadable, on a drive
// that can be taken away), and removal, which the last folder of a list never
// offers. A right click opens the row's menu: the same removal, and, on the
// last folder, why it cannot go.
GlassSurface {
    id: row
    required property var folder
    signal removeRequested(int index)

    readonly property bool refused: folder.state === "refused"
    // An inbox that is not watched says why, in place of what else is known of it.
    readonly property string stateText: (folder.notWatched || "") !== "" ? "· not watched: " + folder.notWatched
                                       : folder.state === "missing" ? "· missing"
                                       : folder.state === "unreadable" ? "· can't be read"
                                       : refused ? "· refused: " + folder.refusal : ""
    depth: Design.Card
    roundedClip: false // the row's content keeps clear of the corners
    Layout.fillWidth: true
    implicitHeight: line.implicitHeight + 12

    HoverHandler { id: hover }
    TapHandler {
        acceptedButtons: Qt.RightButton
        onTapped: eventPoint => menuLoader.open(eventPoint.position)
    }

    // Made on the first right click, afresh each time, so it shows the row's
    // guard as it is now.
    Loader {
        id: menuLoader
        active: false
        function open(at) {
            active = false
            active = true
            item.popup(row, at.x, at.y)
        }
        sourceComponent: Menu {
            objectName: "folderMenu"
            width: 320
            MenuItem {
                objectName: "folderMenuRemove"
                text: "Remove folder"
                enabled: row.folder.canRemove
                icon.source: Design.symbolSource(Design.symbolFile("trash"), Design.error)
                icon.color: "transparent"
                palette.windowText: Design.error
                palette.buttonText: Design.error
                onTriggered: row.removeRequested(row.folder.index)
            }
            MenuSeparator {
                visible: !row.folder.canRemove
                height: visible ? implicitHeight : 0
            }
            MenuItem {
                objectName: "folderMenuNote"
                visible: !row.folder.canRemove
                height: visible ? implicitHeight : 0
                enabled: false
                text: "Add another approved folder before removing this one — Quimo needs somewhere to route your files."
                contentItem: Text {
                    textFormat: Text.PlainText
                    text: parent.text
                    wrapMode: Text.Wrap
                    font: parent.font
                    color: parent.palette.windowText
                    opacity: 0.6
                }
            }
        }
    }

    RowLayout {
        id: line
        x: 12
        width: row.width - 24
        anchors.verticalCenter: parent.verticalCenter
        spacing: 8
        SymbolIcon { name: "folder"; size: 12; color: Qt.rgba(1, 1, 1, 0.35) }
        SettingsText {
            objectName: "folderPath"
            text: NameDisplay.text(row.folder.path)
            face: Design.caption
            strength: 0.55
            elide: Text.ElideMiddle
            wrapMode: Text.NoWrap
            // The path gives way to its neighbours only when the row is full.
            Layout.preferredWidth: Math.min(implicitWidth, Math.max(40, line.width - 220))
        }
        SettingsText { objectName: "folderCount"; visible: text.length > 0; text: row.folder.countText; strength: 0.2; wrapMode: Text.NoWrap }
        SettingsText {
            objectName: "folderState"
            visible: row.stateText.length > 0
            text: row.stateText
            color: Design.warning
            wrapMode: Text.Wrap
            Layout.fillWidth: true
        }
        SettingsText {
            visible: row.folder.removable
            text: "· removable drive"
            strength: 0.35
            wrapMode: Text.NoWrap
        }
        SettingsText {
            objectName: "requiredBadge"
            visible: !row.folder.canRemove && !row.refused
            text: "· required"
            font.pixelSize: 10
            font.weight: Font.Medium
            strength: 0.35
            wrapMode: Text.NoWrap
            HoverHandler { id: badgeHover }
            ToolTip.visible: badgeHover.hovered
            ToolTip.text: "Quimo needs at least one approved folder. Add another in the section below before removing this one."
        }
        Item { Layout.fillWidth: true }
        AbstractButton {
            // Where the keyboard is, and Return presses it as Space does.
            FocusRing {}
            Keys.onReturnPressed: event => { event.accepted = true; clicked() }
            objectName: "removeFolder"
            visible: row.folder.canRemove
            implicitWidth: 20
            implicitHeight: 20
            opacity: hover.hovered || activeFocus ? 1 : 0
            Behavior on opacity { enabled: !Design.reduceMotion; NumberAnimation { duration: 120; easing.type: Easing.OutQuad } }
            Accessible.name: "Remove folder"
            ToolTip.visible: hovered
            ToolTip.text: "Remove folder"
            contentItem: SymbolIcon { name: "xmark"; size: 9; color: Qt.rgba(1, 1, 1, 0.55) }
            background: null
            onClicked: row.removeRequested(row.folder.index)
        }
    }
}
