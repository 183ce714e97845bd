import QtQuick
import QtQuick.Controls
import Quimo.Design

// The small text field of the move panel for what moves or where it goes.
TextField {
    id: field
    property string prompt
    implicitWidth: 220
    width: 220
    placeholderText: prompt
    placeholderTextColor: Qt.rgba(1, 1, 1, 0.35)
    color: Qt.rgba(1, 1, 1, 0.85)
    font: Design.small
    leftPadding: 12
    rightPadding: 12
    topPadding: 6
    bottomPadding: 6
    background: Rectangle {
        radius: 8
        color: Qt.rgba(1, 1, 1, 0.05)
        border.width: 0.5
        border.color: Qt.rgba(1, 1, 1, field.activeFocus ? 0.22 : 0.10)
    }
}
