import QtQuick
import QtQuick.Layouts
import Quimo.Design

// The note about the file manager's "Sort with Quimo" item, with a button
// that adds it for this user. It is shown to everyone, whatever is installed;
// after a press it tells what the install did (say, how to restart Files).
Rectangle {
    id: tip
    // In a preview nothing is written: the button does nothing.
    property bool previewMode: false
    property FileManagerIntegration integration: FileManagerIntegration {}
    property bool pressedOnce: false
    readonly property string outcome: !pressedOnce ? ""
        : integration.message.length > 0 ? integration.message
        : previewMode ? "This is a preview: nothing was installed."
        : "No supported file manager found. Quimo can add the item to Files (Nautilus), Nemo and Dolphin."

    function enable() {
        if (!previewMode)
            integration.install()
        pressedOnce = true
    }

    implicitWidth: row.implicitWidth + 32
    implicitHeight: row.implicitHeight + 24
    radius: 6
    color: Qt.rgba(1, 1, 1, 0.04)
    border.width: 0.5
    border.color: Qt.rgba(1, 1, 1, 0.08)

    RowLayout {
        id: row
        x: 16
        y: 12
        width: tip.width - 32
        spacing: 12
        SymbolIcon {
            Layout.alignment: Qt.AlignVCenter
            name: "QuimoSF"
            size: 18
            color: Qt.rgba(1, 1, 1, 0.55)
            Accessible.ignored: true
        }
        ColumnLayout {
            Layout.alignment: Qt.AlignVCenter
            Layout.fillWidth: true
            spacing: 2
            Text {
                objectName: "tipLine"
                textFormat: Text.PlainText
                // Wraps rather than running under the button on a narrow step.
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                text: "New: right-click any file in your file manager \u2192 \"Sort with Quimo\""
                font: Design.caption
                color: Qt.rgba(1, 1, 1, 0.55)
            }
            Text {
                textFormat: Text.PlainText
                objectName: "tipNote"
                Layout.fillWidth: true
                Layout.maximumWidth: 420
                text: tip.outcome.length > 0 ? tip.outcome
                                             : "Files, Nemo and Dolphin get it with one click \u2014 added for you only."
                font: Design.micro
                color: Qt.rgba(1, 1, 1, tip.outcome.length > 0 ? 0.55 : 0.2)
                wrapMode: Text.Wrap
            }
        }
        GlassButton {
            objectName: "enableItem"
            Layout.alignment: Qt.AlignVCenter
            label: "Enable \u2192"
            style: GlassButton.Style.Secondary
            Accessible.name: "Add Sort with Quimo to your file manager"
            onClicked: tip.enable()
        }
    }
}
