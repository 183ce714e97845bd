import QtQuick
import QtQuick.Layouts
import Quimo.Design

// One arrival mode to choose: its symbol, title, one line and the selection mark.
Rectangle {
    id: card
    property string value
    property string title
    property string description
    property string icon
    property bool selected: false
    signal chosen()
    objectName: "mode_" + value
    implicitHeight: row.implicitHeight + 24
    radius: 10
    color: Qt.rgba(1, 1, 1, selected ? 0.07 : 0.03)
    border.width: selected ? 0.8 : 0.5
    border.color: selected ? Qt.rgba(Design.accent.r, Design.accent.g, Design.accent.b, 0.3) : Qt.rgba(1, 1, 1, 0.06)
    // The selection moves with the quick spring, at once under reduced motion.
    Behavior on color { enabled: !Design.reduceMotion; SpringColorAnimation { spring: Design.springQuick } }
    Behavior on border.color { enabled: !Design.reduceMotion; SpringColorAnimation { spring: Design.springQuick } }
    Accessible.role: Accessible.RadioButton
    Accessible.name: title + ": " + description
    Accessible.checked: selected
    Accessible.onPressAction: card.chosen()

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.margins: 12
        spacing: 12
        SymbolIcon {
            Layout.preferredWidth: 22
            name: card.icon
            size: 14
            color: card.selected ? Qt.rgba(Design.accent.r, Design.accent.g, Design.accent.b, 0.9) : Qt.rgba(1, 1, 1, 0.55)
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Row {
                spacing: 4
                Text { textFormat: Text.PlainText; text: card.title; font.family: Design.body.family; font.pixelSize: 14; font.weight: Font.DemiBold; color: Qt.rgba(1, 1, 1, 0.85) }
                Rectangle {
                    visible: card.value === "wait"
                    anchors.verticalCenter: parent.verticalCenter
                    width: badge.implicitWidth + 12
                    height: badge.implicitHeight + 4
                    radius: height / 2
                    color: Qt.rgba(Design.accent.r, Design.accent.g, Design.accent.b, 0.12)
                    Text { id: badge; anchors.centerIn: parent; text: "Recommended"; font.family: Design.body.family; font.pixelSize: 9; font.bold: true; color: Design.accent }
                }
            }
            Text {
                textFormat: Text.PlainText
                Layout.fillWidth: true
                text: card.description
                elide: Text.ElideRight
                font.family: Design.body.family
                font.pixelSize: 11
                font.weight: Font.Medium
                color: Qt.rgba(1, 1, 1, 0.55)
            }
        }
        Rectangle {
            width: 16; height: 16; radius: 8
            color: "transparent"
            border.width: 1.2
            border.color: card.selected ? Qt.rgba(Design.accent.r, Design.accent.g, Design.accent.b, 0.7) : Qt.rgba(1, 1, 1, 0.18)
            Rectangle { visible: card.selected; anchors.centerIn: parent; width: 8; height: 8; radius: 4; color: Design.accent }
        }
    }
    // Reached with Tab, pressed with Return, Enter or Space as a button is.
    activeFocusOnTab: true
    Keys.onPressed: event => {
        if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter || event.key === Qt.Key_Space) {
            event.accepted = true
            card.chosen()
        }
    }
    FocusRing { controlRadius: card.radius }
    TapHandler { onTapped: card.chosen() }
}
