import QtQuick
import QtQuick.Controls
import Quimo.Chat
import Quimo.Design

// The guided first conversation's answers under the transcript: a busy line
// while the guide works, else the choice pills of its current step.
Column {
    id: root
    required property ChatScreenModel screen
    readonly property var controls: screen.firstChatControls
    spacing: 8
    leftPadding: 36
    topPadding: 4
    // A pill pressed with the keyboard on it goes with its step: the keyboard
    // goes on to the first pill of the next step, not back to the window's
    // first control; unless the person has moved it to another control since.
    property bool keysOnPills: false
    readonly property Item focusNow: Window.activeFocusItem
    onFocusNowChanged: if (focusNow && focusNow.activeFocusOnTab && focusNow.objectName !== "firstChatPill") keysOnPills = false

    Row {
        objectName: "firstChatBusy"
        visible: (root.controls.busyText ?? "") !== ""
        spacing: 8
        BusyIndicator {
            running: parent.visible
            implicitWidth: 16
            implicitHeight: 16
            anchors.verticalCenter: parent.verticalCenter
        }
        Text {
            textFormat: Text.PlainText
            text: root.controls.busyText ?? ""
            font: Design.caption
            color: Qt.rgba(1, 1, 1, 0.55)
            anchors.verticalCenter: parent.verticalCenter
        }
    }

    Row {
        objectName: "firstChatReady"
        visible: root.controls.ready ?? false
        spacing: 5
        SymbolIcon { anchors.verticalCenter: parent.verticalCenter; name: "checkmark.circle"; size: 12; color: Qt.rgba(1, 1, 1, 0.55) }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: "You’re ready"
            font: Design.caption
            color: Qt.rgba(1, 1, 1, 0.55)
        }
    }

    Repeater {
        model: root.controls.rows ?? []
        delegate: Row {
            id: pillRow
            required property var modelData
            required property int index
            spacing: 8
            Repeater {
                model: parent.modelData
                delegate: AbstractButton {
                    id: pill
                    // Where the keyboard is, and Return presses it as Space does.
                    FocusRing {}
                    Keys.onReturnPressed: event => { event.accepted = true; clicked() }
                    required property var modelData
                    required property int index
                    objectName: "firstChatPill"
                    text: modelData.title
                    Component.onCompleted: {
                        if (root.keysOnPills && pillRow.index === 0 && index === 0) {
                            root.keysOnPills = false
                            forceActiveFocus(Qt.TabFocusReason)
                        }
                    }
                    // The guide's pill look: a quiet capsule, stronger with
                    // increased contrast; no pressed or hover look of its own.
                    implicitHeight: Math.max(36, pillLabel.implicitHeight + 12)
                    implicitWidth: pillLabel.implicitWidth + 24
                    Accessible.name: text
                    onClicked: {
                        root.keysOnPills = activeFocus
                        root.screen.firstChatPill(text)
                    }
                    background: Rectangle {
                        radius: height / 2
                        color: Qt.rgba(1, 1, 1, Design.increasedContrast ? 0.15 : 0.06)
                        border.color: Qt.rgba(1, 1, 1, Design.increasedContrast ? 0.65 : 0.16)
                        border.width: 1
                    }
                    contentItem: Text {
                        id: pillLabel
                        textFormat: Text.PlainText
                        text: parent.text
                        font: Design.caption
                        color: Qt.rgba(1, 1, 1, 0.85)
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                    }
                }
            }
        }
    }
}
