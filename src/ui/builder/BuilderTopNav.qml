import QtQuick
import Quimo.Design

// Back on the left, "close" on the right.
Item {
    id: root
    property string backText: "Back"
    property bool showClose: true
    signal back()
    signal close()
    implicitHeight: backButton.implicitHeight
    BuilderButton {
        id: backButton
        objectName: "backButton"
        text: root.backText
        leadingSymbol: "arrow.left"
        padX: 14
        fillOn: 0.07
        onClicked: root.back()
    }
    Text {
        objectName: "closeButton"
        visible: root.showClose
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        text: "close"
        font.family: Design.fontFamily
        font.pixelSize: 11
        font.weight: Font.Medium
        color: Qt.rgba(1, 1, 1, 0.35)
        MouseArea { anchors.fill: parent; anchors.margins: -6; cursorShape: Qt.PointingHandCursor; onClicked: root.close() }
        PressKeys { anchors.margins: -6; radius: 6; enabled: parent.visible; onPressed: root.close() }
    }
}
