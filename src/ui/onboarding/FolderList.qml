import QtQuick
import QtQuick.Layouts
import Quimo.Design

// A short list of folders, each with its access state when known and a
// remove button.
ColumnLayout {
    id: list
    property var folders: []
    property var access: ({})     // folder -> "granted" | "denied" | "missing"
    property bool showAccess: false
    signal removeRequested(string path)
    spacing: 6

    Repeater {
        model: list.folders
        Rectangle {
            id: row
            required property string modelData
            readonly property string state_: list.access[modelData] || ""
            Layout.fillWidth: true
            Layout.preferredHeight: 48
            radius: 10
            color: Qt.rgba(1, 1, 1, 0.05)
            RowLayout {
                anchors.fill: parent
                anchors.leftMargin: 14
                anchors.rightMargin: 8
                spacing: 10
                NameText {
                    Layout.fillWidth: true
                    name: row.modelData
                    elide: Text.ElideMiddle
                    font: Design.body
                    color: Qt.rgba(1, 1, 1, 0.85)
                }
                Text {
                    textFormat: Text.PlainText
                    visible: list.showAccess
                    text: row.state_ === "granted" ? "Readable"
                        : row.state_ === "denied" ? "Quimo can't read this folder"
                        : row.state_ === "missing" ? "Folder not found" : "Checking…"
                    font: Design.caption
                    color: row.state_ === "granted" ? "#4ade80"
                         : row.state_ === "" ? Qt.rgba(1, 1, 1, 0.35) : Design.warning
                }
                GlassButton {
                    objectName: "removeFolder"
                    label: "Remove"
                    Accessible.name: "Remove " + row.modelData
                    style: GlassButton.Style.Secondary
                    onClicked: list.removeRequested(row.modelData)
                }
            }
        }
    }
}
