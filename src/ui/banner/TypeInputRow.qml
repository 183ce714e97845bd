import QtQuick
import QtQuick.Controls
import Quimo.Banner
import Quimo.Design

// The one-line instruction entry: back to voice (when offered), the field,
// and send. It edits the banner's typed text and reports a finished
// instruction; it never clears the text or leaves typing by itself.
Row {
    id: typeRow
    objectName: "typeInputRow"
    required property BannerModel banner
    readonly property string text: banner.live ? banner.live.typedText : ""
    readonly property bool canSend: banner.canSend(text)
    property alias field: field

    spacing: 6

    Item {
        objectName: "backToVoiceButton"
        visible: typeRow.banner.backToVoiceShown
        width: 26
        height: 26
        anchors.verticalCenter: parent.verticalCenter
        Rectangle {
            anchors.fill: parent
            radius: 6
            color: Qt.rgba(1, 1, 1, 0.06)
            border.width: 0.5
            border.color: Qt.rgba(1, 1, 1, 0.08)
        }
        SymbolIcon { anchors.centerIn: parent; name: "mic.fill"; size: 12; color: Qt.rgba(1, 1, 1, 0.35) }
        MouseArea {
            anchors.fill: parent
            onClicked: typeRow.banner.trigger("backToVoice")
        }
        ToolTip.visible: backHover.hovered
        ToolTip.text: qsTr("Back to voice")
        HoverHandler { id: backHover }
    }
    TextField {
        id: field
        objectName: "instructionField"
        Accessible.name: qsTr("Instruction")
        anchors.verticalCenter: parent.verticalCenter
        width: typeRow.width - (typeRow.banner.backToVoiceShown ? 32 : 0) - 30
        placeholderText: qsTr("Instruction...")
        placeholderTextColor: Qt.rgba(1, 1, 1, 0.35)
        text: typeRow.text
        color: Qt.rgba(1, 1, 1, 0.85)
        font.family: Design.fontFamily
        font.pixelSize: 11
        leftPadding: 8
        rightPadding: 8
        topPadding: 5
        bottomPadding: 5
        background: Rectangle {
            radius: 10
            color: Qt.rgba(1, 1, 1, 0.06)
            border.width: 0.5
            border.color: Qt.rgba(1, 1, 1, 0.1)
        }
        onTextEdited: typeRow.banner.editTypedText(text)
        onAccepted: typeRow.banner.send(text)
    }
    Item {
        objectName: "sendButton"
        readonly property bool enabledLook: typeRow.canSend
        width: 24
        height: 24
        anchors.verticalCenter: parent.verticalCenter
        SymbolIcon {
            anchors.centerIn: parent
            name: "arrow.up.circle.fill"
            size: 18
            color: typeRow.canSend ? Qt.rgba(Design.accent.r, Design.accent.g, Design.accent.b, 0.8) : Qt.rgba(1, 1, 1, 0.15)
        }
        MouseArea {
            anchors.fill: parent
            enabled: typeRow.canSend
            onClicked: typeRow.banner.send(typeRow.text)
        }
    }
}
