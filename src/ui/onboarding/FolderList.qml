import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quimo.Design

// A short list of folders, each with its access state when known and a
// remove button.
ColumnLayout {
    id: list
    property var folders: []
    property var access: ({})     // folder -> "granted" | "denied" | "missing" | "refused"
    property bool showAccess: false
    // The inbox gate's states instead (folder -> "checking" | "approved" |
    // "notApproved" | "missing" | "denied" | "refused"); "Not approved" is a
    // button that asks to allow it; a folder not found, not readable or
    // outside Quimo's places says so, since allowing it would not help.
    property var status: null
    // folder -> how the person named it, where the list holds another form
    // (the folder a link leads to): rows show the person's spelling.
    property var spellings: ({})
    readonly property string refusedText: "Outside the folders Quimo may use"
    function unusable(gate) { return gate === "missing" || gate === "denied" || gate === "refused" }
    // folder -> a note said under its row (a folder on another disk than
    // the folders its files may go to).
    property var notes: ({})
    property string removeLabel: "Remove"
    // False: no folder may be removed (the list must keep the one it has),
    // and `keepNote` says why under the list.
    property bool canRemove: true
    property string keepNote: ""
    signal removeRequested(string path)
    signal allowRequested(string path)
    spacing: 6

    // The line of the folder at `index`, or null.
    function rowAt(index) { return rows.itemAt(index) }
    Repeater {
        id: rows
        model: list.folders
        Rectangle {
            id: row
            required property string modelData
            required property int index
            readonly property string state_: list.access[modelData] || ""
            readonly property string gate: list.status ? (list.status[modelData] || "checking") : ""
            readonly property string note: (list.notes && list.notes[modelData]) || ""
            readonly property string shown: (list.spellings && list.spellings[modelData]) || modelData
            Layout.fillWidth: true
            Layout.preferredHeight: 48 + (note !== "" ? noteText.implicitHeight + 8 : 0)
            radius: 10
            color: Qt.rgba(1, 1, 1, 0.05)
            Text {
                id: noteText
                objectName: "folderNote"
                visible: row.note !== ""
                text: row.note
                textFormat: Text.PlainText
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                anchors.leftMargin: 14
                anchors.rightMargin: 14
                anchors.bottomMargin: 8
                wrapMode: Text.WordWrap
                font: Design.caption
                color: Design.warning
            }
            RowLayout {
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.top: parent.top
                height: 48
                anchors.leftMargin: 14
                anchors.rightMargin: 8
                spacing: 10
                NameText {
                    Layout.fillWidth: true
                    name: row.shown
                    elide: Text.ElideMiddle
                    font: Design.body
                    color: Qt.rgba(1, 1, 1, 0.85)
                }
                // The folder's own name, for what a screen reader says (never drawn).
                readonly property string name: row.shown.split("/").filter(p => p.length > 0).pop() || row.shown
                Text {
                    objectName: "inboxState"
                    textFormat: Text.PlainText
                    visible: list.status !== null && row.gate !== "notApproved"
                    text: row.gate === "approved" ? "\u2713 Approved"
                        : row.gate === "missing" ? "Folder not found"
                        : row.gate === "denied" ? "Quimo can\u2019t read this folder"
                        : row.gate === "refused" ? list.refusedText : "Checking\u2026"
                    Accessible.role: Accessible.StaticText
                    Accessible.name: row.gate === "approved" ? parent.name + ", approved"
                                   : list.unusable(row.gate) ? parent.name + ", " + text.toLowerCase()
                                   : text
                    font: Design.caption
                    color: row.gate === "approved" ? Design.success
                         : list.unusable(row.gate) ? Design.warning
                         : Qt.rgba(1, 1, 1, Design.increasedContrast ? 0.85 : 0.55)
                }
                AbstractButton {
                    // Where the keyboard is, and Return presses it as Space does.
                    FocusRing {}
                    Keys.onReturnPressed: event => { event.accepted = true; clicked() }
                    objectName: "notApproved"
                    visible: list.status !== null && row.gate === "notApproved"
                    implicitWidth: Math.max(44, notApprovedText.implicitWidth)
                    implicitHeight: Math.max(44, notApprovedText.implicitHeight)
                    Accessible.role: Accessible.Button
                    Accessible.name: parent.name + ", not approved. Allow access"
                    Accessible.onPressAction: list.allowRequested(row.modelData)
                    onClicked: list.allowRequested(row.modelData)
                    contentItem: Column {
                        id: notApprovedText
                        spacing: 2
                        Text {
                            anchors.right: parent.right
                            textFormat: Text.PlainText
                            text: "Not approved"
                            font.family: Design.caption.family
                            font.pixelSize: Design.caption.pixelSize
                            font.underline: true
                            color: Qt.rgba(1, 1, 1, Design.increasedContrast ? 0.85 : 0.55)
                        }
                        Text {
                            anchors.right: parent.right
                            textFormat: Text.PlainText
                            text: "Click to allow"
                            font: Design.micro
                            color: Qt.rgba(1, 1, 1, Design.increasedContrast ? 0.85 : 0.55)
                        }
                    }
                    background: null
                }
                Text {
                    textFormat: Text.PlainText
                    visible: list.showAccess
                    text: row.state_ === "granted" ? "Readable"
                        : row.state_ === "denied" ? "Quimo can't read this folder"
                        : row.state_ === "refused" ? list.refusedText
                        : row.state_ === "missing" ? "Folder not found" : "Checking…"
                    font: Design.caption
                    color: row.state_ === "granted" ? "#4ade80"
                         : row.state_ === "" ? Qt.rgba(1, 1, 1, 0.35) : Design.warning
                }
                GlassButton {
                    objectName: "removeFolder"
                    visible: list.canRemove
                    label: list.removeLabel
                    Accessible.name: "Remove " + row.shown
                    style: GlassButton.Style.Secondary
                    onClicked: list.removeRequested(row.modelData)
                }
            }
        }
    }
    Text {
        objectName: "keepNote"
        Layout.fillWidth: true
        visible: !list.canRemove && list.keepNote !== ""
        textFormat: Text.PlainText
        wrapMode: Text.WordWrap
        text: list.keepNote
        font: Design.caption
        color: Qt.rgba(1, 1, 1, Design.increasedContrast ? 0.85 : 0.55)
    }
}
