import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quimo.Design

// Shown instead of everything else when the saved data cannot be opened.
// Nothing that moves, stashes or deletes files runs while it is open.
ApplicationWindow {
    id: window
    required property string supportAddress

    width: 1100
    height: 700
    minimumWidth: 1100
    maximumWidth: 1100
    minimumHeight: 700
    maximumHeight: 700
    visible: true
    title: "Quimo"
    color: "#161618"

    readonly property color foreground: Qt.rgba(1, 1, 1, Design.increasedContrast ? 1.0 : 0.85)

    GlassSurface {
        anchors.fill: parent
        depth: Design.AppChrome

        GlassSurface {
            id: card
            objectName: "recoveryCard"
            x: (window.width - width) / 2
            y: (window.height - height) / 2
            width: Math.min(620, window.width)
            height: stack.implicitHeight + 56
            depth: Design.Card

            ColumnLayout {
                id: stack
                x: 28
                y: 28
                width: card.width - 56
                spacing: 24

                SymbolIcon {
                    name: "externaldrive.badge.exclamationmark"
                    size: Design.display.pixelSize
                    color: window.foreground
                    Accessible.ignored: true
                }
                Text {
                    Layout.fillWidth: true
                    text: "Quimo needs help opening your saved data"
                    wrapMode: Text.WordWrap
                    color: window.foreground
                    font: Design.title
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                }
                Text {
                    Layout.fillWidth: true
                    text: "File changes and automatic cleanup are paused. Quimo hasn’t replaced your saved data or cleared your backups."
                    wrapMode: Text.WordWrap
                    color: window.foreground
                    font: Design.body
                }
                Text {
                    Layout.fillWidth: true
                    text: "Quit and reopen Quimo to try again. If this screen returns, contact support before changing or removing Quimo’s data."
                    wrapMode: Text.WordWrap
                    color: window.foreground
                    font: Design.body
                }
                Row {
                    spacing: 12
                    GlassButton {
                        objectName: "quitButton"
                        label: "Quit Quimo"
                        style: GlassButton.Style.Primary
                        onClicked: Qt.quit()
                    }
                    GlassButton {
                        objectName: "contactButton"
                        label: "Contact Support"
                        style: GlassButton.Style.Secondary
                        onClicked: Qt.openUrlExternally("mailto:" + window.supportAddress)
                    }
                }
            }
        }
    }
}
