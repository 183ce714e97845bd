import QtQuick
import Quimo.Design

// One key of the shortcut, lit green while pressed or after the shortcut was used.
Rectangle {
    id: cap
    property string text
    property bool lit: false
    width: Math.max(44, label.implicitWidth + 20)
    height: 44
    radius: 10
    color: Qt.rgba(1, 1, 1, 0.08)
    border.width: Design.increasedContrast ? 2 : 1
    border.color: lit ? Design.success : "transparent"
    Accessible.role: Accessible.StaticText
    Accessible.name: text
    Accessible.description: text + (lit ? " pressed" : " not pressed")
    Behavior on border.color { enabled: !Design.reduceMotion; ColorAnimation { duration: 150 } }
    Text {
        id: label
        textFormat: Text.PlainText
        anchors.centerIn: parent
        text: cap.text
        font: Design.onboardingBody
        color: cap.lit ? Design.success : Qt.rgba(1, 1, 1, 0.85)
    }
}
