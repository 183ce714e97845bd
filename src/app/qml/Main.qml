import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

ApplicationWindow {
    id: window
    width: 1080
    height: 720
    minimumWidth: 760
    minimumHeight: 520
    visible: true
    title: "Quimo"
    color: "#1c1c1f"

    ColumnLayout {
        anchors.centerIn: parent
        spacing: 8

        Label {
            Layout.alignment: Qt.AlignHCenter
            text: "Quimo"
            color: "#f2f2f5"
            font.pixelSize: 28
            font.weight: Font.DemiBold
        }
        Label {
            Layout.alignment: Qt.AlignHCenter
            text: "Your files, in their place."
            color: "#a1a1aa"
            font.pixelSize: 14
        }
    }
}
