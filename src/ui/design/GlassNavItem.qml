import QtQuick
import QtQuick.Controls
import Quimo.Design

// One sidebar entry: icon and label across the sidebar's width, lit as a raised
// glass tile while its screen is shown and faintly tinted under the pointer.
AbstractButton {
    id: item

    property string symbol: ""   // "QuimoSF" for the application's own symbol
    property string label
    property bool isActive: false
    property bool hoverLook: hovered
    // Drawn with the focus look though the keyboard is held by what lists it.
    property bool keyFocus: false

    hoverEnabled: true
    implicitWidth: 200
    implicitHeight: Math.max(20, labelText.implicitHeight) + 18
    leftPadding: 12; rightPadding: 12; topPadding: 9; bottomPadding: 9

    Accessible.role: Accessible.PageTab
    Accessible.name: label
    Accessible.selected: isActive
    // Assistive tools press the entry as a click does.
    Accessible.onPressAction: item.clicked()

    Keys.onReturnPressed: event => { event.accepted = true; item.clicked() }
    Keys.onEnterPressed: event => { event.accepted = true; item.clicked() }
    FocusRing { control: item; focused: item.activeFocus || item.keyFocus; inside: true }

    background: Item {
        // The hover tint and the active tile are separate layers, so that each
        // fades at its own pace: the tint in 0.12 s, the tile with the quick spring.
        Rectangle {
            anchors.fill: parent
            radius: 10
            color: Qt.rgba(1, 1, 1, 0.04)
            opacity: !item.isActive && item.hoverLook ? 1 : 0
            Behavior on opacity {
                enabled: !Design.reduceMotion
                NumberAnimation { duration: 120; easing.type: Easing.OutQuad }
            }
        }
        Item {
            anchors.fill: parent
            opacity: item.isActive ? 1 : 0
            Behavior on opacity {
                enabled: !Design.reduceMotion
                SpringNumberAnimation { spring: Design.springQuick }
            }
            Rectangle {
                anchors.fill: parent
                radius: 10
                // Stands in for the translucent material under the white.
                color: Qt.rgba(1, 1, 1, 0.16)
            }
            // The light falling from the top edge. A plain gradient fill: a
            // shader effect here would load the graphical-effects module and
            // render offscreen for every entry of the window's first frame.
            Rectangle {
                anchors.fill: parent
                radius: 10
                gradient: Gradient {
                    GradientStop { position: 0.0; color: Qt.rgba(1, 1, 1, 0.13) }
                    GradientStop { position: 0.4; color: Qt.rgba(1, 1, 1, 0.03) }
                    GradientStop { position: 0.6; color: Qt.rgba(1, 1, 1, 0) }
                }
            }
            Rectangle {
                anchors.fill: parent
                radius: 10
                color: "transparent"
                border.width: 0.5
                border.color: Qt.rgba(1, 1, 1, 0.08)
            }
        }
    }

    contentItem: Row {
        spacing: 10
        Item {
            width: 20
            height: parent.height
            SymbolIcon {
                anchors.centerIn: parent
                name: item.symbol
                size: item.symbol === "QuimoSF" ? 16 : 15
                color: Qt.rgba(1, 1, 1, item.isActive ? 0.95 : 0.45)
            }
        }
        Text {
            id: labelText
            textFormat: Text.PlainText
            anchors.verticalCenter: parent.verticalCenter
            width: item.availableWidth - 30
            elide: Text.ElideRight
            text: item.label
            font.family: Design.body.family
            font.pixelSize: 13
            font.weight: item.isActive ? Font.DemiBold : Font.Normal
            color: Qt.rgba(1, 1, 1, item.isActive ? 0.95 : 0.55)
        }
    }
}
