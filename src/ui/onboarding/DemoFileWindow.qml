import QtQuick
import Quimo.Banner
import Quimo.Design

// A made-up file-manager window listing the demonstration's downloads; a
// row's Download button is the demonstration's only control.
Rectangle {
    id: win
    property var files: []
    signal download(int row)
    objectName: "demoFileWindow"
    width: 340
    height: column.implicitHeight
    radius: 16
    color: Qt.rgba(1, 1, 1, 0.04)
    border.width: 0.5
    border.color: Qt.rgba(1, 1, 1, 0.08)
    clip: true

    Column {
        id: column
        width: parent.width
        Rectangle {
            width: parent.width
            height: 28
            color: Qt.rgba(1, 1, 1, 0.03)
            radius: 16
            Row {
                x: 12
                anchors.verticalCenter: parent.verticalCenter
                spacing: 6
                Repeater {
                    model: ["#FF5F57", "#FEBC2E", "#28C840"]
                    Rectangle {
                        required property string modelData
                        width: 11; height: 11; radius: 5.5
                        color: modelData
                        border.width: 0.5
                        border.color: Qt.rgba(0, 0, 0, 0.15)
                    }
                }
            }
        }
        Rectangle { width: parent.width; height: 1; color: Qt.rgba(1, 1, 1, 0.08) }
        Item { width: 1; height: 8 }
        Repeater {
            model: win.files
            Item {
                id: row
                required property var modelData
                required property int index
                objectName: "demoFile_" + index
                width: column.width
                height: 44
                FileChip {
                    x: 16
                    anchors.verticalCenter: parent.verticalCenter
                    fileExtension: row.modelData.ext
                    size: 28
                }
                Column {
                    x: 52
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 2
                    Text { textFormat: Text.PlainText; text: row.modelData.name; font: Design.small; color: Qt.rgba(1, 1, 1, 0.85) }
                    Row {
                        spacing: 4
                        SymbolIcon { visible: row.modelData.hasVoice; name: "mic.fill"; size: 10; color: Qt.rgba(Design.accent.r, Design.accent.g, Design.accent.b, 0.85) }
                        Text {
                            textFormat: Text.PlainText
                            text: row.modelData.hasVoice ? "voice" : "no command"
                            font.family: Design.small.family
                            font.pixelSize: Design.small.pixelSize
                            font.weight: Font.DemiBold
                            color: row.modelData.hasVoice ? Qt.rgba(Design.accent.r, Design.accent.g, Design.accent.b, 0.85) : Qt.rgba(1, 1, 1, 0.2)
                        }
                    }
                }
                SymbolIcon {
                    objectName: "fired"
                    anchors.right: button.left
                    anchors.rightMargin: 8
                    anchors.verticalCenter: parent.verticalCenter
                    visible: row.modelData.hasFired
                    name: "checkmark"
                    size: 13
                    color: Qt.rgba(0x34 / 255, 0xD3 / 255, 0x99 / 255, 0.85)
                }
                Rectangle {
                    id: button
                    objectName: "downloadButton"
                    anchors.right: parent.right
                    anchors.rightMargin: 16
                    anchors.verticalCenter: parent.verticalCenter
                    width: label.implicitWidth + 16
                    height: label.implicitHeight + 8
                    radius: 6
                    color: Qt.rgba(1, 1, 1, hover.hovered ? 0.10 : 0.06)
                    border.width: 0.5
                    border.color: Qt.rgba(1, 1, 1, 0.10)
                    Row {
                        id: label
                        anchors.centerIn: parent
                        spacing: 4
                        SymbolIcon { anchors.verticalCenter: parent.verticalCenter; name: "arrow.down.to.line"; size: 11; color: text.color }
                        Text {
                            id: text
                            text: "Download"
                            font.family: Design.small.family
                            font.pixelSize: Design.small.pixelSize
                            font.weight: Font.DemiBold
                            color: Qt.rgba(1, 1, 1, hover.hovered ? 0.85 : 0.55)
                        }
                    }
                    HoverHandler { id: hover; cursorShape: Qt.PointingHandCursor }
                    TapHandler { onTapped: win.download(row.index) }
                    Accessible.role: Accessible.Button
                    Accessible.name: "Download " + row.modelData.name
                    Accessible.onPressAction: win.download(row.index)
                }
            }
        }
        Item { width: 1; height: 8 }
    }
}
