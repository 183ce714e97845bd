import QtQuick
import Quimo.Design
import Quimo.Main

// Stands in for the first-run and welcome-back flows until they are part of
// Quimo: what will be here, and a way on to the main screens.
Item {
    id: stage
    property string title
    property string text
    signal proceed()

    Column {
        anchors.centerIn: parent
        width: Math.min(parent.width - 64, 440)
        spacing: 16
        ScreenPlaceholder {
            width: parent.width
            height: 120
            title: stage.title
            text: stage.text
        }
        GlassButton {
            objectName: "stageContinue"
            anchors.horizontalCenter: parent.horizontalCenter
            label: "Continue to Quimo"
            onClicked: stage.proceed()
        }
    }
}
