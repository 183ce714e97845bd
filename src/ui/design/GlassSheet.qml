import QtQuick
import Quimo.Design

// An in-window modal panel: a dimming layer over the area it fills and a
// centred glass panel at most 480 wide holding the caller's content. The owner
// keeps whether it is shown: a click on the dimming layer (when allowed) emits
// `closeRequested`, and the owner clears what `isPresented` is bound to. The
// content is built afresh each time the sheet opens.
Item {
    id: sheet

    property bool isPresented: false
    property bool dismissOnTapOutside: true
    property real panelWidth: 480
    property Component content
    signal closeRequested()

    // Shown while presented, and while the closing animation runs.
    visible: isPresented || dimming.opacity > 0
    z: 1000

    Rectangle {
        id: dimming
        anchors.fill: parent
        color: Qt.rgba(0, 0, 0, 0.6)
        opacity: 0
        Accessible.ignored: true
        // Every click stops here: the view behind never receives it.
        MouseArea {
            anchors.fill: parent
            acceptedButtons: Qt.AllButtons
            hoverEnabled: true
            onWheel: wheel => wheel.accepted = true
            onClicked: if (sheet.dismissOnTapOutside) sheet.closeRequested()
        }
    }

    Rectangle {
        id: panel
        objectName: "sheetPanel"
        anchors.centerIn: parent
        width: Math.min(sheet.panelWidth, sheet.width)
        height: loader.item ? loader.item.implicitHeight : 0
        radius: 16
        color: Qt.rgba(Design.sheetBackground.r, Design.sheetBackground.g, Design.sheetBackground.b, 0.95)
        border.width: 0.5
        border.color: Qt.rgba(1, 1, 1, 0.08)
        opacity: 0
        scale: 0.95
        clip: true

        // Clicks on the panel, also around narrow content, stay with the panel.
        MouseArea {
            anchors.fill: parent
            acceptedButtons: Qt.AllButtons
        }
        Loader {
            id: loader
            width: parent.width
            anchors.centerIn: parent
            active: sheet.visible || sheet.isPresented
            sourceComponent: sheet.content
        }
    }

    states: State {
        name: "shown"
        when: sheet.isPresented
        PropertyChanges { target: dimming; opacity: 1 }
        PropertyChanges { target: panel; opacity: 1; scale: 1 }
    }
    transitions: [
        Transition {
            to: "shown"
            enabled: !Design.reduceMotion
            SpringNumberAnimation { properties: "opacity,scale"; spring: Design.springSmooth }
        },
        Transition {
            from: "shown"
            enabled: !Design.reduceMotion
            NumberAnimation { properties: "opacity,scale"; duration: 200; easing.type: Easing.OutQuad }
        }
    ]
}
