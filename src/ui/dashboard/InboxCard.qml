import QtQuick
import QtQuick.Controls
import Quimo.Design
import Quimo.Banner
import Quimo.Dashboard

// What still lies in the inbox folders, newest first, with an action for
// each: sort it, stash it or trash it.
GlassSurface {
    id: card
    property DashboardServices services: null
    depth: Design.Card
    // The file under the pointer: Space shows its preview while it is there.
    property string hoveredPath: ""
    Keys.onSpacePressed: event => { event.accepted = card.hoveredPath !== "" && QuickLook.toggle(card.hoveredPath) }

    InboxListModel {
        id: inbox
        objectName: "inboxModel"
        services: card.services
    }

    Column {
        id: header
        x: 16
        y: 16
        width: card.width - 32
        spacing: 2
        Item {
            width: parent.width
            height: title.implicitHeight
            Text { id: title; text: "Inbox"; font: Design.heading; color: Qt.rgba(1, 1, 1, 0.85) }
            Row {
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                spacing: 4
                Rectangle {
                    width: 6; height: 6; radius: 3
                    color: inbox.allWatched ? Design.success : Design.warning
                    anchors.verticalCenter: parent.verticalCenter
                }
                Text {
                    objectName: "watchLine"
                    text: inbox.watchLine
                    textFormat: Text.PlainText
                    font: Design.micro
                    color: inbox.allWatched ? Qt.rgba(1, 1, 1, 0.35) : Design.warning
                }
            }
        }
        // Each inbox folder; one that is not watched says why.
        Repeater {
            model: inbox.folderLines
            delegate: Text {
                required property string modelData
                objectName: "inboxFolderLine"
                width: header.width
                text: modelData
                textFormat: Text.PlainText
                font: Design.micro
                color: modelData.indexOf(" — not watched: ") >= 0 ? Design.warning : Qt.rgba(1, 1, 1, 0.3)
                wrapMode: Text.Wrap
            }
        }
    }

    ListView {
        id: list
        objectName: "inboxList"
        anchors.top: header.bottom
        anchors.topMargin: 8
        anchors.bottom: footer.top
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: 8
        anchors.rightMargin: 8
        visible: inbox.count > 0
        clip: true
        spacing: 2
        boundsBehavior: Flickable.StopAtBounds
        model: inbox
        delegate: InboxFileRow {
            width: ListView.view.width
            onSortRequested: i => inbox.sortFile(i)
            onStashRequested: i => inbox.stashFile(i)
            onTrashRequested: i => inbox.trashFile(i)
            onHoverChanged: (path, hovered) => {
                if (hovered) {
                    card.hoveredPath = path
                    card.forceActiveFocus()
                } else if (card.hoveredPath === path) {
                    card.hoveredPath = ""
                }
            }
        }
        remove: Transition {
            enabled: !Design.reduceMotion
            NumberAnimation { property: "opacity"; to: 0; duration: 200 }
        }
        // A row its action took out hands the keyboard to the row now in its
        // place (or the one before, the last gone), on the same action; after
        // Trash on its first, so that a second press meant for nothing trashes
        // no other file. With no row left the card's folder link has it.
        KeysHandOn {
            id: rowKeys
            area: list
            handTo: place => {
                const row = inbox.count > 0 ? list.itemAtIndex(Math.min(place.index, inbox.count - 1)) : null
                if (!row)
                    return openKeys
                return rowKeys.named(row, place.name === "inboxTrashButton" ? "inboxAskButton" : place.name) || row
            }
        }
    }

    Column {
        objectName: "inboxEmpty"
        visible: inbox.ready && inbox.count === 0
        anchors.centerIn: list
        width: list.width
        spacing: 8
        SymbolIcon { anchors.horizontalCenter: parent.horizontalCenter; name: "envelope.open"; size: 24; color: Qt.rgba(1, 1, 1, 0.3) }
        Text {
            textFormat: Text.PlainText
            width: parent.width
            text: inbox.emptyLine
            font: Design.caption
            color: Qt.rgba(1, 1, 1, 0.35)
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            maximumLineCount: 2
        }
    }

    Item {
        id: footer
        anchors.bottom: parent.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        height: notice.height + openRow.implicitHeight + 24
        // Why the action just pressed was not done (the model's sentence
        // carries the name already escaped).
        Item {
            id: notice
            x: 16
            y: 8
            width: parent.width - 32
            height: inbox.notice === "" ? 0 : noticeText.implicitHeight + 6
            Text {
                id: noticeText
                objectName: "inboxNotice"
                width: parent.width
                visible: inbox.notice !== ""
                text: inbox.notice
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font: Design.caption
                color: Design.warning
            }
        }
        Item {
            id: openRow
            objectName: "inboxOpenFolder"
            x: 16
            y: 8 + notice.height
            width: openLine.implicitWidth
            height: openLine.implicitHeight
            implicitHeight: openLine.implicitHeight
            Row {
                id: openLine
                spacing: 4
                Text { text: "View in your file manager"; font: Design.caption; color: Qt.rgba(1, 1, 1, 0.35) }
                SymbolIcon { name: "arrow.up.right"; size: 10; color: Qt.rgba(1, 1, 1, 0.35); anchors.verticalCenter: parent.verticalCenter }
            }
            Accessible.role: Accessible.Link
            Accessible.name: "View in your file manager"
            Accessible.onPressAction: inbox.openInboxFolder()
            TapHandler { onTapped: inbox.openInboxFolder() }
            PressKeys { id: openKeys; objectName: "inboxOpenFolderKeys"; anchors.margins: -3; radius: 4; onPressed: inbox.openInboxFolder() }
        }
    }
}
