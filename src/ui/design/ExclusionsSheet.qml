import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quimo.Design

// What Quimo leaves out in any case, and the person's own list of folders and
// drives kept out of its reach. Changes land in the owner's list at once;
// "Done" only closes.
ColumnLayout {
    id: sheet
    required property AccessExclusions exclusions
    signal done()
    objectName: "exclusionsSheet"
    spacing: 20

    // The sheet's padding, inside the panel that holds it.
    Item { implicitHeight: 8 }

    Text {
        text: "What Quimo leaves out"
        font: Design.title
        color: Qt.rgba(1, 1, 1, 0.85)
        Layout.leftMargin: 28
    }
    Text {
        textFormat: Text.PlainText
        text: "System files, app data, hidden configuration, other users’ files, and backup volumes stay outside broad access. Network shares are added through specific-folder access. Your Content Access choice still applies; automatic sorting only watches the inboxes you choose."
        font: Design.body
        color: Qt.rgba(1, 1, 1, 0.55)
        wrapMode: Text.Wrap
        Layout.fillWidth: true
        Layout.leftMargin: 28
        Layout.rightMargin: 28
    }
    Text {
        text: "Search also skips caches and generated build files. Content indexing skips unsupported formats and cloud files that aren’t downloaded."
        font: Design.caption
        color: Qt.rgba(1, 1, 1, 0.55)
        wrapMode: Text.Wrap
        Layout.fillWidth: true
        Layout.leftMargin: 28
        Layout.rightMargin: 28
    }
    Text {
        text: "Your exclusions"
        font: Design.heading
        color: Qt.rgba(1, 1, 1, 0.85)
        Layout.leftMargin: 28
    }
    ScrollView {
        id: exclusionList
        objectName: "exclusionList"
        Layout.fillWidth: true
        Layout.preferredHeight: 150
        Layout.leftMargin: 28
        Layout.rightMargin: 28
        // A bar only when the rows overflow: over a short list it promises
        // more than there is.
        ScrollBar.vertical: ScrollBar {
            objectName: "exclusionScrollBar"
            parent: exclusionList
            x: exclusionList.width - width
            height: exclusionList.availableHeight
            policy: exclusionList.contentHeight > exclusionList.availableHeight ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
        }
        contentWidth: availableWidth
        ColumnLayout {
            width: parent.width
            spacing: 8
            Text {
                visible: sheet.exclusions.rows.length === 0
                text: "No additional exclusions."
                font: Design.body
                color: Qt.rgba(1, 1, 1, 0.85)
            }
            Repeater {
                model: sheet.exclusions.rows
                delegate: RowLayout {
                    id: row
                    required property var modelData
                    Layout.fillWidth: true
                    NameText {
                        name: row.modelData.path
                        font: Design.body
                        color: Qt.rgba(1, 1, 1, 0.85)
                        elide: Text.ElideMiddle
                        Layout.fillWidth: true
                    }
                    AbstractButton {
                        // Where the keyboard is, and Return presses it as Space does.
                        FocusRing {}
                        Keys.onReturnPressed: event => { event.accepted = true; clicked() }
                        objectName: "removeExclusion"
                        implicitWidth: 44
                        implicitHeight: 44
                        Accessible.name: "Remove exclusion " + NameDisplay.text(row.modelData.name)
                        background: null
                        contentItem: Item {
                            SymbolIcon { anchors.centerIn: parent; name: "xmark"; size: 12; color: Qt.rgba(1, 1, 1, 0.55) }
                        }
                        onClicked: sheet.exclusions.remove(row.modelData.id)
                    }
                }
            }
        }
    }
    RowLayout {
        Layout.fillWidth: true
        Layout.leftMargin: 28
        Layout.rightMargin: 28
        GlassButton {
            objectName: "excludeFolder"
            label: "Exclude a folder or drive"
            style: GlassButton.Style.Secondary
            onClicked: sheet.exclusions.add()
        }
        Item { Layout.fillWidth: true }
        GlassButton {
            objectName: "exclusionsDone"
            label: "Done"
            onClicked: sheet.done()
        }
    }
    Item { implicitHeight: 8 }
}
