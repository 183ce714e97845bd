import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quimo.Design

// The main window. Its screens come with the navigation; until then it keeps
// the two controls that must be reachable without a tray: pause and quit.
ApplicationWindow {
    id: window
    required property var controls

    width: 1100
    height: 700
    minimumWidth: 760
    minimumHeight: 520
    visible: true
    title: "Quimo"
    color: "#161618"

    GlassSurface {
        anchors.fill: parent
        depth: Design.AppChrome

        RowLayout {
            x: 16
            y: 12
            width: window.width - 32
            spacing: 12

            SymbolIcon { name: "QuimoSF"; size: 18; color: "white" }
            Text { text: "Quimo"; color: "white"; font: Design.heading }
            Item { Layout.fillWidth: true }
            Text {
                text: window.controls.paused ? "Paused" : "Watching"
                color: window.controls.paused ? "orange" : Qt.rgba(1, 1, 1, 0.55)
                font: Design.caption
            }
            GlassToggle {
                objectName: "pauseSwitch"
                isOn: window.controls.paused
                onToggled: on => window.controls.paused = on
            }
            GlassButton {
                objectName: "quitButton"
                label: "Quit Quimo"
                symbol: "power"
                style: GlassButton.Style.Secondary
                onClicked: window.controls.quit()
            }
        }

        Column {
            anchors.centerIn: parent
            spacing: 8
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: "Quimo"
                color: Qt.rgba(1, 1, 1, 0.95)
                font: Design.display
            }
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: window.controls.footerText
                color: Qt.rgba(1, 1, 1, 0.55)
                font: Design.body
            }
        }
    }
}
